#pragma once
// Adopting what a connected server reports, as the device views do: the adapter by its name, then a camera
// behind it, each added to the server once the server's discovery lists it; the disk of its system folder; or
// the emulated GPU.

#include "devices/CudaDevice.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"

#include <QDir>

#include <QtTest>

#include <initializer_list>

namespace vela::test {

// How long a report may take: the server discovers devices every 5 s and the client asks after each status
// poll, so on a loaded machine a camera may miss the first rounds.
inline constexpr int kReportWaitMs = 30000;

// The adapter named `adapter`, added when the server does not hold it yet, then the camera; null when the
// server did not report them within kReportWaitMs.
inline Camera* adoptCamera(Server* server, const QString& adapter, tessel::serial_id_t serial) {
    if (server->findNic(adapter) == nullptr) {
        DiscoveredNic found;
        const bool seen = QTest::qWaitFor(
            [&] {
                for (const DiscoveredNic& nic : server->discoveredDevices()->nics()) {
                    if (nic.name() == adapter) {
                        found = nic;
                        return true;
                    }
                }
                return false;
            },
            kReportWaitMs);
        if (!seen) {
            return nullptr;
        }
        auto* nic = new Nic(server->context(), found.mac(), server);
        nic->updateFromNicInfo(found.record());
        server->addNic(nic);
    }
    const bool seen = QTest::qWaitFor(
        [&] {
            for (const DiscoveredCamera& camera : server->discoveredDevices()->cameras()) {
                if (camera.serial() == serial) {
                    server->addDiscoveredCamera(camera.record());
                    return true;
                }
            }
            return false;
        },
        kReportWaitMs);
    return seen ? server->findCamera(serial) : nullptr;
}

// Every camera of `serials` behind the adapter; false when one was not reported within kReportWaitMs.
inline bool adoptCameras(Server* server, const QString& adapter,
                         std::initializer_list<tessel::serial_id_t> serials) {
    for (const tessel::serial_id_t serial : serials) {
        if (adoptCamera(server, adapter, serial) == nullptr) {
            return false;
        }
    }
    return true;
}

// The disk whose mount point is the server's root folder, as the server lists it, adopted: recordings on the
// system disk go below the server's home folder. Adopted from the listing, it stays mounted across the
// server's polls. Null when the server did not list it within kReportWaitMs.
inline StorageDevice* adoptSystemDisk(Server* server) {
    DiscoveredStorage systemDisk;
    const bool listed = QTest::qWaitFor(
        [&] {
            if (server->info()->rootDir().isEmpty()) {
                return false;
            }
            for (const DiscoveredStorage& storage : server->discoveredDevices()->storage()) {
                if (QDir::cleanPath(storage.mountPoint()) == QDir::cleanPath(server->info()->rootDir())) {
                    systemDisk = storage;
                    return true;
                }
            }
            return false;
        },
        kReportWaitMs);
    if (!listed) {
        return nullptr;
    }
    server->userAddStorageToSystem(systemDisk);
    return server->storageDeviceList()->findByName(systemDisk.device());
}

// The first GPU the server reports (a server started with LUMORA_GPU_EMULATION reports one), adopted without
// tasks, as the operator adopts it from the discovered devices. Owned by the server; null when the server
// reported none within `timeoutMs`.
inline CudaDevice* adoptGpu(Server* server, int timeoutMs = kReportWaitMs) {
    if (!QTest::qWaitFor([server] { return !server->discoveredDevices()->cudaDevices().isEmpty(); },
                         timeoutMs)) {
        return nullptr;
    }
    const DiscoveredCudaDevice found = server->discoveredDevices()->cudaDevices().first();
    auto* gpu = new CudaDevice(server->context(), found.uuid(), server);
    gpu->updateFromDiscovery(found.record());
    server->addCudaDevice(gpu);
    return gpu;
}

} // namespace vela::test
