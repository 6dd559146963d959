import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../components"
import "../../components/js/common.js" as CommonUtil
import "PipelineTasks.js" as PipelineTasks

// The panel of a disk selected in the system graph: its mount state, assigning it to every camera, mounting
// and formatting it on a Linux server, emptying its takes folder, removing it, and what it holds.
ColumnLayout {
    id: panel

    property var storageModel: null
    property var serverModel: null
    readonly property bool hasDevice: storageModel !== null && storageModel !== undefined
                                      && serverModel !== null && serverModel !== undefined
    readonly property string deviceName: hasDevice ? storageModel.deviceName : ""
    readonly property bool isLinux: hasDevice && serverModel.info.isUnix
    readonly property bool mounted: hasDevice && storageModel.mountState === CommonUtil.MOUNTED
    // The disk the server runs from is neither remounted nor formatted.
    readonly property bool isRootDrive: hasDevice && serverModel.info.rootDir !== ""
                                        && serverModel.storageDeviceList.isRootDrive(storageModel.mountPoint)

    property alias header: header
    property alias assignButton: assignButton
    property alias assignDialog: assignDialog
    property alias mountButton: mountButton
    property alias mountMenu: mountMenu
    property alias unmountDialog: unmountDialog
    property alias deleteTakesButton: deleteTakesButton
    property alias deleteTakesDialog: deleteTakesDialog
    property alias formatButton: formatButton
    property alias formatDialog: formatDialog
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias infoLines: infoLines
    property alias reasonLines: reasonLines

    function camerasUsing() { return serverModel.getNumCamerasUsingStorageDevice(storageModel) }
    function gigabytes(megabytes) { return (megabytes / 1024).toFixed(1) }

    spacing: 4

    DevicePanelHeader {
        id: header
        objectName: "storageHeader"
        Layout.fillWidth: true
        iconName: "folder_white_36dp.svg"
        title: panel.deviceName
        titleElide: Text.ElideMiddle
        stateText: panel.hasDevice ? CommonUtil.getMountStateStr(panel.storageModel) : ""
        stateColor: panel.hasDevice ? CommonUtil.getMountStateColor(panel.storageModel) : Style.textcolor
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.hasDevice
        spacing: 0

        PanelButton {
            id: assignButton
            objectName: "assignButton"
            iconName: "videocam_white_36dp.svg"
            tooltip: "Assign to all cameras"
            onClicked: assignDialog.open()
        }
        PanelButton {
            id: mountButton
            objectName: "mountButton"
            iconName: "storage_white_36dp.svg"
            tooltip: "Mount options"
            reason: !panel.hasDevice ? "" : !panel.isLinux ? "The server is not a Linux machine"
                    : panel.isRootDrive ? "The server runs from this disk" : ""
            onClicked: mountMenu.open()

            StorageMountMenu {
                id: mountMenu
                storageModel: panel.storageModel
                serverModel: panel.serverModel
                unmountDialog: unmountDialog
            }
        }
        PanelButton {
            id: deleteTakesButton
            objectName: "deleteTakesButton"
            iconName: "delete_sweep_white_36dp.svg"
            tooltip: "Delete all cameras takes"
            reason: panel.hasDevice && !panel.mounted ? "The disk is not mounted" : ""
            onClicked: {
                deleteTakesDialog.question = ("<b>Are you sure you want to delete all the cameras takes directories on "
                                              + "drive %1? Device used by %2 camera(s). All captures will be marked "
                                              + "deleted!</b>").arg(panel.deviceName).arg(panel.camerasUsing())
                deleteTakesDialog.open()
            }
        }
        PanelButton {
            id: formatButton
            objectName: "formatButton"
            iconName: "warning_amber_white_36dp.svg"
            tooltip: "Format storage device"
            visible: panel.isLinux
            reason: !panel.hasDevice ? ""
                    : panel.storageModel.mountState === CommonUtil.NOT_FOUND ? "The disk is not found"
                    : panel.isRootDrive ? "The server runs from this disk" : ""
            onClicked: {
                formatDialog.question = ("<b>Are you sure you want to permanently format the drive %1? Device used by "
                                         + "%2 camera(s). ALL DATA WILL BE LOST!</b>").arg(panel.deviceName)
                                         .arg(panel.camerasUsing())
                formatDialog.open()
            }
        }
        PanelButton {
            id: removeButton
            objectName: "removeButton"
            iconName: "clear_white_36dp.svg"
            tooltip: "Remove storage device"
            onClicked: removeDialog.open()
        }
    }

    PanelReasonLines {
        id: reasonLines
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        row: buttonRow
    }

    ColumnLayout {
        id: infoLines
        objectName: "infoLines"
        Layout.fillWidth: true
        Layout.leftMargin: Style.standardMargin
        Layout.rightMargin: Style.standardMargin
        spacing: 2

        readonly property var device: panel.hasDevice ? panel.storageModel : null

        PanelInfoLine {
            objectName: "mountPointLine"
            text: "<b>Mount point:</b> %1".arg(infoLines.device ? infoLines.device.mountPoint : "")
        }
        PanelInfoLine {
            objectName: "imageDirLine"
            text: "<b>Image base directory:</b> %1".arg(infoLines.device ? infoLines.device.imageAbsoluteDir : "")
        }
        PanelInfoLine {
            objectName: "fileSystemLine"
            text: "<b>File system type:</b> %1".arg(infoLines.device ? infoLines.device.fileSystemType : "")
        }
        PanelInfoLine {
            objectName: "usageLine"
            visible: panel.isLinux
            text: {
                var device = infoLines.device
                if (!device || device.totalSpaceMB === 0)
                    return "<b>Usage:</b> N/A"
                return "<b>Usage:</b> %1".arg(" (" + panel.gigabytes(device.totalSpaceMB - device.freeSpaceMB) + "/"
                                              + panel.gigabytes(device.totalSpaceMB) + "GB)")
            }
            color: infoLines.device && infoLines.device.storageStatus === StatusSeverityLevel.StatusWarning
                   ? Style.warningColor : Style.textcolor
        }
        PanelInfoLine {
            objectName: "partitionTypeLine"
            visible: panel.isLinux && infoLines.device !== null && infoLines.device.partitionTypeName !== ""
            text: "<b>Partition type name:</b> %1".arg(infoLines.device ? infoLines.device.partitionTypeName : "")
        }
        PanelInfoLine {
            objectName: "partitionLabelLine"
            visible: panel.isLinux && infoLines.device !== null && infoLines.device.partitionCustomLabel !== ""
            text: "<b>Partition custom label:</b> %1".arg(infoLines.device ? infoLines.device.partitionCustomLabel : "")
        }
    }

    PanelConfirmDialog {
        id: assignDialog
        objectName: "assignDialog"
        title: "Assign to cameras"
        question: "Are you sure you want to assign %1 to all cameras?".arg(panel.deviceName)
        onAccepted: panel.serverModel.userAssignStorageDeviceToAllCameras(panel.storageModel)
    }
    PanelConfirmDialog {
        id: unmountDialog
        objectName: "unmountDialog"
        onAccepted: panel.storageModel.userUnmount()
    }
    PanelConfirmDialog {
        id: deleteTakesDialog
        objectName: "deleteTakesDialog"
        title: "Delete directories on drive %1".arg(panel.deviceName)
        questionColor: Style.errorColor
        // The captures are marked deleted only once the request went to a connected server.
        onAccepted: panel.storageModel.userDeleteAllCamerasTakes(lumoraBackEnd.recordDatabase)
    }
    PanelTimerDialog {
        id: formatDialog
        objectName: "formatDialog"
        title: "FORMAT STORAGE DEVICE %1 TO ext4".arg(panel.deviceName)
        onAccepted: panel.storageModel.userFormatStorageDevice()
    }
    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Remove drive %1".arg(panel.deviceName)
        question: "Are you sure you want to remove storage device %1 from LumoraPro? You can always add it back again."
                  .arg(panel.deviceName)
        // The disk, and with it this panel, may be gone once the server has removed it.
        onAccepted: {
            var server = panel.serverModel
            var device = panel.storageModel
            PipelineTasks.removeTasksOf(lumoraBackEnd, ProcessingTask.DiskSaving, "storageDevice", device)
            server.userRemoveStorageFromSystem(device)
        }
    }
}
