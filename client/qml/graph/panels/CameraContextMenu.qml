import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../components"
import "../../cameras"

// The panel of one camera selected in the system graph: its status row, the buttons of its actions, what
// it is and where it records, and its line-reordering switch when its model needs one.
ColumnLayout {
    id: panel

    property var cameraModel: null
    property var serverModel: null
    readonly property bool hasCamera: cameraModel !== null && cameraModel !== undefined
                                      && serverModel !== null && serverModel !== undefined

    property alias aliasButton: aliasButton
    property alias aliasPopup: aliasPopup
    property alias addressButton: addressButton
    property alias addressPopup: addressPopup
    property alias recordingButton: recordingButton
    property alias recordingMenu: recordingMenu
    property alias cpuButton: cpuButton
    property alias cpuPopup: cpuPopup
    property alias restartButton: restartButton
    property alias restartMenu: restartMenu
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias infoLines: infoLines
    property alias lineReorderSwitch: lineReorderSwitch
    property alias reorderTip: reorderTip
    property alias reasonLines: reasonLines

    spacing: 4

    // The pipeline's camera tasks of this camera go first, last task first, so no task is left pointing at a
    // camera that is gone.
    function removeCamera() {
        var camera = cameraModel
        var server = serverModel
        if (lumoraBackEnd.isPipelineAvailable()) {
            var pipeline = lumoraBackEnd.pipeline
            var tasks = pipeline.processingTasks
            for (var i = tasks.length - 1; i >= 0; --i) {
                var task = tasks.at(i)
                if (task.type === ProcessingTask.Camera && task.camera
                        && task.camera.info.serialNumber === camera.info.serialNumber)
                    pipeline.userRemoveProcessingTask(task)
            }
        }
        server.userRemoveCameraFromSystem(camera)
    }

    CameraInfoRow {
        objectName: "cameraInfoRow"
        Layout.fillWidth: true
        cameraModel: panel.cameraModel
        verbose: false
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.hasCamera
        spacing: 0

        PanelButton {
            id: aliasButton
            objectName: "aliasButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "Camera alias"
            onClicked: aliasPopup.open()

            CameraAliasPopup {
                id: aliasPopup
                cameraModel: panel.cameraModel
                serverModel: panel.serverModel
            }
        }
        PanelButton {
            id: addressButton
            objectName: "addressButton"
            iconName: "input_white_36dp.svg"
            tooltip: "Manual address settings"
            reason: panel.hasCamera && panel.cameraModel.status.isUpdating ? "The camera is updating its firmware" : ""
            onClicked: addressPopup.open()

            CameraAddressPopup {
                id: addressPopup
                cameraModel: panel.cameraModel
            }
        }
        PanelButton {
            id: recordingButton
            objectName: "recordingButton"
            iconName: "storage_white_36dp.svg"
            tooltip: "Recording Options"
            onClicked: recordingMenu.open()

            RecordingOptionsMenu {
                id: recordingMenu
                cameraModel: panel.cameraModel
                serverModel: panel.serverModel
            }
        }
        PanelButton {
            id: cpuButton
            objectName: "cpuButton"
            iconName: "cpu_white_36dp.svg"
            tooltip: "CPU Affinity"
            reason: panel.hasCamera && panel.serverModel.info.autoConfigureCpus
                    ? "The server chooses the CPUs itself" : ""
            onClicked: cpuPopup.open()

            CameraCpuPopup {
                id: cpuPopup
                cameraModel: panel.cameraModel
                serverModel: panel.serverModel
            }
        }
        PanelButton {
            objectName: "streamSettingButton"
            iconName: "smart_display_white_36dp.svg"
            tooltip: "Stream setting"
            onClicked: streamMenu.open()

            CameraStreamSettingsMenu {
                id: streamMenu
                cameraModel: panel.cameraModel
            }
        }
        PanelButton {
            id: restartButton
            objectName: "restartButton"
            iconName: "restart_alt_white_36dp.svg"
            tooltip: "Restart options"
            onClicked: restartMenu.open()

            CameraRestartMenu {
                id: restartMenu
                cameraModel: panel.cameraModel
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove camera"
            onClicked: removeDialog.open()
        }
    }

    PanelReasonLines {
        id: reasonLines
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        row: buttonRow
    }

    CameraInfoLines {
        id: infoLines
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        cameraModel: panel.cameraModel
    }

    Item {
        objectName: "lineReorderRow"
        Layout.leftMargin: Style.standardMargin
        implicitWidth: reorderRow.implicitWidth
        implicitHeight: reorderRow.implicitHeight
        visible: panel.hasCamera && panel.cameraModel.supportsLineReorder

        RowLayout {
            id: reorderRow
            spacing: 4

            Text {
                text: "<b>Line Reordering:</b>"
                textFormat: Text.RichText
                font.pixelSize: 13
                color: Style.textcolor
            }
            Switch {
                id: lineReorderSwitch
                objectName: "lineReorderSwitch"
                checked: panel.hasCamera && panel.cameraModel.reorderLines
                onToggled: panel.cameraModel.userSetLineReorder(checked)
            }
        }
        // Over the row for its tooltip only: clicks pass to the switch.
        MouseArea {
            id: reorderHover
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        // Wrapped to the panel's width rather than one line across the window.
        ToolTip {
            id: reorderTip
            visible: reorderHover.containsMouse
            width: Math.min(implicitWidth, 360)
            text: "Enables line reordering on cameras that require it. This is a CPU intensive task that is only "
                  + "required when using Mellanox network cards."
            contentItem: Text {
                text: reorderTip.text
                font: reorderTip.font
                wrapMode: Text.WordWrap
                color: Style.textcolor
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, parent ? parent.width - 40 : 460)
        modal: true
        title: panel.hasCamera ? "Are you sure you want to remove camera %1 from the system?"
                                 .arg(panel.cameraModel.info.screenName) : ""
        standardButtons: Dialog.Ok | Dialog.Cancel
        contentHeight: 0
        topPadding: 0
        bottomPadding: 0
        // The question is the title, and too long for one line of the narrow dialog.
        header: Label {
            text: removeDialog.title
            wrapMode: Text.WordWrap
            padding: 24
            bottomPadding: 8
            font.pixelSize: 18
            font.bold: true
            color: Style.textcolor
        }
        // The camera, and with it this panel, may be gone once the server has removed it.
        onAccepted: panel.removeCamera()
    }
}
