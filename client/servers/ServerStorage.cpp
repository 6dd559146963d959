// The server object's recording targets: its disks, storage groups and RTMP endpoints as the operator adds
// and removes them, their place in the server's entry of the system file, the wiring of the storage
// requests, and the formatting of disks that are not in the system yet.

#include "servers/Server.h"

#include "RemoteServerClient.h"
#include "devices/ITakeRecords.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QTimer>

namespace vela {

namespace {

// The first of `base`, `base` + separator + 1, + 2, ... that `taken` does not hold.
template <typename Taken> QString firstFreeName(const QString& base, const QString& separator, Taken taken) {
    QString name = base;
    // Each candidate is built from the base, not from the last candidate. "StorageGroup" with no
    // separator gives StorageGroup, StorageGroup1, StorageGroup2, and so on, while "RTMP Endpoint"
    // with a space gives "RTMP Endpoint 1".
    for (int i = 1; taken(name); ++i) {
        name = base + separator + QString::number(i);
    }
    return name;
}

} // namespace

// Queued, as in wireClient: the request client lives on the request thread.
void Server::wireStorage() {
    RemoteServerClient* c = client_;
    StorageDeviceList* list = storageDeviceList_;
    // Requests go from the disk list to the client, and the replies come back to the same list's
    // slots.
    connect(list, &StorageDeviceList::mountStorageDeviceRequestSend, c,
            &RemoteServerClient::mountStorageDeviceRequest);
    connect(list, &StorageDeviceList::unmountStorageDeviceRequestSend, c,
            &RemoteServerClient::unmountStorageDeviceRequest);
    connect(list, &StorageDeviceList::startFormatStorageDeviceRequestSend, c,
            &RemoteServerClient::startFormatStorageDeviceRequest);
    connect(list, &StorageDeviceList::getFormatStorageDeviceProgressRequestSend, c,
            &RemoteServerClient::getFormatStorageDeviceProgressRequest);
    connect(list, &StorageDeviceList::createRamDiskRequestSend, c, &RemoteServerClient::createRamDiskRequest);
    connect(c, &RemoteServerClient::mountStorageDeviceReply, list,
            &StorageDeviceList::mountStorageDeviceReplyRecv);
    connect(c, &RemoteServerClient::unmountStorageDeviceReply, list,
            &StorageDeviceList::unmountStorageDeviceReplyRecv);
    connect(c, &RemoteServerClient::startFormatStorageDeviceReply, list,
            &StorageDeviceList::startFormatStorageDeviceReplyRecv);
    connect(c, &RemoteServerClient::getFormatStorageDeviceProgressReply, list,
            &StorageDeviceList::getFormatStorageDeviceProgressReplyRecv);
    connect(c, &RemoteServerClient::createRamDiskReply, list, &StorageDeviceList::createRamDiskReplyRecv);
}

void Server::recordingDevicesFromJson(const QJsonObject& serverObject) {
    // Disks are read first because the groups are resolved against the disk list. A missing key
    // reads as an empty array.
    storageDeviceList_->fromJson(serverObject.value(QLatin1String("storageDevices")).toArray());
    storageDeviceGroupList_->fromJson(serverObject.value(QLatin1String("storageGroups")).toArray(),
                                      *storageDeviceList_);
    for (const QJsonValue& element : serverObject.value(QLatin1String("rtmpEndpoints")).toArray()) {
        rtmpEndpoints_.append(RtmpEndpoint::fromJson(element.toObject(), this));
    }
    // The combined list is rebuilt in a fixed order: disks, then groups, then RTMP endpoints.
    recordingDevices_.clear();
    for (StorageDevice* device : storageDeviceList_->devices()) {
        recordingDevices_.append(device);
    }
    for (StorageDeviceGroup* group : storageDeviceGroupList_->groups()) {
        recordingDevices_.append(group);
    }
    for (RtmpEndpoint* endpoint : rtmpEndpoints_) {
        recordingDevices_.append(endpoint);
    }
}

void Server::recordingDevicesToJson(QJsonObject& serverObject) const {
    // Only these three keys are written; the other keys of the server object stay as they are.
    serverObject.insert(QLatin1String("storageDevices"), storageDeviceList_->toJson());
    serverObject.insert(QLatin1String("storageGroups"), storageDeviceGroupList_->toJson());
    serverObject.insert(QLatin1String("rtmpEndpoints"),
                        rtmpEndpointsToJson({rtmpEndpoints_.begin(), rtmpEndpoints_.end()}));
}

void Server::userAddStorageToSystem(vela::DiscoveredStorage storage) {
    // A disk whose device name is already in the system is ignored.
    if (storageDeviceList_->findByName(storage.device()) != nullptr) {
        return;
    }
    // Taken out of the discovered list first, so it is not offered a second time.
    discoveredDevices_->removeStorage(storage.device());
    addStorageDevice(storage);
}

void Server::userRemoveStorageFromSystem(vela::StorageDevice* storage) {
    if (storage == nullptr) {
        return;
    }
    // Leaves the combined list before the disk list, and only then tells listeners.
    recordingDevices_.remove(storage);
    storageDeviceList_->removeStorageDevice(storage);
    emit storageDeviceRemovedFromSystem(storage);
}

void Server::userAddStorageGroupToSystem() {
    const QString name =
        firstFreeName(QStringLiteral("StorageGroup"), QString(), [this](const QString& candidate) {
            return storageDeviceGroupList_->getByGroupName(candidate) != nullptr;
        });
    auto* group = new StorageDeviceGroup(context_, storageDeviceGroupList_, name);
    storageDeviceGroupList_->addGroup(group);
    recordingDevices_.append(group);
}

void Server::userRemoveStorageGroupFromSystem(vela::StorageDeviceGroup* group) {
    if (group == nullptr) {
        return;
    }
    recordingDevices_.remove(group);
    storageDeviceGroupList_->removeGroup(group);
    emit storageDeviceGroupRemovedFromSystem(group);
}

void Server::userAddRtmpEndpointToSystem() {
    const QString name =
        firstFreeName(QStringLiteral("RTMP Endpoint"), QStringLiteral(" "),
                      [this](const QString& candidate) { return findRtmpEndpoint(candidate) != nullptr; });
    // A new endpoint starts at the default URL under the first free name.
    auto* endpoint = new RtmpEndpoint(this, name, QString::fromLatin1(RtmpEndpoint::kDefaultUrl));
    rtmpEndpoints_.append(endpoint);
    recordingDevices_.append(endpoint);
}

void Server::userRemoveRtmpEndpointFromSystem(vela::RtmpEndpoint* rtmp) {
    if (rtmp == nullptr) {
        return;
    }
    recordingDevices_.remove(rtmp);
    rtmpEndpoints_.remove(rtmp);
    // The deletion waits for the event loop, so receivers of the signal below can still use the
    // pointer.
    rtmp->deleteLater();
    emit rtmpEndpointRemovedFromSystem(rtmp);
}

void Server::userDeleteAllCamerasTakes(vela::ITakeRecords* db) {
    // With no disks, nothing is sent, logged or marked.
    if (storageDeviceList_->devices().isEmpty()) {
        return;
    }
    // A down server deletes nothing: captures marked deleted now would hide takes that are still on its
    // disks.
    if (!status_->isConnected()) {
        log(LogLevel::Error, "Not connected, cannot delete the cameras takes; no capture is marked deleted");
        return;
    }
    // One request per disk; the list refuses (and logs) a disk whose folder is not one below its mount
    // point, so a disk's whole contents are never asked for.
    bool allSent = true;
    for (StorageDevice* device : storageDeviceList_->devices()) {
        // The call comes before the &&, so every disk is still tried after one has failed.
        allSent = storageDeviceList_->deleteAllCamerasTakes(device) && allSent;
    }
    if (!allSent) {
        log(LogLevel::Error, "Not every disk's takes could be deleted; no capture is marked deleted");
        return;
    }
    // Without a database, the requests are sent but no take is marked.
    if (db != nullptr) {
        db->markAllTakesAsDeleted();
    }
}

void Server::userFormatStorageDevice(vela::DiscoveredStorage storage) {
    // The check uses the discovered mount point; the request sends the discovered record's mount.
    if (storageDeviceList_->isRootDrive(storage.mountPoint())) {
        log(LogLevel::Error, "Cannot format root drive {}", storage.device());
        return;
    }
    log(LogLevel::Debug, "Requesting to format unformatted storage device {}", storage.device());
    emit startFormatStorageDeviceRequestSend(storage.record().mount);
}

void Server::startFormatStorageDeviceReplyRecv(tessel::Result result, tessel::StorageDeviceMount mountInfo) {
    const QString name = QString::fromStdString(tessel::readText(mountInfo.device));
    if (result.error == tessel::SUCCESS) {
        log(LogLevel::Info, "Formatting unformatted device {}", name);
        // The device counts as formatting until a progress reply reports an error or the end.
        formattingDevices_.insert(name, true);
        // The first progress poll follows after one interval. The mount is captured by value, and
        // the timer bound to this server drops the poll if the server is gone.
        QTimer::singleShot(StorageDeviceList::kFormatProgressPollMs, this,
                           [this, mountInfo] { emit getFormatStorageDeviceProgressRequestSend(mountInfo); });
        return;
    }
    log(LogLevel::Error, "{}", tessel::readText(result.message));
    QMessageBox& box = warningBox();
    // One shared box: further failures while it is shown change nothing.
    if (!box.isVisible()) {
        box.setText(QString::fromStdString(
            fmt::format("Problem formatting one or more unformatted storage devices on server {}:{}. Please, "
                        "check the log for more details!",
                        info_->ip(), info_->port())));
        box.show();
    }
}

void Server::getFormatStorageDeviceProgressReplyRecv(tessel::StorageDeviceFormatProgress formatProgress) {
    const tessel::StorageDeviceMount mountInfo = formatProgress.device;
    const QString name = QString::fromStdString(tessel::readText(mountInfo.device));
    // An error ends the polling of this device.
    if (formatProgress.result.error != tessel::SUCCESS) {
        formattingDevices_.remove(name);
        log(LogLevel::Error, "{}", tessel::readText(formatProgress.result.message));
        return;
    }
    if (formatProgress.inProgress) {
        // Each reply schedules at most one next poll, so every device has a single chain of polls.
        QTimer::singleShot(StorageDeviceList::kFormatProgressPollMs, this,
                           [this, mountInfo] { emit getFormatStorageDeviceProgressRequestSend(mountInfo); });
        return;
    }
    formattingDevices_.remove(name);
    log(LogLevel::Info, "Successfully formatted previously unformatted device {}", name);
}

} // namespace vela
