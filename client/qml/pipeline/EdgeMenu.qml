import QtQuick 2.15
import QtQuick.Controls 2.15

// The menu of one link of the pipeline. The edge goes only once the pipeline manager has dropped the link,
// so an edge the manager keeps stays drawn.
Menu {
    id: menu

    property var edge: null

    function removeEdge() {
        var edge = menu.edge
        if (!edge || !edge.source || !edge.destination)
            return false
        var sourcePort = edge.sourcePort
        var destinationPort = edge.destinationPort
        var removed = lumoraBackEnd.pipeline.userRemoveLinkProcessingTasks(
                    edge.source.taskModel || null, sourcePort ? sourcePort.taskIoParameterModel : null,
                    edge.destination.taskModel || null, destinationPort ? destinationPort.taskIoParameterModel : null)
        if (!removed)
            return false
        var graph = edge.source.graph
        if (graph)
            graph.removeEdge(edge)
        if (destinationPort)
            destinationPort.connected = false
        return true
    }

    objectName: "edgeMenu"
    onClosed: edge = null

    MenuItem {
        objectName: "removeEdgeItem"
        text: qsTr("Remove Edge")
        enabled: menu.edge !== null
        onTriggered: menu.removeEdge()
    }
}
