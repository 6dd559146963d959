import QtQuick 2.15
import LumoraPro 1.0

// A storage group of a server: the disks it spreads recordings over are hidden behind it.
RecordingDeviceNode {
    id: node

    property alias storageGroupModel: node.recordingDeviceModel

    nodeType: GraphCommon.StorageGroup
    content: storageGroupModel ? storageGroupModel.groupName : ""
    iconSource: "qrc:/resources/images/folder_copy_white_36dp.svg"
    showAlert: storageGroupModel !== null && storageGroupModel.mountState !== IStorageDevice.MountStateMounted
}
