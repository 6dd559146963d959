import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import LumoraPro 1.0
import "../../components"
import "../../components/js/common.js" as CommonUtil
import "PipelineTasks.js" as PipelineTasks

// The panel of a disk group selected in the system graph: its name, assigning it to every camera, mounting,
// unmounting and formatting all its disks at once, choosing its disks, removing it, and its disks' states.
ColumnLayout {
    id: panel

    property var storageGroupModel: null
    property var serverModel: null
    readonly property bool hasGroup: storageGroupModel !== null && storageGroupModel !== undefined
                                     && serverModel !== null && serverModel !== undefined
    readonly property string groupName: hasGroup ? storageGroupModel.groupName : ""
    readonly property var members: hasGroup ? storageGroupModel.storageDevices : []
    readonly property bool hasMembers: members.length > 0
    readonly property bool isLinux: hasGroup && serverModel.info.isUnix
    // Formatting every member would wipe the server's system with the disk it runs from.
    readonly property bool holdsRootDrive: {
        if (!hasGroup || serverModel.info.rootDir === "")
            return false
        for (var i = 0; i < members.length; ++i) {
            if (serverModel.storageDeviceList.isRootDrive(members[i].mountPoint))
                return true
        }
        return false
    }

    property alias header: header
    property alias nameButton: nameButton
    property alias namePopup: namePopup
    property alias assignButton: assignButton
    property alias assignDialog: assignDialog
    property alias mountButton: mountButton
    property alias mountDialog: mountDialog
    property alias unmountButton: unmountButton
    property alias unmountDialog: unmountDialog
    property alias formatButton: formatButton
    property alias formatDialog: formatDialog
    property alias drivesButton: drivesButton
    property alias drivesMenu: drivesMenu
    property alias removeButton: removeButton
    property alias removeDialog: removeDialog
    property alias infoLines: infoLines
    property alias reasonLines: reasonLines

    function memberLines(withMountPoint) {
        var lines = []
        members.forEach(function (device) {
            lines.push({ "text": "Storage: %1".arg(device.deviceName) })
            if (withMountPoint)
                lines.push({ "text": "Mount Point: %1".arg(device.mountPoint) })
            lines.push({ "text": CommonUtil.getMountStateStr(device), "color": CommonUtil.getMountStateColor(device) })
        })
        return lines
    }

    spacing: 4

    DevicePanelHeader {
        id: header
        objectName: "groupHeader"
        Layout.fillWidth: true
        iconName: "folder_copy_white_36dp.svg"
        title: panel.groupName
        stateText: panel.hasGroup ? CommonUtil.getMountStateStr(panel.storageGroupModel) : ""
        stateColor: panel.hasGroup ? CommonUtil.getMountStateColor(panel.storageGroupModel) : Style.textcolor
    }

    Row {
        id: buttonRow
        objectName: "buttonRow"
        Layout.fillWidth: true
        enabled: panel.hasGroup
        spacing: 0

        PanelButton {
            id: nameButton
            objectName: "nameButton"
            iconName: "edit_white_36dp.svg"
            tooltip: "Group Name"
            onClicked: namePopup.open()

            PanelNamePopup {
                id: namePopup
                currentName: panel.groupName
                placeholder: "Group Name"
                isNameTaken: function (text) {
                    return panel.serverModel.storageDeviceGroupList.getByGroupName(text) !== null
                }
                onRenamed: panel.storageGroupModel.setGroupName(name)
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
            id: mountButton
            objectName: "mountButton"
            iconName: "storage_white_36dp.svg"
            tooltip: "Mount storage device group to their previous mount point."
            reason: panel.hasGroup && !panel.hasMembers ? "The group has no disks" : ""
            onClicked: {
                mountDialog.lines = panel.memberLines(true)
                mountDialog.open()
            }
        }
        PanelButton {
            id: unmountButton
            objectName: "unmountButton"
            iconName: "file_download_off_white_36dp.svg"
            tooltip: "Unmount storage device group."
            reason: panel.hasGroup && !panel.hasMembers ? "The group has no disks" : ""
            onClicked: {
                unmountDialog.lines = panel.memberLines(false)
                unmountDialog.open()
            }
        }
        PanelButton {
            id: formatButton
            objectName: "formatButton"
            iconName: "warning_amber_white_36dp.svg"
            tooltip: "Format storage device group."
            visible: panel.isLinux
            reason: !panel.hasGroup ? "" : !panel.hasMembers ? "The group has no disks"
                    : panel.holdsRootDrive ? "The server runs from a disk of this group" : ""
            onClicked: {
                formatDialog.lines = panel.memberLines(false)
                formatDialog.open()
            }
        }
        PanelButton {
            id: drivesButton
            objectName: "drivesButton"
            iconName: "add_white_36dp.svg"
            tooltip: "Add/Remove Drives"
            onClicked: drivesMenu.open()

            StorageGroupDrivesMenu {
                id: drivesMenu
                storageGroupModel: panel.storageGroupModel
                serverModel: panel.serverModel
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

        PanelInfoLine {
            text: "<b>Storage Devices:<b>"
        }
        Rectangle {
            objectName: "memberFrame"
            visible: panel.hasMembers
            Layout.fillWidth: true
            implicitHeight: memberColumn.implicitHeight + 2 * Style.standardMargin
            color: "transparent"
            border.color: Style.midOpacity
            radius: 3

            Column {
                id: memberColumn
                x: Style.standardMargin
                y: Style.standardMargin
                width: parent.width - 2 * Style.standardMargin
                spacing: 2

                Repeater {
                    objectName: "memberLines"
                    model: panel.members
                    PanelInfoLine {
                        width: memberColumn.width
                        text: "<b>" + modelData.deviceName + "</b>"
                              + (modelData.mountState === CommonUtil.MOUNTED ? ""
                                 : " <font color=\"" + CommonUtil.getMountStateColor(modelData) + "\">"
                                   + CommonUtil.getMountStateStr(modelData) + "</font>")
                    }
                }
            }
        }
        PanelInfoLine {
            objectName: "imageDirLine"
            text: "<b>Image base directory:</b> " + (panel.hasGroup ? panel.storageGroupModel.imageAbsoluteDir : "")
        }
    }

    PanelConfirmDialog {
        id: assignDialog
        objectName: "assignDialog"
        title: "Are you sure you want to assign " + panel.groupName + " to all cameras?"
        onAccepted: panel.serverModel.userAssignStorageDeviceToAllCameras(panel.storageGroupModel)
    }
    PanelConfirmDialog {
        id: mountDialog
        objectName: "mountDialog"
        title: "Mount all storage devices within the group %1 to their previous mount point.".arg(panel.groupName)
        question: ("<b>Are you sure you want to mount all %1 storage devices within the group %2 to their previous "
                   + "mount point?</b>").arg(panel.members.length).arg(panel.groupName)
        onAccepted: panel.members.forEach(function (device) { device.userMount(device.mountPoint) })
    }
    PanelConfirmDialog {
        id: unmountDialog
        objectName: "unmountDialog"
        title: "Unmount all storage devices within the group %1".arg(panel.groupName)
        question: "<b>Are you sure you want to unmount all %1 storage devices within the group %2?</b>"
                  .arg(panel.members.length).arg(panel.groupName)
        questionColor: Style.warningColor
        onAccepted: panel.members.forEach(function (device) { device.userUnmount() })
    }
    PanelTimerDialog {
        id: formatDialog
        objectName: "formatDialog"
        title: "FORMAT STORAGE GROUP TO ext4"
        question: ("<b>Are you sure you want to permanently format all %1 storage devices within the group %2? ALL "
                   + "DATA WILL BE LOST!</b>").arg(panel.members.length).arg(panel.groupName)
        onAccepted: panel.members.forEach(function (device) { device.userFormatStorageDevice() })
    }
    PanelConfirmDialog {
        id: removeDialog
        objectName: "removeDialog"
        title: "Are you sure you want to remove storage group " + panel.groupName + " from the system?"
        // The group, and with it this panel, may be gone once the server has removed it.
        onAccepted: {
            var server = panel.serverModel
            var group = panel.storageGroupModel
            PipelineTasks.removeTasksOf(lumoraBackEnd, ProcessingTask.DiskSavingGroup, "storageDeviceGroup", group)
            server.userRemoveStorageGroupFromSystem(group)
        }
    }
}
