import QtQuick 2.15
import LumoraPro 1.0

// A disk of a server. A disk in a storage group is shown through its group, so its own node hides (and
// the edge to the server with it) while it is a member.
RecordingDeviceNode {
    id: node

    property alias storageModel: node.recordingDeviceModel
    property bool inGroup: false

    function updateGroupMembership() {
        inGroup = serverModel !== null && storageModel !== null && serverModel.isStorageDeviceInGroup(storageModel)
    }

    nodeType: GraphCommon.Storage
    visible: !inGroup
    content: storageModel ? storageModel.deviceName : ""
    iconSource: "qrc:/resources/images/folder_white_36dp.svg"
    showBusyIndicator: storageModel !== null && storageModel.isFormatting
    showAlert: storageModel !== null && (storageModel.mountState !== IStorageDevice.MountStateMounted
                                          || storageModel.storageStatus === StatusSeverityLevel.StatusWarning)

    onServerModelChanged: updateGroupMembership()
    onStorageModelChanged: updateGroupMembership()
    Component.onCompleted: updateGroupMembership()

    Connections {
        target: node.serverModel ? node.serverModel.storageDeviceGroupList : null
        function onGroupMembersChanged() { node.updateGroupMembership() }
    }
}
