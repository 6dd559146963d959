import QtQuick 2.15
import QtTest 1.2
import LumoraGraph 1.0

Item {
    id: root
    width: 800
    height: 600

    Component { id: sceneComponent; GraphScene {} }
    Component { id: labelledNode; LabelledNode {} }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        id: testCase
        name: "View"
        when: windowShown

        function signalSpy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase, {target: target, signalName: signalName})
        }

        function makeScene() {
            return createTemporaryObject(sceneComponent, root)
        }

        function verifyInsideView(scene, item) {
            var topLeft = item.mapToItem(scene, 0, 0)
            var bottomRight = item.mapToItem(scene, item.width, item.height)
            verify(topLeft.x >= 0 && topLeft.y >= 0, "top left of " + item + " at " + topLeft)
            verify(bottomRight.x <= scene.width && bottomRight.y <= scene.height,
                   "bottom right of " + item + " at " + bottomRight)
        }

        function verifyFuzzyPoint(actual, expected) {
            fuzzyCompare(actual.x, expected.x, 1e-6)
            fuzzyCompare(actual.y, expected.y, 1e-6)
        }

        function test_fit_puts_every_node_inside_the_view_data() {
            return [
                {tag: "wide and negative", places: [[-900, -50], [2500, 40], [300, 700], [0, 0]]},
                {tag: "tall", places: [[0, 0], [30, 5000], [60, 2500]]},
                {tag: "one small node", places: [[5000, 5000]]}
            ]
        }

        function test_fit_puts_every_node_inside_the_view(data) {
            var scene = makeScene()
            var nodes = data.places.map(function (p) {
                var node = scene.graph.insertNode(labelledNode, {x: p[0], y: p[1]})
                scene.graph.insertPort(node, Port.Right, Port.Out, "OUT")
                scene.graph.insertPort(node, Port.Left, Port.In, "IN")
                return node
            })
            scene.view.fitContentInView()
            nodes.forEach(function (node) {
                verifyInsideView(scene, node)
                verifyInsideView(scene, node.ports.at(0))
                verifyInsideView(scene, node.ports.at(1))
            })
            verify(scene.view.zoom <= scene.view.zoomMax)
            compare(scene.graph.currentZoom, scene.view.zoom)
        }

        function test_pinch_steps_keep_the_centre_fixed() {
            var scene = makeScene()
            var view = scene.view
            scene.graph.insertNode(labelledNode, {x: 100, y: 100})
            var centre = Qt.point(300, 250)
            var anchor = view.mapToGraph(centre)

            // The window hands touch moves on with its next frame: each step waits for its zoom.
            var zoomReaches = function (zoom) {
                tryVerify(function () { return Math.abs(view.zoom - zoom) < 1e-9 }, 5000, "zoom " + view.zoom)
            }
            var touch = touchEvent(scene)
            touch.press(0, scene, 250, 250).press(1, scene, 350, 250).commit()
            touch.move(0, scene, 240, 250).move(1, scene, 360, 250).commit()
            zoomReaches(1.03)
            touch.move(0, scene, 230, 250).move(1, scene, 370, 250).commit()
            zoomReaches(1.06)
            verifyFuzzyPoint(view.mapToGraph(centre), anchor)
            // Fingers closing zoom out by the same step.
            touch.move(0, scene, 260, 250).move(1, scene, 340, 250).commit()
            zoomReaches(1.03)
            verifyFuzzyPoint(view.mapToGraph(centre), anchor)
            touch.release(0, scene, 260, 250).release(1, scene, 340, 250).commit()

            // The same step through the function a pinch handler may call.
            var elsewhere = Qt.point(600, 100)
            anchor = view.mapToGraph(elsewhere)
            view.pinchBy(0.8, elsewhere)
            fuzzyCompare(view.zoom, 1.0, 1e-9)
            verifyFuzzyPoint(view.mapToGraph(elsewhere), anchor)
        }

        function test_wheel_zooms_around_the_pointer() {
            var scene = makeScene()
            var view = scene.view
            var at = Qt.point(500, 200)
            var anchor = view.mapToGraph(at)
            mouseWheel(scene, at.x, at.y, 0, 120)
            fuzzyCompare(view.zoom, 1.1, 1e-9)
            verifyFuzzyPoint(view.mapToGraph(at), anchor)
            mouseWheel(scene, at.x, at.y, 0, -240)
            fuzzyCompare(view.zoom, 1.1 / 1.21, 1e-9)
            verifyFuzzyPoint(view.mapToGraph(at), anchor)
            // Limits hold.
            view.zoom = 100
            compare(view.zoom, view.zoomMax)
            view.zoom = 0
            compare(view.zoom, view.zoomMin)
        }

        function test_background_drag_pans_without_a_click() {
            var scene = makeScene()
            var view = scene.view
            var node = scene.graph.insertNode(labelledNode, {x: 100, y: 100})
            var clicked = signalSpy(view, "clicked")
            var dragStarted = signalSpy(view, "dragStarted")
            mousePress(scene, 600, 400)
            for (var step = 1; step <= 4; ++step)
                mouseMove(scene, 600 - 25 * step, 400 + 10 * step)
            mouseRelease(scene, 500, 440)
            compare(dragStarted.count, 1)
            compare(clicked.count, 0)
            compare(node.mapToItem(scene, 0, 0), Qt.point(0, 140))
            compare(Qt.point(node.x, node.y), Qt.point(100, 100))
        }

        function test_clicks_are_reported_in_view_coordinates() {
            var scene = makeScene()
            var view = scene.view
            var graph = scene.graph
            view.zoom = 2 // around the centre: graph point (400, 300) stays there, (200, 150) is the top left
            var a = graph.insertNode(labelledNode, {x: 210, y: 160})
            var b = graph.insertNode(labelledNode, {x: 400, y: 160})
            var group = graph.insertGroup(null, {x: 210, y: 300})
            var edge = graph.insertEdge(a, b)
            var spies = {
                clicked: signalSpy(view, "clicked"),
                rightClicked: signalSpy(view, "rightClicked"),
                nodeRightClicked: signalSpy(view, "nodeRightClicked"),
                groupRightClicked: signalSpy(view, "groupRightClicked"),
                edgeRightClicked: signalSpy(view, "edgeRightClicked")
            }
            mouseClick(scene, 20, 580)
            mouseClick(scene, 30, 570, Qt.RightButton)
            var onNode = scene.toScene(240, 180)
            mouseClick(scene, onNode.x, onNode.y, Qt.RightButton)
            var onGroup = scene.toScene(260, 380)
            mouseClick(scene, onGroup.x, onGroup.y, Qt.RightButton)
            // Three pixels off the line still counts as the edge.
            var onEdge = scene.toScene(375, 160 + a.height / 2)
            mouseClick(scene, onEdge.x, onEdge.y + 3, Qt.RightButton)

            compare(spies.clicked.signalArguments[0][0], Qt.point(20, 580))
            compare(spies.rightClicked.count, 1)
            compare(spies.rightClicked.signalArguments[0][0], Qt.point(30, 570))
            compare(spies.nodeRightClicked.count, 1)
            compare(spies.nodeRightClicked.signalArguments[0][0], a)
            compare(spies.nodeRightClicked.signalArguments[0][1], onNode)
            compare(spies.groupRightClicked.signalArguments[0][0], group)
            compare(spies.edgeRightClicked.count, 1)
            compare(spies.edgeRightClicked.signalArguments[0][0], edge)
            // A right click changes no selection.
            compare(graph.selectedNodes.length, 0)
        }
    }
}
