import QtQuick 2.15
import QtTest 1.2
import LumoraGraph 1.0

Item {
    id: root
    width: 800
    height: 600

    Component { id: sceneComponent; GraphScene {} }
    Component { id: labelledNode; LabelledNode { groupable: true } }

    TestCase {
        id: testCase
        name: "Groups"
        when: windowShown

        function makeScene() {
            return createTemporaryObject(sceneComponent, root)
        }

        function drag(scene, item, to) {
            var from = scene.centreOf(item)
            mousePress(scene, from.x, from.y)
            for (var i = 1; i <= 5; ++i)
                mouseMove(scene, from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5)
            mouseRelease(scene, to.x, to.y)
        }

        function test_column_layout_follows_the_nodes() {
            var graph = makeScene().graph
            var group = graph.insertGroup(null, {x: 100, y: 50, label: "Camera Group #0"})
            compare(graph.groups.length, 1)
            compare(Qt.size(group.width, group.height), Qt.size(180, 110))
            var a = graph.insertNode(labelledNode)
            var b = graph.insertNode(labelledNode, {height: 80})
            verify(graph.groupNode(group, a))
            verify(graph.groupNode(group, b))
            compare(a.group, group)
            compare(group.nodes.length, 2)
            compare(Qt.point(a.x, a.y), Qt.point(130, 80))
            compare(Qt.point(b.x, b.y), Qt.point(130, 170))
            compare(group.height, 30 + 60 + 30 + 80 + 30)
            verify(a.z > group.z && b.z > group.z)
            // A node that grows pushes the next one down and the group's bottom with it.
            a.height = 90
            compare(b.y, 80 + 90 + 30)
            compare(group.height, 30 + 90 + 30 + 80 + 30)
            a.height = 60

            // The group carries its nodes.
            group.x = 300
            group.y = 200
            compare(Qt.point(a.x, a.y), Qt.point(330, 230))
            compare(Qt.point(b.x, b.y), Qt.point(330, 320))

            verify(graph.ungroupNode(a))
            compare(a.group, null)
            compare(Qt.point(b.x, b.y), Qt.point(330, 230))
            compare(group.height, 30 + 80 + 30)
            verify(graph.ungroupNode(b))
            compare(group.height, 110)
            verify(!graph.ungroupNode(b))
        }

        function test_drag_end_decides_the_group_data() {
            return [
                {tag: "within its own group: back to its place", from: "first", to: "first", dropAt: [10, 15],
                 expectGroup: "first"},
                {tag: "into a group", from: null, to: "first", dropAt: [20, 40], expectGroup: "first"},
                {tag: "out of a group", from: "first", to: null, dropAt: [0, 0], expectGroup: null},
                {tag: "between groups", from: "first", to: "second", dropAt: [20, 40], expectGroup: "second"}
            ]
        }

        function test_drag_end_decides_the_group(data) {
            var scene = makeScene()
            var graph = scene.graph
            var groups = {
                first: graph.insertGroup(null, {x: 40, y: 40}),
                second: graph.insertGroup(null, {x: 320, y: 40})
            }
            var stay = graph.insertNode(labelledNode)
            graph.groupNode(groups.first, stay)
            var node = graph.insertNode(labelledNode, {x: 500, y: 400})
            if (data.from)
                graph.groupNode(groups[data.from], node)
            var start = Qt.point(node.x, node.y)
            var firstHeight = groups.first.height

            var target = data.to ? groups[data.to] : null
            var to = target ? target.mapToItem(scene, data.dropAt[0] + target.width / 2, data.dropAt[1] + target.height / 2)
                            : Qt.point(650, 500)
            var from = scene.centreOf(node)
            mousePress(scene, from.x, from.y)
            for (var i = 1; i <= 5; ++i)
                mouseMove(scene, from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5)
            // Only a group the node is not in offers itself as the drop place.
            compare(groups.first.dropHighlight, data.to === "first" && data.from !== "first")
            compare(groups.second.dropHighlight, data.to === "second")
            compare(findChild(groups.first, "dropText").visible, groups.first.dropHighlight)
            mouseRelease(scene, to.x, to.y)
            verify(!groups.first.dropHighlight && !groups.second.dropHighlight)

            compare(node.group, data.expectGroup ? groups[data.expectGroup] : null)
            if (data.expectGroup === data.from && data.from) {
                compare(Qt.point(node.x, node.y), start)
            } else if (data.expectGroup) {
                var g = groups[data.expectGroup]
                compare(node.x, g.x + g.margin)
                compare(g.nodes.at(g.nodes.length - 1), node)
            } else {
                compare(scene.centreOf(node), to)
            }
            // The group left behind closes up.
            compare(Qt.point(stay.x, stay.y), Qt.point(70, 70))
            compare(groups.first.height, data.expectGroup === "first" ? 30 + 60 + 30 + 60 + 30 : 30 + 60 + 30)
        }

        function test_a_node_that_is_not_groupable_stays_out() {
            var scene = makeScene()
            var graph = scene.graph
            var group = graph.insertGroup(null, {x: 40, y: 40})
            var node = graph.insertNode(labelledNode, {x: 500, y: 400, groupable: false})
            drag(scene, node, scene.centreOf(group))
            compare(node.group, null)
            compare(group.nodes.length, 0)
            // A group that is no drop target takes nothing either.
            node.groupable = true
            group.dropTarget = false
            drag(scene, node, Qt.point(600, 500))
            drag(scene, node, scene.centreOf(group))
            compare(node.group, null)
        }

        function test_collapse_hides_the_nodes_and_their_edges() {
            var scene = makeScene()
            var graph = scene.graph
            graph.edgeColor = "#ff0000"
            var group = graph.insertGroup(null, {x: 40, y: 40})
            var inside = graph.insertNode(labelledNode)
            graph.groupNode(group, inside)
            var outside = graph.insertNode(labelledNode, {x: 500, y: 70})
            var edge = graph.insertEdge(inside, outside)
            edge.lineWidth = 4
            var probe = scene.toScene(400, 100)
            waitForRendering(scene)
            compare(grabImage(scene).pixel(probe.x, probe.y), "#ff0000")

            var button = findChild(group, "collapseButton")
            var p = button.mapToItem(scene, button.width / 2, button.height / 2)
            mouseClick(scene, p.x, p.y)
            verify(group.collapsed)
            verify(!inside.visible)
            compare(group.height, group.collapsedHeight)
            compare(button.text, "+")
            waitForRendering(scene)
            verify(grabImage(scene).pixel(probe.x, probe.y) !== "#ff0000")

            group.collapsed = false
            verify(inside.visible)
            compare(group.height, 120)
            compare(button.text, "-")
        }

        function test_label_editing() {
            var scene = makeScene()
            var group = scene.graph.insertGroup(null, {x: 40, y: 40, label: "Camera Group #0"})
            var label = findChild(group, "labelText")
            var p = label.mapToItem(scene, 10, label.height / 2)
            mouseDoubleClickSequence(scene, p.x, p.y)
            var editor = findChild(group, "labelEditor")
            verify(editor.visible)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            "Front door".split("").forEach(function (c) { keyClick(c === " " ? Qt.Key_Space : c) })
            keyClick(Qt.Key_Return)
            compare(group.label, "Front door")
            verify(!editor.visible)
        }

        function test_remove_group_with_and_without_content() {
            var graph = makeScene().graph
            var keep = graph.insertGroup(null, {x: 40, y: 40})
            var kept = graph.insertNode(labelledNode)
            graph.groupNode(keep, kept)
            var second = graph.insertNode(labelledNode)
            graph.groupNode(keep, second)
            var places = [Qt.point(kept.x, kept.y), Qt.point(second.x, second.y)]
            var drop = graph.insertGroup(null, {x: 300, y: 40})
            var dropped = graph.insertNode(labelledNode)
            graph.groupNode(drop, dropped)
            var edge = graph.insertEdge(kept, dropped)
            drop.selected = true

            verify(graph.removeGroup(keep))
            verify(graph.hasNode(kept))
            compare(kept.group, null)
            verify(kept.visible)
            compare(graph.groups.length, 1)
            // The nodes stay where the group had them, none stacked on another as the ones before it leave.
            compare(Qt.point(kept.x, kept.y), places[0])
            compare(Qt.point(second.x, second.y), places[1])

            verify(graph.removeGroup(drop, true))
            verify(!graph.hasNode(dropped))
            verify(!graph.hasEdge(edge))
            compare(graph.groups.length, 0)
            compare(graph.nodes.length, 2)
            compare(graph.selectedNodes.length, 0)
            verify(!graph.removeGroup(drop))
        }

        function test_raising_max_z_puts_a_node_above_another() {
            var scene = makeScene()
            var graph = scene.graph
            var lower = graph.insertNode(labelledNode, {x: 100, y: 100})
            var upper = graph.insertNode(labelledNode, {x: 150, y: 120})
            var overlap = Qt.point(200, 140)
            upper.z = graph.maxZ
            lower.z = graph.maxZ
            graph.maxZ += 1
            lower.z = graph.maxZ
            compare(graph.nodeAt(overlap), lower)
            var p = scene.toScene(overlap.x, overlap.y)
            mouseClick(scene, p.x, p.y)
            compare(graph.selectedItems(), [lower])

            var z = graph.raiseMaxZ()
            upper.z = z
            compare(graph.nodeAt(overlap), upper)
            graph.sendToBack(upper)
            compare(graph.nodeAt(overlap), lower)
            graph.sendToFront(upper)
            compare(graph.nodeAt(overlap), upper)
            verify(upper.z === graph.maxZ)
        }
    }
}
