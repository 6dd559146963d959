// The System Status thread of the capture controller: once a second it samples the host load, every fifth
// pass it discovers the GigE Vision devices, and it rebuilds the system-device snapshot. Requests only copy
// what it stored, so they never wait for hardware.

#include "control/CaptureController.h"
#include "control/StorageDevices.h"
#include "filesystem/FileSystemHelpers.h"
#include "host/HostInfo.h"
#include "media/CudaDriver.h"
#include "platform/os/Maker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>

namespace {

// Room for discovered devices; a larger count reported by the SDK is cut to this.
constexpr uint32_t kMaxDiscoveredDevices = 64;
constexpr uint32_t kDiscoveryTimeoutMs = 50;
// A pass slower than this is logged as a warning instead of at debug level.
constexpr double kSlowPassMs = 500.0;

// Adapters with any other vendor id are dropped from the snapshot; the maker's own id is one of
// the four kept.
bool isListedAdapterKind(int32_t vendorId) {
    return vendorId == 5555 || vendorId == 5313 || vendorId == 5348 ||
           vendorId == static_cast<int32_t>(platform::os::kMakerPciVendorId);
}

} // namespace

void CCaptureController::systemStatusLoop(std::stop_token stop) {
    try {
        spdlog::info("System Status thread started");
        // Seeds the previous counters, so the first pass measures from the thread's start rather
        // than from zero.
        GeneralUtility::GetCpuTimes(previousCpuTotal_, previousCpuIdle_);
        // Starts at 255 so that the first increment wraps to 0 and discovers at once. After that,
        // discovery runs whenever the counter reaches 5, on passes 1, 6, 11 and so on.
        uint8_t pass = 255;
        std::mutex sleepMutex;
        std::condition_variable_any wakeUp;
        while (!stop.stop_requested()) {
            spdlog::stopwatch watch;

            uint64_t total = 0, idle = 0;
            GeneralUtility::GetCpuTimes(total, idle);
            const uint64_t dTotal = total - previousCpuTotal_;
            const uint64_t dIdle = idle - previousCpuIdle_;
            // Load is the non-idle share of the interval: 1000 total and 250 idle ticks give a
            // ratio of 0.25 and a load of 75.
            const float ratio = dTotal == 0 ? 0.0f : static_cast<float>(dIdle) / static_cast<float>(dTotal);
            previousCpuTotal_ = total;
            previousCpuIdle_ = idle;
            const auto [available, physical] = GeneralUtility::GetMemoryUsage();
            {
                // Each result sits under its own lock, so a reader copies it without waiting for
                // the rest of the pass.
                std::unique_lock lock(hostLoadLock_);
                hostLoad_ = {static_cast<int32_t>((1.0f - ratio) * 100.0f), available, physical};
            }

            pass = static_cast<uint8_t>(pass + 1);
            if (pass == 0 || pass == 5) {
                pass = 0;
                discoverDevices();
            }

            // The snapshot is built outside the lock and only swapped in under it. The old one is
            // freed when this pointer leaves scope, after the lock has been released.
            auto snapshot = std::make_unique<tessel::SystemDeviceInfo>(buildSystemDeviceInfo());
            {
                std::unique_lock lock(systemDevicesLock_);
                systemDevices_.swap(snapshot);
            }

            const double elapsedMs = std::chrono::duration<double, std::milli>(watch.elapsed()).count();
            if (elapsedMs > kSlowPassMs) {
                spdlog::warn("Slow system status update. Took {}", watch);
            } else {
                spdlog::debug("System status update. Took {}", watch);
            }
            // The wait ends early when the controller stops, so a disconnect never waits out the second.
            std::unique_lock sleepLock(sleepMutex);
            // The predicate never holds, so only the passing second or a stop request ends the
            // wait.
            wakeUp.wait_for(sleepLock, stop, std::chrono::seconds(1), [] { return false; });
        }
        spdlog::info("System Status thread finished");
    } catch (const std::exception& e) {
        // An exception ends the thread for good, and the stored load and snapshots keep their last
        // values.
        spdlog::error("System Status thread stopped by an error: {}", e.what());
    }
}

void CCaptureController::discoverDevices() {
    // The buffer is sized and zeroed before the call. On a nonzero return the list becomes empty,
    // so a failed discovery also clears the devices seen before.
    std::vector<GigEVisionDeviceInfo> devices(kMaxDiscoveredDevices);
    std::fill(devices.begin(), devices.end(), GigEVisionDeviceInfo{});
    uint32_t count = kMaxDiscoveredDevices;
    uint32_t numDevices = 0;
    ListDevicesSettings settings{};
    settings.TimeoutMs = kDiscoveryTimeoutMs;
    settings.IncludeOtherSubnets = 1;
    if (ZYT_ListDevices(devices.data(), &count, &numDevices, &settings) != 0) {
        devices.clear();
    } else {
        // Clamped in case the SDK reports more devices than the buffer holds.
        devices.resize(std::min(count, kMaxDiscoveredDevices));
        for (const auto& device : devices) {
            spdlog::trace("Discovered device [serialId:{}] [ip:{}]", tessel::readText(device.SerialNumber),
                          tessel::readText(device.IpAddress));
        }
    }
    std::unique_lock lock(discoveredDevicesLock_);
    discoveredDevices_ = std::move(devices);
}

tessel::SystemDeviceInfo CCaptureController::buildSystemDeviceInfo() {
    auto adapters = GeneralUtility::GetNetworkAdapters();
    // Ports of the maker's cards are added only when their driver library has loaded.
    if (nicDriver_->isInitialized()) {
        for (const auto& device : nicDriver_->listNics()) {
            const auto ports = device.toNicInfoList();
            adapters.insert(adapters.end(), ports.begin(), ports.end());
        }
    }
    std::erase_if(adapters, [](const tessel::NicInfo& nic) { return !isListedAdapterKind(nic.vendorId); });
    for (const auto& nic : adapters) {
        spdlog::trace("nic name: {}, mac: {}, ip: {}/{}, mtu: {}, is up?: {}", tessel::readText(nic.name),
                      tessel::readText(nic.mac), tessel::readText(nic.ip), tessel::readText(nic.netmask),
                      nic.mtu, nic.isUp);
    }

    std::vector<GpuDeviceInfo> gpus;
    // Without the CUDA driver, the GPU list stays empty and nothing is logged.
    if (isCudaDriverLoaded() && !listCudaDevices(gpus)) {
        spdlog::error("Failed detecting GPU devices");
    }

    tessel::SystemDeviceInfo info;
    info.nics.assign(adapters);
    auto storage = getStorageDeviceInfoList();
    // The wire record has a fixed capacity, so volumes past it are dropped in mount order.
    if (storage.size() > info.storageDevices.capacity()) {
        storage.resize(info.storageDevices.capacity());
    }
    info.storageDevices.assign(storage);
    info.gpus.assign(gpus);
    info.freeDriveLetters = fs_helpers::freeDriveLetters();
    return info;
}
