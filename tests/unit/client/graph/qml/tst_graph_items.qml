import QtQuick 2.15
import QtTest 1.2
import LumoraGraph 1.0

Item {
    id: root
    width: 800
    height: 600

    TestCase {
        id: testCase
        name: "GraphItems"
        when: windowShown

        Component { id: sceneComponent; GraphScene {} }
        Component { id: labelledNode; LabelledNode {} }
        Component { id: notANode; Rectangle {} }
        Component { id: taskPort; Port { property bool connected: false; width: 12; height: 12 } }
        Component { id: spyComponent; SignalSpy {} }

        function signalSpy(target, signalName) {
            return createTemporaryObject(spyComponent, testCase, {target: target, signalName: signalName})
        }

        function makeScene() {
            return createTemporaryObject(sceneComponent, root)
        }

        function test_insert_and_remove_nodes() {
            var scene = makeScene()
            var graph = scene.graph
            var a = graph.insertNode(labelledNode, {x: 40, y: 60, text: "A"})
            var b = graph.insertNode()
            verify(a !== null && b !== null)
            compare(a.graph, graph)
            compare(a.text, "A")
            compare(Qt.point(a.x, a.y), Qt.point(40, 60))
            compare(graph.nodes.length, 2)
            compare(graph.nodes.at(0), a)

            var removed = signalSpy(graph, "nodeRemoved")
            verify(graph.removeNode(a))
            compare(removed.count, 1)
            compare(graph.nodes.length, 1)
            verify(!graph.hasNode(a))
            // Removing again, or removing nothing, is tolerated.
            verify(!graph.removeNode(a))
            verify(!graph.removeNode(null))
            compare(graph.nodes.length, 1)
        }

        function test_bad_components_make_no_node() {
            var graph = makeScene().graph
            ignoreWarning(/insertNode: the component's root is not a Node/)
            compare(graph.insertNode(notANode), null)
            var missing = Qt.createComponent("NoSuchNode.qml")
            ignoreWarning(/component not ready/)
            compare(graph.insertNode(missing), null)
            compare(graph.nodes.length, 0)
        }

        function test_node_flags_and_minimum_size() {
            var graph = makeScene().graph
            var node = graph.insertNode(labelledNode, {width: 10, height: 10})
            compare(node.width, 120)
            compare(node.height, 50)
            node.height = 80
            compare(node.height, 80)
            verify(node.draggable)
            verify(node.selectable)
            verify(!node.resizable)
            verify(!node.dropTarget)
            verify(!node.groupable)
            node.kind = 3
            compare(node.kind, 3)
            var spy = signalSpy(node, "yChanged")
            node.y = 25
            compare(spy.count, 1)
        }

        function test_ports_found_by_id_and_placed_on_their_side() {
            var graph = makeScene().graph
            var node = graph.insertNode(labelledNode, {x: 100, y: 100})
            var input = graph.insertPort(node, Port.Left, Port.In, "NIC_IN")
            var output = graph.insertPort(node, Port.Right, Port.Out, "STORAGE_OUT", "OUT")
            compare(node.findPort("NIC_IN"), input)
            compare(node.findPort("STORAGE_OUT"), output)
            compare(node.findPort("missing"), null)
            compare(node.ports.length, 2)
            compare(output.label, "OUT")
            compare(output.node, node)
            // Inputs take one connection, outputs any.
            compare(input.multiplicity, Port.Single)
            compare(output.multiplicity, Port.Multiple)
            // Centred on the node's border, half outside.
            compare(input.x + input.width / 2, 0)
            compare(output.x + output.width / 2, node.width)
            compare(input.y + input.height / 2, node.height / 2)
        }

        function test_port_delegate_brings_its_own_properties() {
            var graph = makeScene().graph
            graph.portDelegate = taskPort
            var node = graph.insertNode(labelledNode)
            var input = graph.insertPort(node, Port.Left, Port.In, "frames", "IN#0")
            compare(input.connected, false)
            input.connected = true
            verify(node.findPort("frames").connected)
            compare(input.width, 12)
            compare(input.x, -6)
            // The removal of a port takes its edges.
            var other = graph.insertNode(labelledNode)
            var edge = graph.insertEdge(other, node)
            graph.bindEdge(edge, null, input)
            verify(graph.removePort(input))
            verify(!graph.hasEdge(edge))
            compare(node.findPort("frames"), null)
            verify(!graph.removePort(input))
        }

        function test_edges_removed_with_their_node() {
            var graph = makeScene().graph
            var a = graph.insertNode(labelledNode, {x: 0, y: 0})
            var b = graph.insertNode(labelledNode, {x: 300, y: 0})
            var c = graph.insertNode(labelledNode, {x: 300, y: 200})
            var ab = graph.insertEdge(a, b)
            var bc = graph.insertEdge(b, c)
            var ac = graph.insertEdge(a, c)
            compare(graph.edges.length, 3)
            compare(graph.edgesOf(b).length, 2)
            verify(graph.removeNode(b))
            compare(graph.edges.length, 1)
            verify(!graph.hasEdge(ab))
            verify(!graph.hasEdge(bc))
            verify(graph.hasEdge(ac))
            // An edge the graph already removed with its node is tolerated.
            verify(!graph.removeEdge(ab))
            wait(0) // deferred deletion runs
            verify(!graph.removeEdge(ab))
            verify(graph.removeEdge(ac))
            compare(graph.edges.length, 0)
        }

        function test_edge_binding_checks_its_ports() {
            var graph = makeScene().graph
            var a = graph.insertNode(labelledNode, {x: 0, y: 0})
            var b = graph.insertNode(labelledNode, {x: 300, y: 0})
            var out = graph.insertPort(a, Port.Right, Port.Out, "OUT")
            var other = graph.insertPort(b, Port.Right, Port.Out, "OTHER")
            var edge = graph.insertEdge(a, b)
            ignoreWarning(/bindEdge: a port does not belong/)
            verify(!graph.bindEdge(edge, other, null))
            verify(graph.bindEdge(edge, out, null))
            compare(out.edgeCount, 1)
            graph.removeEdge(edge)
            compare(out.edgeCount, 0)
        }

        function test_edge_bound_to_ports_follows_a_dragged_node() {
            var scene = makeScene()
            var graph = scene.graph
            var a = graph.insertNode(labelledNode, {x: 50, y: 100})
            var b = graph.insertNode(labelledNode, {x: 400, y: 300})
            var out = graph.insertPort(a, Port.Right, Port.Out, "OUT")
            var input = graph.insertPort(b, Port.Left, Port.In, "IN")
            var edge = graph.insertEdge(a, b)
            verify(graph.bindEdge(edge, out, input))
            compare(edge.p1, Qt.point(a.x + a.width, a.y + a.height / 2))
            compare(edge.p2, Qt.point(b.x, b.y + b.height / 2))

            var grip = scene.centreOf(b)
            mousePress(scene, grip.x, grip.y)
            for (var step = 1; step <= 5; ++step)
                mouseMove(scene, grip.x + 20 * step, grip.y - 10 * step)
            mouseRelease(scene, grip.x + 100, grip.y - 50)
            compare(Qt.point(b.x, b.y), Qt.point(500, 250))
            compare(edge.p2, Qt.point(500, 250 + b.height / 2))
            compare(edge.p1, Qt.point(a.x + a.width, a.y + a.height / 2))
        }

        function test_edge_between_unbound_nodes_ends_at_their_borders() {
            var graph = makeScene().graph
            var a = graph.insertNode(labelledNode, {x: 0, y: 0})
            var b = graph.insertNode(labelledNode, {x: 400, y: 0})
            var edge = graph.insertEdge(a, b)
            compare(edge.p1, Qt.point(a.width, a.height / 2))
            compare(edge.p2, Qt.point(400, a.height / 2))
        }

        function test_edge_visibility_and_colour() {
            var scene = makeScene()
            var graph = scene.graph
            graph.edgeColor = "#ff0000"
            var a = graph.insertNode(labelledNode, {x: 20, y: 20})
            var b = graph.insertNode(labelledNode, {x: 420, y: 20})
            var edge = graph.insertEdge(a, b)
            compare(edge.color, "#ff0000")
            edge.lineWidth = 4
            var probe = scene.toScene(280, 20 + a.height / 2)
            waitForRendering(scene)
            var image = grabImage(scene)
            compare(image.pixel(probe.x, probe.y), "#ff0000")

            edge.visible = false
            waitForRendering(scene)
            image = grabImage(scene)
            verify(image.pixel(probe.x, probe.y) !== "#ff0000")

            // An edge is drawn only while both its nodes are visible.
            edge.visible = true
            b.visible = false
            waitForRendering(scene)
            image = grabImage(scene)
            verify(image.pixel(probe.x, probe.y) !== "#ff0000")
            b.visible = true
            edge.color = "#00ff00"
            waitForRendering(scene)
            image = grabImage(scene)
            compare(image.pixel(probe.x, probe.y), "#00ff00")
        }

        function test_view_properties_pushed_to_nodes() {
            var scene = makeScene()
            var graph = scene.graph
            var before = graph.insertNode(labelledNode)
            graph.showNodeLocations = true
            scene.view.zoom = 0.5
            var after = graph.insertNode(labelledNode)
            verify(before.showLocation)
            verify(after.showLocation)
            compare(before.currentZoom, 0.5)
            compare(after.currentZoom, 0.5)
            compare(graph.currentZoom, 0.5)
        }
    }
}
