import QtQuick 2.15
import LumoraGraph 1.0

// Camera -> interface -> server, as the system graph draws them: ports on the sides and straight edges in
// the accent colour, on the client's background.
Rectangle {
    id: scene
    width: 640
    height: 240
    color: "#061c2e"

    GraphView {
        id: view
        anchors.fill: parent
        gridColor: "#1affffff"
        graph: Graph {
            id: graph
            edgeColor: "#ddea42"
        }
    }

    Component.onCompleted: {
        var camera = graph.insertNode(null, {x: 40, y: 60, label: "00012345 [Left]"})
        var nic = graph.insertNode(null, {x: 240, y: 60, label: "eth1"})
        var server = graph.insertNode(null, {x: 440, y: 60, label: "127.0.0.1 [Stage]"})
        var nicOut = graph.insertPort(camera, Port.Right, Port.Out, "NIC_OUT")
        var cameraIn = graph.insertPort(nic, Port.Left, Port.In, "CAMERA_IN")
        var serverOut = graph.insertPort(nic, Port.Right, Port.Out, "SERVER_OUT")
        var nicIn = graph.insertPort(server, Port.Left, Port.In, "NIC_IN")
        graph.insertPort(server, Port.Right, Port.In, "STORAGE_IN")
        graph.bindEdge(graph.insertEdge(camera, nic), nicOut, cameraIn)
        graph.bindEdge(graph.insertEdge(nic, server), serverOut, nicIn)
    }
}
