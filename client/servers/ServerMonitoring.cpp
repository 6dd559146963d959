// While a capture server is up, its session polls it about once a second: the machine's devices, brought
// into line with the devices the operator adopted, and the system status, which feeds the cameras, the
// adapters and the health model. A watchdog marks the session busy while one request runs long.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/CudaDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DeviceReconciliation.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "tessel/TextField.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vela {

// Does nothing unless the server is SystemUp. The two answers come back in
// systemDeviceDiscoveryReplyRecv and updateSystemStatusReplyRecv.
void Server::pollSystem() {
    if (status_->serverRunState() != ServerStatus::SystemUp) {
        return;
    }
    emit systemDeviceDiscoveryRequestSend();
    emit updateSystemStatusRequestSend();
}

void Server::systemDeviceDiscoveryReplyRecv(tessel::SystemDeviceInfo deviceInfo) {
    // A reply that arrives after the server left SystemUp is dropped unapplied.
    if (status_->serverRunState() != ServerStatus::SystemUp) {
        return;
    }
    // Adapters, disks and GPUs are reconciled first, then the drive-letter mask on non-Unix
    // servers. Camera discovery is requested last, so it follows an up-to-date device picture.
    reconcileNics(deviceInfo);
    reconcileStorage(deviceInfo);
    reconcileGpus(deviceInfo);
    if (!info_->isUnix()) {
        storageDeviceList_->setAvailableLetterDriveBitMask(deviceInfo.freeDriveLetters);
    }
    emit cameraDiscoveryRequestSend();
}

void Server::reconcileNics(const tessel::SystemDeviceInfo& deviceInfo) {
    std::vector<tessel::NicInfo> records(deviceInfo.nics.begin(), deviceInfo.nics.end());
    std::vector<QString> adoptedMacs;
    for (const Nic* nic : interfaces_) {
        adoptedMacs.push_back(nic->macAddress());
    }
    // The returned count splits the records: those before known match adopted adapters by MAC
    // text, and the rest are offered as discovered, unadopted adapters.
    const auto known =
        records.begin() + static_cast<std::ptrdiff_t>(partitionKnownDevices(records, adoptedMacs));
    for (Nic* nic : interfaces_) {
        // An adapter being reconfigured waits for the configuration reply, whatever this reply says.
        if (nic->state() == Nic::NicStateConfiguring) {
            continue;
        }
        const auto record = std::find_if(records.begin(), known, [nic](const tessel::NicInfo& candidate) {
            return QString::fromStdString(tessel::readText(candidate.mac)) == nic->macAddress();
        });
        if (record == known) {
            // An adopted adapter absent from the reply is marked not found rather than removed.
            nic->markNotFound();
        } else {
            nic->updateFromNicInfo(*record);
        }
    }
    discoveredDevices_->setNics(std::vector<tessel::NicInfo>(known, records.end()));
}

void Server::reconcileStorage(const tessel::SystemDeviceInfo& deviceInfo) {
    std::vector<StorageDeviceInfo> records(deviceInfo.storageDevices.begin(),
                                           deviceInfo.storageDevices.end());
    const auto pathOf = [](const StorageDeviceInfo& record) {
        return QString::fromStdString(tessel::readText(record.mount.device));
    };
    // Disks are matched by device path text against the adopted devices' names. Matched records
    // come first, and the unmatched rest becomes the discovered storage.
    const auto known =
        records.begin() + static_cast<std::ptrdiff_t>(partitionKnown(records, [&](const auto& record) {
            return storageDeviceList_->findByName(pathOf(record)) != nullptr;
        }));
    for (StorageDevice* device : storageDeviceList_->devices()) {
        const auto record = std::find_if(records.begin(), known, [&](const StorageDeviceInfo& candidate) {
            return pathOf(candidate) == device->deviceName();
        });
        if (record == known) {
            // An adopted disk absent from the reply stays in the list with the NotFound mount
            // state.
            device->setMountState(IStorageDevice::MountStateNotFound);
        } else {
            device->update(*record);
        }
    }
    std::vector<DiscoveredStorage> discovered;
    collectDiscoveredStorage(std::vector<StorageDeviceInfo>(known, records.end()), formattingDevices_,
                             discovered);
    discoveredDevices_->setStorage(std::move(discovered));
}

