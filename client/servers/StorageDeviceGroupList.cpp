/*
 * Keeps a server's storage groups in the order addGroup is called and signals each one as it is
 * appended.
 */
#include "servers/StorageDeviceGroupList.h"

namespace vela {

StorageDeviceGroupList::StorageDeviceGroupList(const ApplicationContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

void StorageDeviceGroupList::addGroup(StorageDeviceGroup* group) {
    groups_.append(group);
    emit storageDeviceGroupAdded(group);
}

} // namespace vela
