import QtQuick 2.15
import "../graph/panels"

// The panel of a selected storage-group writer: the group's own panel. Removing the group removes its
// writer tasks, this one included, before the group.
StorageDeviceGroupContextMenu {
    property var taskModel: null

    storageGroupModel: taskModel ? taskModel.storageDeviceGroup : null
    serverModel: taskModel ? taskModel.server : null
}
