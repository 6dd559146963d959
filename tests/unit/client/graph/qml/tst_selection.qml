import QtQuick 2.15
import QtTest 1.2
import LumoraGraph 1.0

Item {
    id: root
    width: 800
    height: 600

    Component { id: sceneComponent; GraphScene {} }
    Component { id: labelledNode; LabelledNode {} }

    TestCase {
        name: "Selection"
        when: windowShown

        // Three nodes of different sizes and a group, selected by control-clicks.
        function makeSelection() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            var items = [
                graph.insertNode(labelledNode, {x: 20, y: 40, width: 120, height: 50}),
                graph.insertNode(labelledNode, {x: 200, y: 150, width: 160, height: 70}),
                graph.insertNode(labelledNode, {x: 420, y: 300, width: 200, height: 90}),
                graph.insertGroup(null, {x: 100, y: 400, label: "G"})
            ]
            for (var i = 0; i < items.length; ++i) {
                var p = scene.centreOf(items[i])
                mouseClick(scene, p.x, p.y, Qt.LeftButton, i === 0 ? Qt.NoModifier : Qt.ControlModifier)
            }
            return {scene: scene, graph: graph, items: items}
        }

        function test_control_clicks_select_nodes_and_a_group() {
            var s = makeSelection()
            compare(s.graph.selectedNodes.length, 4)
            for (var i = 0; i < 4; ++i) {
                verify(s.items[i].selected)
                compare(s.graph.selectedNodes.at(i), s.items[i])
            }
            // A control-click takes one out again; a plain click keeps only the clicked node.
            var p = s.scene.centreOf(s.items[1])
            mouseClick(s.scene, p.x, p.y, Qt.LeftButton, Qt.ControlModifier)
            compare(s.graph.selectedNodes.length, 3)
            verify(!s.items[1].selected)
            p = s.scene.centreOf(s.items[2])
            mouseClick(s.scene, p.x, p.y)
            compare(s.graph.selectedItems(), [s.items[2]])
            // A click on the background clears the selection.
            mouseClick(s.scene, 780, 20)
            compare(s.graph.selectedNodes.length, 0)
            verify(!s.items[2].selected)
        }

        function test_selection_notifies_its_length() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            var a = graph.insertNode(labelledNode)
            var lengths = []
            graph.selectedNodes.lengthChanged.connect(function () { lengths.push(graph.selectedNodes.length) })
            a.selected = true
            verify(graph.removeNode(a))
            compare(lengths, [1, 0])
            var b = graph.insertNode(labelledNode, {selectable: false})
            verify(!graph.setNodeSelected(b, true))
            compare(graph.selectedNodes.length, 0)
        }

        function test_alignment_data() {
            // Expected x or y of the three nodes (widths 120, 160, 200; heights 50, 70, 90) and of the
            // group (180 x 110); the selection spans x 20..620 and y 40..510.
            return [
                {tag: "horizontal centre", align: "alignSelectionHorizontalCenter", axis: "x",
                 expected: [260, 240, 220, 230]},
                {tag: "left", align: "alignSelectionLeft", axis: "x", expected: [20, 20, 20, 20]},
                {tag: "right", align: "alignSelectionRight", axis: "x", expected: [500, 460, 420, 440]},
                {tag: "top", align: "alignSelectionTop", axis: "y", expected: [40, 40, 40, 40]},
                {tag: "bottom", align: "alignSelectionBottom", axis: "y", expected: [460, 440, 420, 400]}
            ]
        }

        function test_alignment(data) {
            var s = makeSelection()
            var other = data.axis === "x" ? "y" : "x"
            var before = s.items.map(function (item) { return item[other] })
            verify(s.graph[data.align]())
            compare(s.items.map(function (item) { return item[data.axis] }), data.expected)
            compare(s.items.map(function (item) { return item[other] }), before)
        }

        function test_alignment_needs_two_selected_items() {
            var s = makeSelection()
            var p = s.scene.centreOf(s.items[0])
            mouseClick(s.scene, p.x, p.y)
            compare(s.graph.selectedNodes.length, 1)
            verify(!s.graph.alignSelectionLeft())
            verify(!s.graph.alignSelectionBottom())
            compare(Qt.point(s.items[0].x, s.items[0].y), Qt.point(20, 40))
            s.graph.clearSelection()
            verify(!s.graph.alignSelectionTop())
        }

        function test_aligning_a_group_moves_its_nodes() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            var group = graph.insertGroup(null, {x: 300, y: 300})
            var member = graph.insertNode(labelledNode, {groupable: true})
            verify(graph.groupNode(group, member))
            var other = graph.insertNode(labelledNode, {x: 10, y: 10})
            group.selected = true
            other.selected = true
            verify(graph.alignSelectionLeft())
            compare(group.x, 10)
            compare(member.x, 10 + group.margin)
        }

        function test_clicking_a_port_selects_its_node() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            var a = graph.insertNode(labelledNode, {x: 100, y: 100})
            var b = graph.insertNode(labelledNode, {x: 400, y: 100})
            var port = graph.insertPort(b, Port.Left, Port.In, "IN")
            a.selected = true
            var p = scene.centreOf(port)
            mouseClick(scene, p.x, p.y)
            compare(graph.selectedItems(), [b])
            // With the connector on as well.
            graph.connectorEnabled = true
            p = scene.centreOf(a)
            mouseClick(scene, p.x, p.y)
            p = scene.centreOf(port)
            mouseClick(scene, p.x, p.y)
            compare(graph.selectedItems(), [b])
        }
    }
}
