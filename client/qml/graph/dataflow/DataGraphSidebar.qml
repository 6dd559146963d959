import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../components"
import ".."

// The side bar of the data-flow graph: the processing-task actions (pipeline feature only) and the
// panels of the selected nodes.
Rectangle {
    id: sidebar

    property var graph: null
    property alias selectedNodeList: selectedNodeList
    readonly property bool pipelineAvailable: lumoraBackEnd.isPipelineAvailable()
    // The add-task menu, owned by this side bar; it destroys itself when the servers, GPUs or plug-ins
    // change, and the next press makes a new one from the current lists.
    property var addTaskMenu: null

    function makeAddTaskMenu() {
        var component = Qt.createComponent("../../pipeline/AddProcessingTaskPopupMenu.qml")
        if (component.status !== Component.Ready) {
            console.warn("DataGraphSidebar: no add-task menu: " + component.errorString())
            return null
        }
        return component.createObject(sidebar, { "x": Style.standardMargin,
                                                 "y": Qt.binding(function () { return actionRow.y + actionRow.height }) })
    }
    function toggleAddTaskMenu() {
        if (!addTaskMenu)
            addTaskMenu = makeAddTaskMenu()
        if (!addTaskMenu)
            return
        if (addTaskMenu.opened)
            addTaskMenu.close()
        else
            addTaskMenu.open()
    }

    color: Style.controlsBg
    Component.onCompleted: {
        if (pipelineAvailable)
            addTaskMenu = makeAddTaskMenu()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SideBarHeader {
            objectName: "processingTaskHeader"
            text: qsTr("Processing Task Actions")
            visible: sidebar.pipelineAvailable
            Layout.fillWidth: true
        }
        RowLayout {
            id: actionRow
            visible: sidebar.pipelineAvailable
            Layout.fillWidth: true
            Layout.margins: Style.standardMargin

            Button {
                objectName: "addProcessingTaskButton"
                text: qsTr("Add Processing Task")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Add Processing Task")
                onClicked: sidebar.toggleAddTaskMenu()
            }
            Item { Layout.fillWidth: true }
        }

        SelectedNodeList {
            id: selectedNodeList
            objectName: "dataGraphSelectedNodeList"
            graph: sidebar.graph
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
