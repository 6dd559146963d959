/*
 * Keeps a server's disks in the order added and signals each addition. It finds a disk by the name
 * its server reports and shows the list to QML as an item model.
 */
#include "servers/StorageDeviceList.h"

#include "platform/graph/ObjectListModel.h"

namespace vela {

StorageDeviceList::StorageDeviceList(const ApplicationContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

void StorageDeviceList::addStorageDevice(StorageDevice* device) {
    devices_.append(device);
    emit storageAdded(device);
}

StorageDevice* StorageDeviceList::findByDeviceName(const QString& deviceName) const {
    // Even a device whose own name is empty is never matched. Otherwise the first match in the
    // order added wins.
    if (deviceName.isEmpty()) {
        return nullptr;
    }
    for (StorageDevice* device : devices_) {
        if (device->deviceName() == deviceName) {
            return device;
        }
    }
    return nullptr;
}

QAbstractItemModel* StorageDeviceList::storageDevicesModel() {
    return devices_.model();
}

} // namespace vela
