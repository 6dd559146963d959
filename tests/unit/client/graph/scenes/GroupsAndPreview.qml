import QtQuick 2.15
import LumoraGraph 1.0

// Two camera groups (one collapsed), an edge leaving a group, and the miniature preview in the corner.
Rectangle {
    width: 640
    height: 400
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
    GraphPreview {
        objectName: "preview"
        view: view
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 10
    }

    Component.onCompleted: {
        var open = graph.insertGroup(null, {x: 40, y: 40, label: "Camera Group #0"})
        var shut = graph.insertGroup(null, {x: 260, y: 40, label: "Camera Group #1"})
        var cameras = []
        for (var i = 0; i < 3; ++i) {
            cameras.push(graph.insertNode(null, {label: "0000100" + i, groupable: true}))
            graph.groupNode(i < 2 ? open : shut, cameras[i])
        }
        shut.collapsed = true
        var disk = graph.insertNode(null, {x: 440, y: 160, label: "/mnt/rec0"})
        var input = graph.insertPort(disk, Port.Left, Port.In, "IN")
        graph.bindEdge(graph.insertEdge(cameras[1], disk), graph.insertPort(cameras[1], Port.Right, Port.Out, "OUT"),
                       input)
    }
}
