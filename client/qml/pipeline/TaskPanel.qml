import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../components"
import "../graph/panels"

// The panel of a selected encoder, plug-in or stream-sender task: its name, its alias, its removal, where
// it runs and its parameters.
ColumnLayout {
    id: panel

    property var taskModel: null
    property bool displayGpuSetting: true
    property url headerIcon: ""
    readonly property string title: !taskModel ? ""
                                    : taskModel.name + (taskModel.alias !== "" ? " [" + taskModel.alias + "]" : "")

    property alias aliasPopup: aliasPopup
    property alias removeDialog: removeDialog

    objectName: "taskPanel"
    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        spacing: 6

        Image {
            visible: panel.headerIcon != ""
            source: panel.headerIcon
            sourceSize: Qt.size(20, 20)
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Label {
            objectName: "taskTitle"
            Layout.fillWidth: true
            text: panel.title
            font.bold: true
            color: Style.textcolor
            elide: Text.ElideRight
        }
    }

    Row {
        objectName: "buttonRow"
        enabled: panel.taskModel !== null

        PanelButton {
            objectName: "aliasButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "Task alias"
            onClicked: aliasPopup.open()

            PanelPopup {
                id: aliasPopup
                objectName: "aliasPopup"

                onAboutToShow: {
                    aliasField.text = panel.taskModel ? panel.taskModel.alias : ""
                    aliasField.forceActiveFocus()
                    aliasField.selectAll()
                }

                TextField {
                    id: aliasField
                    objectName: "aliasField"
                    implicitWidth: 240
                    placeholderText: "Task alias"
                    selectByMouse: true
                    onAccepted: {
                        panel.taskModel.alias = text
                        aliasPopup.close()
                    }
                }
            }
        }
        PanelButton {
            objectName: "removeTaskButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove Processing Task"
            onClicked: removeDialog.open()
        }
    }

    TaskTargetSettingsView {
        objectName: "targetSettings"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        taskModel: panel.taskModel
        displayGpuSetting: panel.displayGpuSetting
    }

    TaskParameterRows {
        Layout.fillWidth: true
        taskModel: panel.taskModel
    }

    Dialog {
        id: removeDialog
        objectName: "removeTaskDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, parent ? parent.width - 40 : 460)
        modal: true
        title: panel.taskModel ? "Are you sure you want to remove processing task '" + panel.taskModel.name
                                 + "' from the system?" : ""
        standardButtons: Dialog.Ok | Dialog.Cancel
        contentHeight: 0
        topPadding: 0
        bottomPadding: 0
        header: Label {
            text: removeDialog.title
            wrapMode: Text.WordWrap
            padding: 24
            bottomPadding: 8
            font.pixelSize: 18
            font.bold: true
            color: Style.textcolor
        }
        // The panel goes with its task.
        onAccepted: lumoraBackEnd.pipeline.userRemoveProcessingTask(panel.taskModel)
    }
}
