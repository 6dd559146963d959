#pragma once
// The machine's storage for recordings: RAM disks made by the outside tool "imdisk", the volumes that can
// hold recordings with their usage, and the record of a format job (formatting itself is not offered, so no
// job is ever made). Free functions without state; the records are the wire records.

#include "tessel/Records.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// File system of every RAM disk on this platform.
std::string defaultRamDiskFileSystem();

// The file systems whose volumes are listed: the capture machine's own and this platform's.
const std::vector<std::string>& acceptedStorageFileSystems();

// A mount point that may be handed to the tool: an absolute path of letters, digits and "/._-", without a
// ".." step. Anything else could be read by the tool as an option or a second path.
bool isSafeRamDiskMountPoint(std::string_view mountPoint);

// Runs the tool (found through PATH) and waits for it without a time limit; its record when it exited with 0,
// nothing otherwise (the command runner has logged why). Blocks the calling thread.
std::optional<tessel::StorageDeviceMount> createRamDiskDevice(const tessel::CreateRamDiskRequest& request);

// The listed volumes with usage and temperature, in mount order. Unbounded; the snapshot keeps what fits.
std::vector<StorageDeviceInfo> getStorageDeviceInfoList();

// {available MiB, total MiB}; available is what the server's user may write. {0, 0} for an unmounted device
// (nothing is asked) or when the space query fails (logged).
std::pair<uint64_t, uint64_t> getStorageDeviceUsage(const tessel::StorageDeviceMount& device);

// One device being formatted. Nothing creates one on this platform; the progress request only looks for them.
class StorageDeviceFormatter {
public:
    explicit StorageDeviceFormatter(std::string devicePath) : devicePath_(std::move(devicePath)) {}

    bool getProgress() const { return inProgress_.load(); }
    tessel::Result getStatus() const {
        std::lock_guard lock(statusLock_);
        return status_;
    }
    std::string getDevicePath() const { return devicePath_; }

private:
    std::string devicePath_;
    std::atomic<bool> inProgress_{false};
    mutable std::mutex statusLock_;
    tessel::Result status_;
    std::jthread worker_; // declared last: stopped and joined before the rest goes
};
