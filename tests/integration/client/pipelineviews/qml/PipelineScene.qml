import QtQuick 2.15
import QtQuick.Controls 2.15
import LumoraGraph 1.0 as Qan
import "qrc:/resources/qmls/graph"
import "qrc:/resources/qmls/graph/pipeline"

// What the data-flow view gives the pipeline part: a graph with the connector on and its requests passed
// to the pipeline hook, the selected-node list beside it, the edge menu on a right-clicked edge and the
// add-task menu under a button.
Item {
    id: root

    property alias graph: graph
    property alias graphView: graphView
    property alias pipelinePart: pipelinePart
    property alias edgeMenu: edgeMenu
    property alias selectedNodes: selectedNodes
    property alias addTaskButton: addTaskButton
    property var addTaskMenu: null

    // As the side bar does: the menu is made once and again after it has destroyed itself.
    function toggleAddTaskMenu() {
        if (!addTaskMenu)
            addTaskMenu = addTaskMenuComponent.createObject(addTaskButton, { "y": addTaskButton.height })
        if (addTaskMenu.visible)
            addTaskMenu.close()
        else
            addTaskMenu.open()
    }

    width: 1200
    height: 760

    Rectangle {
        anchors.fill: parent
        color: "#061c2e"
    }

    Column {
        id: sideBar
        width: 380
        height: parent.height

        Button {
            id: addTaskButton
            objectName: "addProcessingTaskButton"
            text: "Add Processing Task"
            onPressed: root.toggleAddTaskMenu()
        }
        SelectedNodeList {
            id: selectedNodes
            width: parent.width
            height: parent.height - addTaskButton.height
            graph: graph
        }
    }

    Qan.GraphView {
        id: graphView
        x: sideBar.width
        width: parent.width - sideBar.width
        height: parent.height
        clip: true
        navigable: true
        graph: Qan.Graph {
            id: graph
            connectorEnabled: true
            connectorColor: "white"
            connectorEdgeColor: "white"
            edgeColor: "white"
            portDelegate: Component { NodeBasePort {} }
            currentZoom: graphView.zoom
            onConnectionRequested: pipelinePart.connectRequested(sourceNode, destinationNode, sourcePort,
                                                                 destinationPort)
        }
        onEdgeRightClicked: {
            edgeMenu.edge = edge
            edgeMenu.x = pos.x
            edgeMenu.y = pos.y
            edgeMenu.open()
        }

        EdgeMenu { id: edgeMenu }
    }

    DataGraphPipeline {
        id: pipelinePart
        graph: graph
        generator: graph
    }

    Component {
        id: addTaskMenuComponent
        AddProcessingTaskPopupMenu {}
    }
}
