import QtQuick 2.15
import LumoraPro 1.0

// A writer to a storage group.
ProcessingTaskNode {
    readonly property var storageGroupModel: taskModel ? taskModel.storageDeviceGroup : null

    panelFile: "DiskSavingGroupTaskContextMenu.qml"
    content: !taskModel ? "" : taskModel.name + "\n" + (storageGroupModel ? storageGroupModel.groupName : "")
    iconSource: "qrc:/resources/images/folder_multiple_white_36dp.svg"
    showAlert: !!storageGroupModel && storageGroupModel.mountState !== IStorageDevice.MountStateMounted
    alertIconSource: "qrc:/resources/images/warning_amber_yellow_36dg.svg"
}
