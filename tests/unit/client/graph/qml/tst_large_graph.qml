import QtQuick 2.15
import QtTest 1.2
import LumoraGraph 1.0

Item {
    id: root
    width: 800
    height: 600

    Component { id: sceneComponent; GraphScene {} }

    TestCase {
        name: "LargeGraph"
        when: windowShown

        // 8 servers x (server, 6 interfaces, 3 disks, 64 cameras) = 592 nodes plus 8 GPUs = 600; every
        // camera to an interface, interfaces and disks to their server, and cameras to disks up to 1000 edges.
        function build(graph) {
            var servers = []
            var edges = 0
            for (var s = 0; s < 8; ++s) {
                var baseY = 20 + s * 6600
                var server = graph.insertNode(null, {x: 420, y: baseY, label: "10.0." + s + ".1"})
                var nicIn = graph.insertPort(server, Port.Left, Port.In, "NIC_IN")
                var storageIn = graph.insertPort(server, Port.Right, Port.In, "STORAGE_IN")
                servers.push(server)
                graph.insertEdge(graph.insertNode(null, {x: 420, y: baseY + 100, label: "GPU"}), server)
                var nics = [], disks = []
                for (var i = 0; i < 6; ++i) {
                    var nic = graph.insertNode(null, {x: 220, y: baseY + 100 * i, label: "eth" + i})
                    nics.push(graph.insertPort(nic, Port.Left, Port.In, "CAMERA_IN"))
                    graph.bindEdge(graph.insertEdge(nic, server),
                                   graph.insertPort(nic, Port.Right, Port.Out, "SERVER_OUT"), nicIn)
                }
                for (var d = 0; d < 3; ++d) {
                    var disk = graph.insertNode(null, {x: 620, y: baseY + 100 * d, label: "disk" + d})
                    disks.push(disk)
                    graph.bindEdge(graph.insertEdge(disk, server),
                                   graph.insertPort(disk, Port.Left, Port.Out, "SERVER_OUT"), storageIn)
                }
                for (var c = 0; c < 64; ++c) {
                    var camera = graph.insertNode(null, {x: 20, y: baseY + 100 * c, label: "cam" + c})
                    var out = graph.insertPort(camera, Port.Right, Port.Out, "NIC_OUT")
                    graph.bindEdge(graph.insertEdge(camera, nics[c % 6].node), out, nics[c % 6])
                    if (c < 51)
                        graph.insertEdge(camera, disks[c % 3])
                }
            }
            return servers
        }

        function test_the_view_stays_usable_at_full_scale() {
            var scene = createTemporaryObject(sceneComponent, root)
            var graph = scene.graph
            var servers = build(graph)
            compare(graph.nodes.length, 600)
            compare(graph.edges.length, 1000)

            scene.view.fitContentInView()
            for (var i = 0; i < graph.nodes.length; ++i) {
                var node = graph.nodes.at(i)
                var topLeft = node.mapToItem(scene, 0, 0)
                var bottomRight = node.mapToItem(scene, node.width, node.height)
                verify(topLeft.x >= 0 && topLeft.y >= 0 && bottomRight.x <= 800 && bottomRight.y <= 600,
                       node.label + " outside the view")
            }

            // Zoomed in on the first server, a drag moves it and its ports' edges follow.
            scene.view.zoom = 1
            graph.x = 0
            graph.y = 0
            var server = servers[0]
            var edgesOfServer = graph.edgesOf(server)
            compare(edgesOfServer.length, 10)
            var from = scene.centreOf(server)
            mousePress(scene, from.x, from.y)
            for (var step = 1; step <= 4; ++step)
                mouseMove(scene, from.x + 25 * step, from.y + 10 * step)
            mouseRelease(scene, from.x + 100, from.y + 40)
            compare(Qt.point(server.x, server.y), Qt.point(520, 60))
            var nicIn = server.findPort("NIC_IN")
            var edge = edgesOfServer.filter(function (e) { return e.destinationPort === nicIn })[0]
            compare(edge.p2, nicIn.mapToItem(graph, nicIn.width / 2, nicIn.height / 2))

            // Removing the server takes its ten edges and no others.
            verify(graph.removeNode(server))
            compare(graph.edges.length, 990)
            compare(graph.nodes.length, 599)
        }
    }
}
