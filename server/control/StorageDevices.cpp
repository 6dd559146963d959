/*
 * Creates RAM disks by running the outside tool with a checked mount point, and lists the volumes
 * of the accepted file systems with their free and total MiB and their temperature. The list is
 * built fresh on each call. Usage comes from one space query per mounted volume, so an unmounted
 * or unreadable volume shows 0 of 0.
 */
#include "control/StorageDevices.h"

#include "filesystem/FileSystemHelpers.h"
#include "host/HostInfo.h"
#include "tessel/GeneralUtility.h"

#include <filesystem>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace {

constexpr const char* kRamDiskFileSystem = "tmpfs";
constexpr const char* kRamDiskTool = "imdisk";

} // namespace

std::string defaultRamDiskFileSystem() {
    return kRamDiskFileSystem;
}

// Built once on the first call and kept for the life of the process.
const std::vector<std::string>& acceptedStorageFileSystems() {
    static const std::vector<std::string> names = {"NTFS", "FAT",   "FAT32", "exFAT", "ext4",
                                                   "xfs",  "btrfs", "f2fs",  "tmpfs"};
    return names;
}

bool isSafeRamDiskMountPoint(std::string_view mountPoint) {
    // A length under two rules out the empty text and "/" alone, and the first character makes the
    // path absolute.
    if (mountPoint.size() < 2 || mountPoint.front() != '/') {
        return false;
    }
    for (const char c : mountPoint) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-';
        if (!safe) {
            return false;
        }
    }
    // The check runs per path step, so "/a/../b" is refused while "/a..b" passes, because its step
    // is "a..b" and not "..".
    for (const auto& step : std::filesystem::path(mountPoint)) {
        if (step == "..") {
            return false;
        }
    }
    return true;
}

std::optional<tessel::StorageDeviceMount> createRamDiskDevice(const tessel::CreateRamDiskRequest& request) {
    const std::string mountPoint = tessel::readText(request.mountPoint);
    if (!isSafeRamDiskMountPoint(mountPoint)) {
        spdlog::error(
            "Refusing ram disk mount point \"{}\": it must be an absolute path of letters, digits and "
            "\"/._-\"",
            mountPoint);
        return std::nullopt;
    }
    const std::string fileSystem = kRamDiskFileSystem;
    // These switches go as a single argument, so they stay together after "-p".
    const std::string formatOptions = fmt::format("/fs:{} /q /y", fileSystem);
    // One word per argument: nothing the client sent is ever split or interpreted by a shell.
    const std::vector<std::string> command = {
        kRamDiskTool, "-a", "-s", fmt::format("{}M", request.sizeMB), "-m", mountPoint, "-p", formatOptions};
    // The size goes as "{sizeMB}M", so 512 becomes "512M". When the tool exits with anything but
    // 0, or cannot be started, nothing is returned.
    if (!GeneralUtility::RunCommand(command)) {
        return std::nullopt;
    }
    // The record is built from the request, not read back from the tool. The device name is the
    // client's, and the disk counts as mounted and formatted once the tool has exited with 0.
    tessel::StorageDeviceMount device;
    GeneralUtility::CopyStringToCharArray(request.name, device.device);
    GeneralUtility::CopyStringToCharArray(fileSystem, device.fsType);
    GeneralUtility::CopyStringToCharArray(mountPoint, device.mountPoint);
    device.isMounted = true;
    device.isFormatted = true;
    return device;
}

std::vector<StorageDeviceInfo> getStorageDeviceInfoList() {
    std::vector<tessel::StorageDeviceMount> volumes;
    fs_helpers::listStorageDevices(acceptedStorageFileSystems(), volumes);
    std::vector<StorageDeviceInfo> list;
    list.reserve(volumes.size());
    for (const auto& volume : volumes) {
        StorageDeviceInfo info;
        info.mount = volume;
        // An unmounted volume gets {0, 0} without any query.
        const auto [available, total] = getStorageDeviceUsage(volume);
        info.usage.freeSpace = available;
        info.usage.totalSpace = total;
        info.temp = fs_helpers::storageDeviceTemperature(tessel::readText(volume.device));
        spdlog::trace("storage device: {}, mounted at: {}, fsType: {}, free space: {}/{} MB",
                      tessel::readText(volume.device), tessel::readText(volume.mountPoint),
                      tessel::readText(volume.fsType), available, total);
        list.push_back(info);
    }
    return list;
}

std::pair<uint64_t, uint64_t> getStorageDeviceUsage(const tessel::StorageDeviceMount& device) {
    if (!device.isMounted) {
        return {0, 0};
    }
    const std::filesystem::path mountPoint = tessel::readText(device.mountPoint);
    std::error_code error;
    const auto space = std::filesystem::space(mountPoint, error);
    if (error) {
        spdlog::error("Problem updating space info for {}, {}", mountPoint.string(), error.message());
        return {0, 0};
    }
    // Shifting by 20 turns bytes into whole MiB, rounding down: 5368709120 bytes give 5120.
    return {space.available >> 20, space.capacity >> 20};
}
