import QtQuick 2.15
import LumoraPro 1.0

// A writer to one disk. A disk in a storage group is written through its group, so the node hides while its
// disk is a member of a group of the task's server.
ProcessingTaskNode {
    id: node

    readonly property var storageModel: taskModel ? taskModel.storageDevice : null
    readonly property var serverModel: taskModel ? taskModel.server : null
    property bool inGroup: false

    function updateGroupMembership() {
        inGroup = !!serverModel && !!storageModel && serverModel.isStorageDeviceInGroup(storageModel)
    }

    panelFile: "DiskSavingTaskContextMenu.qml"
    visible: !inGroup
    content: !taskModel ? "" : taskModel.name + "\n" + (storageModel ? storageModel.deviceName : "")
    iconSource: "qrc:/resources/images/folder_white_36dp.svg"
    showBusyIndicator: !!storageModel && storageModel.isFormatting
    showAlert: !!storageModel && (storageModel.mountState !== IStorageDevice.MountStateMounted
                                  || storageModel.storageStatus === StatusSeverityLevel.StatusWarning)
    alertIconSource: "qrc:/resources/images/warning_amber_yellow_36dg.svg"

    onTaskModelChanged: updateGroupMembership()
    onServerModelChanged: updateGroupMembership()
    Component.onCompleted: updateGroupMembership()

    Connections {
        target: node.serverModel ? node.serverModel.storageDeviceGroupList : null
        function onGroupMembersChanged() { node.updateGroupMembership() }
    }
}
