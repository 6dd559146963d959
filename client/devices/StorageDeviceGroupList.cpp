/*
 * Keeps a server's storage groups as children, in order, and forwards each group's membership
 * changes as groupMembersChanged. When the server drops a disk from its system, the disk is taken
 * out of every group.
 */
#include "devices/StorageDeviceGroupList.h"

#include "devices/IDeviceHost.h"
#include "devices/StorageDevice.h"

#include "platform/graph/ObjectListModel.h"

#include <QJsonObject>

namespace vela {

StorageDeviceGroupList::StorageDeviceGroupList(const ApplicationContext& context, IDeviceHost* server)
    : QObject(server), context_(context), server_(server) {
    if (server != nullptr) {
        // Without a server, a deleted disk leaves a group only through that group's destruction
        // watch.
        connect(server, &IDeviceHost::storageDeviceRemovedFromSystem, this,
                &StorageDeviceGroupList::removeStorageDeviceFromGroups);
    }
}

void StorageDeviceGroupList::addGroup(StorageDeviceGroup* group) {
    if (group == nullptr) {
        return;
    }
    // Reparenting makes the list own the group, whoever created it.
    group->setParent(this);
    groups_.append(group);
    connect(group, &StorageDeviceGroup::storageDevicesChanged, this,
            &StorageDeviceGroupList::groupMembersChanged);
    emit groupMembersChanged();
    emit storageDeviceGroupAdded(group);
}

void StorageDeviceGroupList::removeGroup(StorageDeviceGroup* group) {
    // A group that is not in the list is left untouched, and no signal fires.
    if (group == nullptr || !groups_.remove(group)) {
        return;
    }
    // The forwarding is cut before the deferred deletion, so a change in the remaining event-loop
    // turn is not announced.
    group->disconnect(this);
    group->deleteLater();
    emit groupMembersChanged();
    emit storageDeviceGroupRemoved();
}

QAbstractItemModel* StorageDeviceGroupList::storageDeviceGroupsModel() {
    return groups_.model();
}

StorageDeviceGroup* StorageDeviceGroupList::getByGroupName(QString groupName) const {
    for (StorageDeviceGroup* group : groups_) {
        if (group->groupName() == groupName) {
            return group;
        }
    }
    return nullptr;
}

void StorageDeviceGroupList::fromJson(const QJsonArray& array, const StorageDeviceList& storage) {
    for (StorageDeviceGroup* group : groups_) {
        // Membership changes in the old groups stop reaching the list. Each new group announces
        // itself through addGroup.
        group->disconnect(this);
    }
    groups_.clear();
    for (const QJsonValue& element : array) {
        addGroup(StorageDeviceGroup::fromJson(context_, element.toObject(), this, storage));
    }
}

QJsonArray StorageDeviceGroupList::toJson() const {
    QJsonArray array;
    for (const StorageDeviceGroup* group : groups_) {
        array.append(group->toJson());
    }
    return array;
}

void StorageDeviceGroupList::removeStorageDeviceFromGroups(vela::StorageDevice* device) {
    for (StorageDeviceGroup* group : groups_) {
        // Groups without that disk ignore the call.
        group->removeStorageDevice(device);
    }
}

} // namespace vela
