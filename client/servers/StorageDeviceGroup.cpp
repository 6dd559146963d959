/*
 * Combines disks of one server into one recording target. Its folder and mount state are worked
 * out from the members at each call and are never stored. Members keep the order they were added
 * in and appear once, and the first one added decides the folder.
 */
#include "servers/StorageDeviceGroup.h"

#include "servers/StorageDevice.h"
#include "servers/StorageDeviceGroupList.h"

namespace vela {

StorageDeviceGroup::StorageDeviceGroup(const ApplicationContext& context, StorageDeviceGroupList* list,
                                       const QString& name)
    : IStorageDevice(list), context_(context), name_(name) {}

QString StorageDeviceGroup::imageAbsoluteDir() const {
    return members_.isEmpty() ? QString() : members_.at(0)->imageAbsoluteDir();
}

IStorageDevice::MountState StorageDeviceGroup::mountState() const {
    if (members_.isEmpty()) {
        return MountStateNotFound;
    }
    // The first member that is not mounted, in the order added, decides the result: members
    // Mounted, UnMounted, NotFound give UnMounted, not NotFound.
    for (const vela::StorageDevice* device : members_) {
        if (device->mountState() != MountStateMounted) {
            return device->mountState();
        }
    }
    return MountStateMounted;
}

bool StorageDeviceGroup::containsStorageDevice(const vela::StorageDevice* device) const {
    return members_.contains(device);
}

void StorageDeviceGroup::addStorageDevice(vela::StorageDevice* device) {
    // A null device or one already present is ignored without notice.
    if (device != nullptr && !members_.contains(device)) {
        members_.append(device);
    }
}

} // namespace vela
