import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraGraph 1.0 as Qan
import "qrc:/qml/graph"
import "qrc:/qml/graph/panels"
import "qrc:/qml/components"

// A small data-flow-like graph: the selected-node list beside a graph that holds the server's GPU as an
// expandable node, as the data-flow graph places it; and a loose GPU panel for GPUs outside the graph.
Item {
    id: root

    property alias graph: graph
    property alias view: view
    property alias nodeList: nodeList
    property alias loosePanel: loosePanel
    property var gpuNode: null
    // Every link the GPU node asked for, as [task node, recording device].
    property var requestedLinks: []

    width: 1280
    height: 720

    function makeGpuNode() {
        var node = graph.insertNode(gpuComponent, { "cudaDeviceModel": testServer.cudaDevices.at(0),
                                                    "serverModel": testServer, "expandable": true })
        node.x = 60
        node.y = 40
        gpuNode = node
        return node
    }

    Rectangle {
        anchors.fill: parent
        color: Style.mainbg
    }

    Rectangle {
        width: 400
        height: parent.height
        color: Style.controlsBg

        SelectedNodeList {
            id: nodeList
            anchors.fill: parent
            graph: graph
        }
    }

    Qan.GraphView {
        id: view
        x: 400
        width: parent.width - 400
        height: parent.height
        clip: true
        graph: Qan.Graph {
            id: graph
            portDelegate: Component { NodeBasePort {} }
        }
    }

    Component {
        id: gpuComponent
        CudaDeviceNode {
            onTaskConnectionRequested: root.requestedLinks = root.requestedLinks.concat([[srcItem, destRecordingDevice]])
        }
    }

    CudaDeviceContextMenu {
        id: loosePanel
        visible: false
        width: 380
        serverModel: testServer
    }
}
