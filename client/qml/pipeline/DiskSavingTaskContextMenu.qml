import QtQuick 2.15
import "../graph/panels"

// The panel of a selected disk writer: the disk's own panel. Removing the disk removes its writer tasks,
// this one included, before the disk.
StorageDeviceContextMenu {
    property var taskModel: null

    storageModel: taskModel ? taskModel.storageDevice : null
    serverModel: taskModel ? taskModel.server : null
}
