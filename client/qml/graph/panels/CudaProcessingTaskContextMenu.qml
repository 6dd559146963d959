import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "../../components"

// The panel of a GPU task selected in the data-flow graph: its alias, assigning it to every camera of the
// server, its removal, and one editable row per parameter.
ColumnLayout {
    id: panel

    // The task, its GPU and its server; owned by the server list. The task may be removed while shown.
    required property var taskModel
    required property var cudaDeviceModel
    required property var serverModel
    readonly property bool hasTask: !!taskModel && !!cudaDeviceModel && !!serverModel
    readonly property string taskName: taskModel ? taskModel.name : ""

    property alias aliasButton: aliasButton
    property alias aliasPopup: aliasPopup
    property alias assignButton: assignButton
    property alias assignDialog: assignDialog
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias parameterRows: parameterRows

    spacing: 4

    Rectangle {
        objectName: "taskHeader"
        Layout.fillWidth: true
        implicitHeight: 40
        color: Style.highOpacity

        HeaderText {
            objectName: "taskTitle"
            anchors.fill: parent
            anchors.leftMargin: Style.standardMargin
            anchors.rightMargin: Style.standardMargin
            horizontalAlignment: Text.AlignLeft
            text: panel.taskModel ? panel.taskName + (panel.taskModel.alias !== "" ? " [" + panel.taskModel.alias + "]" : "")
                                  : ""
        }
    }

    Row {
        objectName: "buttonRow"
        enabled: panel.hasTask
        spacing: 0

        PanelButton {
            id: aliasButton
            objectName: "aliasButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "Task alias"
            onClicked: aliasPopup.visible ? aliasPopup.close() : aliasPopup.open()

            AliasPopup {
                id: aliasPopup
                target: panel.taskModel
                placeholder: "Task alias"
            }
        }
        PanelButton {
            id: assignButton
            objectName: "assignButton"
            iconName: "videocam_white_36dp.svg"
            tooltip: "Assign to all cameras"
            onClicked: assignDialog.open()
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove Processing Task"
            onClicked: removeDialog.open()
        }
    }

    Column {
        id: parameterRows
        objectName: "parameterRows"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        spacing: 2

        Repeater {
            model: panel.taskModel ? panel.taskModel.parameters : null
            TaskParameterView {
                width: parameterRows.width
                parameter: itemData
            }
        }
    }

    PanelConfirmDialog {
        id: assignDialog
        objectName: "assignDialog"
        title: "Are you sure you want to assign " + panel.taskName + " to all cameras?"
        onAccepted: {
            if (panel.hasTask)
                panel.serverModel.userAssignCudaProcessingTaskToAllCameras(panel.taskModel)
        }
    }
    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Are you sure you want to remove processing task '" + panel.taskName + "' from the system?"
        // The task, its node and this panel go with it.
        onAccepted: {
            var device = panel.cudaDeviceModel
            var task = panel.taskModel
            if (device && task)
                device.removeTask(task)
        }
    }
}
