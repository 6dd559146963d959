// The operator's adapter and GPU actions on a server: adopting what discovery reported, and removing them.
// Disks, storage groups and RTMP endpoints are in ServerStorage.cpp.

#include "servers/Server.h"

#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"

#include <algorithm>

namespace vela {

void Server::userAddNicToSystem(vela::DiscoveredNic nic) {
    const QString mac = nic.mac();
    if (std::any_of(interfaces_.begin(), interfaces_.end(),
                    [&mac](const Nic* held) { return held->macAddress() == mac; })) {
        return;
    }
    discoveredDevices_->removeNic(mac);
    auto* adopted = new Nic(context_, mac, this);
    adopted->updateFromNicInfo(nic.record());
    addNic(adopted);
}

void Server::userRemoveNicFromSystem(vela::Nic* nic) {
    if (nic == nullptr || !interfaces_.contains(nic)) {
        return;
    }
    nic->closeAllCameras();
    nic->removeAllCameras();
    interfaces_.remove(nic);
    nic->deleteLater();
}

void Server::userAddCudaDeviceToSystem(vela::DiscoveredCudaDevice dev) {
    if (hasCudaDevice(dev.uuid())) {
        return;
    }
    discoveredDevices_->removeCudaDevice(dev.uuidText());
    auto* device = new CudaDevice(context_, dev.uuid(), this);
    device->updateFromDiscovery(dev.record());
    addCudaDevice(device);
    // A new GPU starts with one encoder, so cameras can record video on it at once.
    device->addTask(CudaProcessingTask::Nvenc);
}

void Server::userRemoveCudaDeviceFromSystem(vela::CudaDevice* device) {
    if (device == nullptr || !cudaDevices_.contains(device)) {
        return;
    }
    cudaDevices_.remove(device);
    device->deleteLater();
    emit cudaDeviceRemovedFromSystem();
}

} // namespace vela
