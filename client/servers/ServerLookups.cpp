// The server object's lookups over its lists and its membership operations.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Ipv4Subnets.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"

#include "tessel/TextField.h"

#include <QDir>

#include <algorithm>

namespace vela {

// Builds a separate vector of the held pointers in list order, so later additions to or removals
// from cameras_ do not change a list already returned.
std::vector<Camera*> Server::cameraList() const {
    return {cameras_.begin(), cameras_.end()};
}

// Linear scan in list order: the first camera with the serial wins, and null comes back when none
// matches or the list is empty.
Camera* Server::findCamera(tessel::serial_id_t serialId) const {
    for (Camera* camera : cameras_) {
        if (camera->serialId() == serialId) {
            return camera;
        }
    }
    return nullptr;
}

// Keeps the input order and drops null entries and cameras whose serial this server does not hold.
// The test goes through hasCamera by serial, not by pointer, so the result is the input cut down
// to this server's share, as the synchronised stop needs.
std::vector<Camera*> Server::camerasOnServer(const std::vector<Camera*>& cameras) const {
    std::vector<Camera*> onServer;
    std::copy_if(cameras.begin(), cameras.end(), std::back_inserter(onServer),
                 [this](const Camera* camera) { return camera != nullptr && hasCamera(camera->serialId()); });
    return onServer;
}

// False on an empty list; setNicConfig refuses to reconfigure adapters while this is true.
bool Server::hasUpdatingCameras() const {
    return std::any_of(cameras_.begin(), cameras_.end(),
                       [](const Camera* camera) { return camera->status()->isUpdating(); });
}

// An empty alias never clashes. A camera whose name equals currentDisplayName is skipped, so
// keeping a camera's own name is no clash. Example: names "A" and "B", alias "B" with current "A"
// gives true; alias "A" with current "A" gives false.
bool Server::isCameraAliasExist(QString cameraAlias, QString currentDisplayName) {
    if (cameraAlias.isEmpty()) {
        return false;
    }
    return std::any_of(cameras_.begin(), cameras_.end(), [&](const Camera* camera) {
        const QString name = camera->info()->displayName();
        return name != currentDisplayName && name == cameraAlias;
    });
}

// The uuid bytes are compared exactly, whole array against whole array, as reconcileGpus builds
// them.
bool Server::hasCudaDevice(const QByteArray& uuid) const {
    return std::any_of(cudaDevices_.begin(), cudaDevices_.end(),
                       [&uuid](const CudaDevice* device) { return device->uuid() == uuid; });
}

// A camera counts when its target is the device itself or a storage device group holding it;
// targets of any other recording type, and cameras with no target, are not counted. The
// static_cast relies on getRecordingDeviceType reporting the group type only for
// StorageDeviceGroup objects.
std::vector<Camera*> Server::camerasUsingStorageDevice(const StorageDevice* device) const {
    std::vector<Camera*> using_;
    for (Camera* camera : cameras_) {
        const IStorageDevice* target = camera->storageDevice();
        if (target == nullptr) {
            continue;
        }
        const auto type = target->getRecordingDeviceType();
        if ((type == IRecordingDevice::StorageDevice && target == device) ||
            (type == IRecordingDevice::StorageDeviceGroup &&
             static_cast<const StorageDeviceGroup*>(target)->containsStorageDevice(device))) {
            using_.push_back(camera);
        }
    }
    return using_;
}

int Server::getNumCamerasUsingStorageDevice(vela::StorageDevice* storage) {
    return static_cast<int>(camerasUsingStorageDevice(storage).size());
}

bool Server::isStorageDeviceInGroup(vela::StorageDevice* storage) {
    return getGroupContainingStorageDevice(storage) != nullptr;
}

// First group in the list order of storageDeviceGroupList_ that holds the device; null when none
// does.
StorageDeviceGroup* Server::getGroupContainingStorageDevice(vela::StorageDevice* storage) {
    for (StorageDeviceGroup* group : storageDeviceGroupList_->groups()) {
        if (group->containsStorageDevice(storage)) {
            return group;
        }
    }
    return nullptr;
}

bool Server::isRtmpNameExist(QString name) {
    return findRtmpEndpoint(name) != nullptr;
}

// Exact, case-sensitive name match; the first adapter in list order wins.
Nic* Server::findNic(const QString& name) const {
    for (Nic* nic : interfaces_) {
        if (nic->name() == name) {
            return nic;
        }
    }
    return nullptr;
}

RtmpEndpoint* Server::findRtmpEndpoint(const QString& name) const {
    for (RtmpEndpoint* endpoint : rtmpEndpoints_) {
        if (endpoint->deviceName() == name) {
            return endpoint;
        }
    }
    return nullptr;
}

// A null address counts as taken, so isCameraAddressAvailable never offers an unset address. The
// server's own address is compared with IPv4-mapped IPv6 folded to IPv4, the adapters' addresses
// with plain equality.
bool Server::isOwnOrAdapterAddress(const QHostAddress& address) const {
    if (address.isNull() || address.isEqual(info_->hostAddress(), QHostAddress::ConvertV4MappedToIPv4)) {
        return true;
    }
    return std::any_of(interfaces_.begin(), interfaces_.end(),
                       [&address](const Nic* nic) { return nic->current().ip() == address; });
}

bool Server::isCameraAddressAvailable(const Camera* camera, const QHostAddress& address) const {
    if (isOwnOrAdapterAddress(address)) {
        return false;
    }
    // The camera itself is left out, so its current address still counts as free for it.
    return std::none_of(cameras_.begin(), cameras_.end(), [&](const Camera* other) {
        return other != camera && other->info()->hasAddress(address);
    });
}

QHostAddress Server::findFreeCameraAddress(const Camera* camera, const QNetworkAddressEntry& entry) const {
    if (!hasValidNetmask(entry)) {
        return {};
    }
    const uint32_t network = networkAddress(entry).toIPv4Address();
    const uint32_t broadcast = broadcastAddress(entry).toIPv4Address();
    // On a /31 or /32 there is no host address between the two.
    for (uint64_t candidate = uint64_t{network} + 1; candidate < broadcast; ++candidate) {
        const QHostAddress address(static_cast<quint32>(candidate));
        if (isCameraAddressAvailable(camera, address)) {
            return address;
        }
    }
    return {};
}

// One flat index over all GPUs' task lists, in device order and then task order. Example: two
// tasks on the first GPU and one on the second give that last task index 2. This is the numbering
// addCamera matches against cudaTaskIds; -1 means the task is on no device.
int Server::cudaTaskIndex(const CudaProcessingTask* task) const {
    int index = 0;
    for (const CudaDevice* device : cudaDevices_) {
        for (const CudaProcessingTask* held : device->taskList()) {
            if (held == task) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

void Server::addCamera(Camera* camera) {
    if (camera == nullptr) {
        return;
    }
    // A stored name that no recording device has binds nothing; an RTMP endpoint of that name is no
    // storage and clears the target.
    const QString storageName = camera->info()->storageDeviceName();
    // The loop does not stop at a match, so when several recording devices share the name, the
    // last one in the list is bound.
    if (!storageName.isEmpty()) {
        for (IRecordingDevice* device : recordingDevices_) {
            if (device->deviceName() == storageName) {
                camera->assignStorageDevice(qobject_cast<IStorageDevice*>(device));
            }
        }
    }
    const QStringList taskIds = camera->info()->cudaTaskIds();
    int index = 0;
    for (const CudaDevice* device : cudaDevices_) {
        for (CudaProcessingTask* task : device->taskList()) {
            // The id text must equal the decimal index exactly: "02" does not select task 2.
            if (taskIds.contains(QString::number(index))) {
                camera->addCudaProcessingTask(task);
            }
            ++index;
        }
    }
    // The storage and task bindings are made before the camera joins the list.
    cameras_.append(camera);
    // A camera deleted by any path leaves the list, so no lookup or close reaches a deleted camera.
    connect(camera, &QObject::destroyed, this, [this, camera] { cameras_.remove(camera); });
}

void Server::addDiscoveredCamera(const tessel::CameraDiscoveryInfo& discovery) {
    // The camera is parented to this server. Address and MAC come from the discovery record before
    // addCamera binds storage and tasks.
    auto* camera = new Camera(context_, discovery.camera.serial, this);
    camera->info()->updateDiscoveredAddress(discovery);
    camera->info()->setMacAddress(QString::fromStdString(tessel::readText(discovery.macAddress)));
    addCamera(camera);
    // A discovery naming no adopted adapter leaves the camera on no adapter.
    if (Nic* nic = findNic(QString::fromStdString(tessel::readText(discovery.nicName)))) {
        nic->addCamera(camera);
    }
    emit camerasAddedToTheSystem({camera});
}

void Server::addCudaDevice(CudaDevice* device) {
    if (device == nullptr) {
        return;
    }
    cudaDevices_.append(device);
    connect(device, &CudaDevice::taskRemoved, this, &Server::cudaProcessingTaskRemovedFromSystem);
    connect(device, &CudaDevice::gpuDirectEnabledChanged, this,
            &Server::reopenRequiredForCamerasConnectedToGpu);
}

void Server::addNic(Nic* nic) {
    // Null and already-listed adapters are ignored, so repeated adoption adds an adapter only
    // once.
    if (nic != nullptr && !interfaces_.contains(nic)) {
        interfaces_.append(nic);
    }
}

void Server::addStorageDevice(const DiscoveredStorage& storage) {
    static const QString kDataFolder = QStringLiteral("LumoraProData");
    // On the system disk the recordings go under the home folder rather than into the root.
    const QString imageDir = QDir::cleanPath(storage.mountPoint()) == QDir::cleanPath(info_->rootDir())
                                 ? QDir::cleanPath(info_->homeDirectory() + QLatin1Char('/') + kDataFolder)
                                 : kDataFolder;
    auto* device = new StorageDevice(context_, storageDeviceList_, storage.device(), storage.mountPoint(),
                                     storage.fsType(), imageDir);
    device->setMountState(storage.record().mount.isMounted ? IStorageDevice::MountStateMounted
                                                           : IStorageDevice::MountStateUnMounted);
    storageDeviceList_->addStorageDevice(device);
    // The device goes into both lists: recordingDevices_ is what addCamera searches when it binds
    // a camera's stored storage name.
    recordingDevices_.append(device);
}

} // namespace vela