void Server::reconcileGpus(const tessel::SystemDeviceInfo& deviceInfo) {
    std::vector<GpuDeviceInfo> records(deviceInfo.gpus.begin(), deviceInfo.gpus.end());
    const auto uuidOf = [](const GpuDeviceInfo& record) {
        // The uuid is the whole fixed-size array taken as raw bytes, the form hasCudaDevice and
        // device->uuid() compare.
        return QByteArray(reinterpret_cast<const char*>(record.uuid), sizeof record.uuid);
    };
    const auto known =
        records.begin() + static_cast<std::ptrdiff_t>(partitionKnown(
                              records, [&](const auto& record) { return hasCudaDevice(uuidOf(record)); }));
    // An adopted GPU the reply does not name keeps its last values.
    for (CudaDevice* device : cudaDevices_) {
        const auto record = std::find_if(records.begin(), known, [&](const GpuDeviceInfo& candidate) {
            return uuidOf(candidate) == device->uuid();
        });
        if (record != known) {
            device->updateFromDiscovery(*record);
        }
    }
    discoveredDevices_->setCudaDevices(std::vector<GpuDeviceInfo>(known, records.end()));
}

void Server::updateSystemStatusReplyRecv(bool success, tessel::SystemStatus systemStatus) {
    if (success) {
        applySystemStatus(systemStatus);
    } else {
        log(LogLevel::Warning, "Problem querying system status");
    }
    // One poll at a time: the next starts a pause after this answer, and only while the server is up.
    if (status_->serverRunState() == ServerStatus::SystemUp) {
        // The timer is restarted after a failed poll too; once the server is down, polling stops
        // until something starts the timer again.
        statusTimer_->start();
    }
}

void Server::applySystemStatus(const tessel::SystemStatus& systemStatus) {
    // The thumbnail total sums every entry, including cameras this server does not hold.
    int thumbnailKbps = 0;
    for (const tessel::THUMBNAIL_CAMERA_STATUS& entry : systemStatus.cameras) {
        thumbnailKbps += entry.previewKbps;
        // Entries of cameras the server does not hold count in the thumbnail bandwidth only.
        if (Camera* camera = findCamera(static_cast<tessel::serial_id_t>(entry.cameraId))) {
            camera->status()->update(entry);
        }
    }
    for (Nic* nic : interfaces_) {
        // Each adapter's stream bandwidth sums the entries of the held cameras on that adapter; an
        // adapter with none gets 0. Every adapter scans all entries, and each entry costs a
        // findCamera scan.
        int streamKbps = 0;
        for (const tessel::THUMBNAIL_CAMERA_STATUS& entry : systemStatus.cameras) {
            const Camera* camera = findCamera(static_cast<tessel::serial_id_t>(entry.cameraId));
            if (camera != nullptr && nic->containsCamera(camera)) {
                streamKbps += entry.streamKbps;
            }
        }
        nic->setBandwidthKbps(streamKbps);
    }
    status_->checkPtpOffsets();
    status_->updateTemperatureStatus();
    status_->setThumbnailBandwidthKbps(thumbnailKbps);
    status_->setCpuUsage(systemStatus.cpuUsage);
    status_->setMemory(systemStatus.memoryAvailable, systemStatus.memoryTotal);
}

void Server::requestStarted() {
    // QTimer::start restarts a running timer, so a second request restarts the countdown, and the
    // first requestEnded stops it for both.
    longRequestTimer_->start();
}

void Server::requestEnded() {
    longRequestTimer_->stop();
    // The change signal is sent only when the flag actually flips back.
    if (hasLongRequest_) {
        hasLongRequest_ = false;
        emit hasLongRequestChanged();
    }
}

void Server::longRequestTimeout() {
    // Each timeout emits again, even when the flag is already set.
    hasLongRequest_ = true;
    emit hasLongRequestChanged();
}

} // namespace vela
