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
        name: "Connector"
        when: windowShown

        // A camera-like source with an output port, a target with an input port and a target without.
        function makeScene() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            graph.connectorEnabled = true
            var s = {scene: scene, graph: graph}
            s.source = graph.insertNode(labelledNode, {x: 60, y: 100})
            s.out = graph.insertPort(s.source, Port.Right, Port.Out, "OUT")
            s.target = graph.insertNode(labelledNode, {x: 400, y: 60})
            s.input = graph.insertPort(s.target, Port.Left, Port.In, "IN")
            s.plain = graph.insertNode(labelledNode, {x: 400, y: 300})
            s.requests = createTemporaryObject(spyComponent, testCase,
                                               {target: graph, signalName: "connectionRequested"})
            return s
        }

        function dragFromPort(s, port, to) {
            var from = s.scene.centreOf(port)
            mousePress(s.scene, from.x, from.y)
            var steps = 6
            for (var i = 1; i <= steps; ++i)
                mouseMove(s.scene, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps)
            verify(s.graph.connecting)
            mouseRelease(s.scene, to.x, to.y)
            verify(!s.graph.connecting)
        }

        function test_drop_reports_nodes_and_ports_and_creates_nothing_data() {
            return [
                {tag: "on a port", target: "target", on: "input", port: "input"},
                {tag: "on a node's body", target: "target", on: "target", port: null},
                {tag: "on a node without ports", target: "plain", on: "plain", port: null}
            ]
        }

        function test_drop_reports_nodes_and_ports_and_creates_nothing(data) {
            var s = makeScene()
            dragFromPort(s, s.out, s.scene.centreOf(s[data.on]))
            compare(s.requests.count, 1)
            var args = s.requests.signalArguments[0]
            compare(args[0], s.source)
            compare(args[1], s.out)
            compare(args[2], s[data.target])
            compare(args[3], data.port === null ? null : s[data.port])
            compare(s.graph.edges.length, 0)
            // The source node did not move: a port drag is not a node drag.
            compare(Qt.point(s.source.x, s.source.y), Qt.point(60, 100))
        }

        function test_drop_on_the_background_reports_nothing() {
            var s = makeScene()
            dragFromPort(s, s.out, Qt.point(700, 550))
            compare(s.requests.count, 0)
            compare(s.graph.edges.length, 0)
        }

        function test_connector_draws_in_its_colours_while_dragging() {
            var s = makeScene()
            s.graph.connectorColor = "#ff00ff"
            s.graph.connectorEdgeColor = "#00ff00"
            var from = s.scene.centreOf(s.out)
            mousePress(s.scene, from.x, from.y)
            mouseMove(s.scene, from.x + 60, from.y + 100)
            mouseMove(s.scene, from.x + 120, from.y + 200)
            waitForRendering(s.scene)
            var image = grabImage(s.scene)
            compare(image.pixel(from.x + 120, from.y + 200), "#ff00ff")
            compare(image.pixel(from.x + 60, from.y + 100), "#00ff00")
            mouseRelease(s.scene, from.x + 120, from.y + 200)
            waitForRendering(s.scene)
            image = grabImage(s.scene)
            verify(image.pixel(from.x + 60, from.y + 100) !== "#00ff00")
        }

        function test_without_the_connector_a_port_drags_its_node() {
            var s = makeScene()
            s.graph.connectorEnabled = false
            var from = s.scene.centreOf(s.out)
            mousePress(s.scene, from.x, from.y)
            for (var i = 1; i <= 4; ++i)
                mouseMove(s.scene, from.x + 10 * i, from.y + 20 * i)
            mouseRelease(s.scene, from.x + 40, from.y + 80)
            compare(s.requests.count, 0)
            compare(Qt.point(s.source.x, s.source.y), Qt.point(100, 180))
        }
    }
}
