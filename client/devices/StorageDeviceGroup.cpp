/*
 * Treats disks of one server's storage list as one recording target and answers the IStorageDevice
 * questions from its members. Members are non-owned pointers. addStorageDevice relays each
 * member's mount, folder and storage-limit signals, and every membership change re-announces
 * fullness, mount state and folder. A member leaves through removeStorageDevice or its own
 * destruction. fromJson resolves member names through an already-read StorageDeviceList, and
 * toJson writes them back as names in member order.
 */
#include "devices/StorageDeviceGroup.h"

#include "devices/IDeviceHost.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"

#include <QJsonArray>

#include <algorithm>

namespace vela {

StorageDeviceGroup::StorageDeviceGroup(const ApplicationContext& context, StorageDeviceGroupList* list,
                                       const QString& name)
    : IStorageDevice(list), context_(context), list_(list), name_(name) {
    // Every change of membership re-announces what the members decide.
    connect(this, &StorageDeviceGroup::storageDevicesChanged, this, &StorageDeviceGroup::groupFullChanged);
    connect(this, &StorageDeviceGroup::storageDevicesChanged, this, &IStorageDevice::mountStateChanged);
    connect(this, &StorageDeviceGroup::storageDevicesChanged, this, &IStorageDevice::imageAbsoluteDirChanged);
    // deviceName returns name_, so a rename is also a device-name change.
    connect(this, &StorageDeviceGroup::groupNameChanged, this, &IRecordingDevice::deviceNameChanged);
}

StorageDeviceGroup* StorageDeviceGroup::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                                 StorageDeviceGroupList* list,
                                                 const StorageDeviceList& storage) {
    // A missing "groupName" gives an empty name.
    auto* group = new StorageDeviceGroup(context, list, object.value(QLatin1String("groupName")).toString());
    group->graphLocationsFromJson(object);
    for (const QJsonValue& value : object.value(QLatin1String("storageDevices")).toArray()) {
        const QString name = value.toString();
        // Fullness is checked before each lookup, so at most kMaxSize names are taken: with six
        // names, the fifth and sixth are skipped with a warning. A repeated name is ignored
        // silently by addStorageDevice. An empty name always ends in the not-found warning, since
        // findByName never matches it.
        if (group->groupFull()) {
            group->log(LogLevel::Warning, "To many drives in group {}. Skipping drive {}", group->name_,
                       name);
        } else if (vela::StorageDevice* device = storage.findByName(name)) {
            group->addStorageDevice(device);
        } else {
            group->log(LogLevel::Warning, "Could not find storage device {} in group {}", name, group->name_);
        }
    }
    return group;
}

QJsonObject StorageDeviceGroup::toJson() const {
    QJsonArray names;
    // Member order is kept, so reading this back gives the same first member and folder order.
    for (const vela::StorageDevice* device : members_) {
        names.append(device->deviceName());
    }
    QJsonObject object;
    object.insert(QLatin1String("groupName"), name_);
    graphLocationsToJson(object);
    object.insert(QLatin1String("storageDevices"), names);
    return object;
}

QString StorageDeviceGroup::imageAbsoluteDir() const {
    return members_.isEmpty() ? QString() : members_.first()->imageAbsoluteDir();
}

IStorageDevice::MountState StorageDeviceGroup::mountState() const {
    for (const vela::StorageDevice* device : members_) {
        // One member that is not mounted makes the whole group report that member's state.
        if (device->mountState() != MountStateMounted) {
            return device->mountState();
        }
    }
    return MountStateMounted;
}

QHostAddress StorageDeviceGroup::serverAddress() const {
    // Without a group list or a server, the result is a null QHostAddress.
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    return server != nullptr ? server->hostAddress() : QHostAddress();
}

bool StorageDeviceGroup::isFull() const {
    // An empty group is never full.
    return std::any_of(members_.begin(), members_.end(),
                       [](const vela::StorageDevice* device) { return device->isFull(); });
}

QStringList StorageDeviceGroup::recordingDirectories(const QString& subDir) const {
    QStringList folders;
    for (const vela::StorageDevice* device : members_) {
        // Each disk gives a one-entry list. value(0) takes that entry, or an empty text when a
        // disk gives none, so the result always has one entry per member.
        folders << device->recordingDirectories(subDir).value(0);
    }
    return folders;
}

void StorageDeviceGroup::setGroupName(QString groupName) {
    name_ = groupName;
    emit groupNameChanged();
}

void StorageDeviceGroup::addStorageDevice(vela::StorageDevice* device) {
    if (device == nullptr || members_.contains(device)) {
        return;
    }
    members_.append(device);
    // A watcher of the group hears when any member changes.
    connect(device, &IStorageDevice::exceededStorageErrorLimit, this,
            &IStorageDevice::exceededStorageErrorLimit);
    connect(device, &IStorageDevice::mountStateChanged, this, &IStorageDevice::mountStateChanged);
    connect(device, &IStorageDevice::imageAbsoluteDirChanged, this, &IStorageDevice::imageAbsoluteDirChanged);
    // A member deleted without being taken out first must not stay behind as a dangling pointer.
    connect(device, &QObject::destroyed, this, [this, device] {
        if (members_.removeAll(device) > 0) {
            emit storageDevicesChanged();
        }
    });
    emit storageDevicesChanged();
}

void StorageDeviceGroup::removeStorageDevice(vela::StorageDevice* device) {
    if (device == nullptr || !members_.contains(device)) {
        return;
    }
    // This drops the three relays and the destruction watch together, so a removed disk's later
    // signals or deletion no longer reach this group.
    disconnect(device, nullptr, this, nullptr);
    members_.removeAll(device);
    emit storageDevicesChanged();
}

bool StorageDeviceGroup::containsStorageDevice(const vela::StorageDevice* device) const {
    return std::find(members_.begin(), members_.end(), device) != members_.end();
}

QList<QObject*> StorageDeviceGroup::storageDeviceObjects() const {
    return {members_.begin(), members_.end()};
}

void StorageDeviceGroup::writeLog(LogLevel level, const std::string& message) {
    // Without a log list, the message is dropped.
    if (context_.logList == nullptr) {
        return;
    }
    // The server address is empty when the group has no list or the list has no server.
    const IDeviceHost* server = list_ != nullptr ? list_->server() : nullptr;
    context_.logList->addLog(level,
                             fmt::format("[server:{}] [storage group:{}] {}",
                                         server != nullptr ? server->hostIp() : QString(), name_, message));
}

} // namespace vela
