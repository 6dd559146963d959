import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import LumoraGraph 1.0 as Qan
import LumoraPro 1.0
import "qrc:/qml/graph"
import "../qml"

// The group menu of the data-flow graph on camera groups holding the real server's camera nodes: opened by
// a right click on a group, each entry's effect and when it is greyed.
PipelineScene {
    id: sceneRoot

    TestCase {
        id: test
        name: "GroupMenu"
        when: windowShown

        readonly property var server: testServer
        readonly property var graph: sceneRoot.graph
        readonly property var menu: sceneRoot.view.groupMenu
        // Where the camera nodes stood before the tests moved them: [{node, x, y}].
        property var startPlaces: []

        function cameraNode(camera) {
            for (var i = 0; i < graph.nodes.length; ++i) {
                var node = graph.nodes.at(i)
                if (node.kind === GraphCommon.Camera && node.cameraModel === camera)
                    return node
            }
            return null
        }
        // A camera group at (x, y) holding the nodes of the server's cameras at `indexes`, in that order.
        function cameraGroup(x, y, indexes) {
            var group = graph.insertGroup(sceneRoot.view.graphMenu.cameraGroupComponent, { "label": "Test group" })
            verify(group)
            group.x = x
            group.y = y
            indexes.forEach(function (index) {
                var node = cameraNode(server.allCameras.at(index))
                verify(node, "no node for camera " + index)
                verify(graph.groupNode(group, node))
            })
            return group
        }
        // The right click an operator gives the group's header; returns where it was, in view coordinates.
        function openMenuOn(group) {
            mouseClick(group, 40, 12, Qt.RightButton)
            tryCompare(menu, "opened", true)
            return group.mapToItem(sceneRoot.graphView, 40, 12)
        }
        function entry(name) {
            var item = findChild(menu, name)
            verify(item, "no entry " + name)
            return item
        }
        function choose(name) {
            var item = entry(name)
            verify(item.enabled, name + " is greyed")
            mouseClick(item)
            tryCompare(menu, "visible", false)
        }
        function entryTexts() {
            var texts = []
            for (var i = 0; i < menu.count; ++i)
                texts.push(menu.itemAt(i).text)
            return texts
        }
        function confirmDialog() {
            var dialog = findChild(sceneRoot.selectedNodes, "selectionConfirmDialog")
            verify(dialog, "no confirmation dialog")
            return dialog
        }
        function hasGroup(group) { return graph.groups.indexOf(group) >= 0 }

        function initTestCase() {
            verify(testRigFailure === "", testRigFailure)
            verify(server.allCameras.length >= 3, "cameras: " + server.allCameras.length)
            tryVerify(function () { return cameraNode(server.allCameras.at(server.allCameras.length - 1)) !== null })
            var places = []
            for (var i = 0; i < server.allCameras.length; ++i) {
                var node = cameraNode(server.allCameras.at(i))
                places.push({ "node": node, "x": node.x, "y": node.y })
            }
            startPlaces = places
        }

        function cleanup() {
            menu.close()
            // A closing modal dialog still takes the clicks of the next test.
            confirmDialog().close()
            tryCompare(confirmDialog(), "visible", false)
            graph.clearSelection()
            while (graph.groups.length > 0)
                graph.removeGroup(graph.groups.at(0), false)
            startPlaces.forEach(function (place) {
                if (graph.hasNode(place.node)) {
                    place.node.x = place.x
                    place.node.y = place.y
                }
            })
        }

        // A right click on a group selects it alone and opens its menu where the mouse is; a click elsewhere
        // closes it.
        function test_opensAtTheClick() {
            var group = cameraGroup(560, 150, [0, 1])
            graph.selectNode(cameraNode(server.allCameras.at(0)))
            var click = openMenuOn(group)
            compare(menu.group, group)
            compare(graph.selectedItems(), [group])
            fuzzyCompare(menu.x, click.x, 1)
            fuzzyCompare(menu.y, click.y, 1)
            compare(entryTexts(), ["Remove Group", "Remove Group With Content", "Ungroup All", "Send to front",
                                   "Send to back", "Show node coordinates"])
            // Every entry may be chosen while the group holds nodes.
            for (var i = 0; i < menu.count; ++i)
                verify(menu.itemAt(i).enabled, menu.itemAt(i).text)
            tryCompare(menu, "opacity", 1)
            grabImage(sceneRoot).save(testOutputDir + "/group-menu.png")

            // Another group's right click while it is open moves it to that group.
            var other = cameraGroup(300, 400, [])
            click = openMenuOn(other)
            tryCompare(menu, "group", other)
            tryCompare(menu, "opened", true)
            compare(graph.selectedItems(), [other])
            fuzzyCompare(menu.x, click.x, 1)
            fuzzyCompare(menu.y, click.y, 1)

            mouseClick(sceneRoot.graphView, 820, 700)
            tryCompare(menu, "visible", false)
        }

        // Ungrouping an empty group is greyed, and says why.
        function test_ungroupAllGreyedWhenEmpty() {
            var group = cameraGroup(560, 150, [])
            openMenuOn(group)
            var item = entry("ungroupAllItem")
            verify(!item.enabled)
            verify(findChild(item, "reasonText").visible)
            compare(findChild(item, "reasonText").text, "The group holds no nodes")
            verify(entry("removeGroupItem").enabled)
            verify(entry("removeGroupWithContentItem").enabled)
            grabImage(sceneRoot).save(testOutputDir + "/group-menu-empty-group.png")
        }

        // Each node moves 160 to the left where it stood, none moving up as the ones before it leave; the
        // empty group shrinks back to its empty height.
        function test_ungroupAll() {
            var group = cameraGroup(560, 150, [0, 1])
            var nodes = [0, 1].map(function (i) { return cameraNode(server.allCameras.at(i)) })
            var places = nodes.map(function (node) { return Qt.point(node.x, node.y) })
            verify(group.height > 110)
            openMenuOn(group)
            choose("ungroupAllItem")
            for (var i = 0; i < nodes.length; ++i) {
                compare(nodes[i].group, null)
                compare(nodes[i].x, places[i].x - 160)
                compare(nodes[i].y, places[i].y)
            }
            compare(group.nodes.length, 0)
            compare(group.height, 110)
            verify(hasGroup(group))
        }

        // "Remove Group" keeps the cameras' nodes where they are, out of any group.
        function test_removeGroup() {
            var group = cameraGroup(560, 150, [0, 1])
            var nodes = [0, 1].map(function (i) { return cameraNode(server.allCameras.at(i)) })
            var places = nodes.map(function (node) { return Qt.point(node.x, node.y) })
            openMenuOn(group)
            choose("removeGroupItem")
            verify(!hasGroup(group))
            for (var i = 0; i < nodes.length; ++i) {
                verify(graph.hasNode(nodes[i]))
                compare(nodes[i].group, null)
                compare(Qt.point(nodes[i].x, nodes[i].y), places[i])
            }
        }

        // With its content, the group's cameras leave the system: asked first with the cameras selected, and
        // nothing goes on Cancel. An empty group goes at once.
        function test_removeGroupWithContent() {
            var empty = cameraGroup(560, 450, [])
            openMenuOn(empty)
            choose("removeGroupWithContentItem")
            verify(!hasGroup(empty))
            compare(confirmDialog().opened, false)

            var last = server.allCameras.length - 1
            var camera = server.allCameras.at(last)
            var group = cameraGroup(560, 150, [last])
            var node = cameraNode(camera)
            var dialog = confirmDialog()
            openMenuOn(group)
            choose("removeGroupWithContentItem")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Remove selected cameras from the system")
            compare(dialog.question, "<b>Are you sure you want to remove all 1 selected cameras?</b>")
            compare(dialog.lines.length, 1)
            compare(dialog.lines[0].text, "Camera: " + camera.info.screenName + " (" + camera.info.modelName + ")")
            compare(graph.selectedItems(), [node])
            grabImage(sceneRoot).save(testOutputDir + "/group-menu-remove-with-content.png")
            dialog.reject()
            tryCompare(dialog, "visible", false)
            verify(hasGroup(group))
            compare(server.allCameras.length, last + 1)

            openMenuOn(group)
            choose("removeGroupWithContentItem")
            tryCompare(dialog, "opened", true)
            dialog.accept()
            verify(!hasGroup(group))
            tryCompare(server.allCameras, "length", last)
            tryVerify(function () { return !graph.hasNode(node) })
        }

        // Front puts the group and its nodes above everything else, its nodes still above it; back puts the
        // group under everything, its nodes still above it.
        function test_stackingOrder() {
            var lower = cameraGroup(560, 150, [0])
            var upper = cameraGroup(600, 180, [1])
            function othersOf(group) {
                var items = []
                for (var i = 0; i < graph.nodes.length; ++i) {
                    if (graph.nodes.at(i).group !== group)
                        items.push(graph.nodes.at(i))
                }
                for (var j = 0; j < graph.groups.length; ++j) {
                    if (graph.groups.at(j) !== group)
                        items.push(graph.groups.at(j))
                }
                return items
            }
            var member = lower.nodes.at(0)

            openMenuOn(lower)
            choose("sendToFrontItem")
            othersOf(lower).forEach(function (item) { verify(lower.z > item.z, item + " at " + item.z) })
            verify(member.z > lower.z)

            openMenuOn(lower)
            choose("sendToBackItem")
            othersOf(lower).forEach(function (item) { verify(lower.z < item.z, item + " at " + item.z) })
            verify(member.z > lower.z)
        }

        // The group's own coordinates, under its bottom right corner; the other nodes' are left as they were.
        function test_coordinates() {
            var group = cameraGroup(560, 150, [0])
            var location = findChild(group, "groupLocation")
            verify(!location.visible)
            openMenuOn(group)
            compare(entry("groupCoordinatesItem").text, "Show node coordinates")
            choose("groupCoordinatesItem")
            verify(location.visible)
            compare(location.text, "(x:560,y:150)")
            compare(graph.showNodeLocations, false)
            compare(group.nodes.at(0).showLocation, false)
            grabImage(sceneRoot).save(testOutputDir + "/group-coordinates.png")

            openMenuOn(group)
            compare(entry("groupCoordinatesItem").text, "Hide node coordinates")
            choose("groupCoordinatesItem")
            verify(!location.visible)
        }
    }
}
