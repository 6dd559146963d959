#pragma once
// File-system helpers that never throw: an error is logged as "Error: {}" and becomes false or nothing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {
struct StorageDeviceMount;
}

namespace fs_helpers {

bool isDirectory(const std::filesystem::path& path);
bool pathExists(const std::filesystem::path& path);
// One level; a new directory gets 0755. Returns whether it was created.
bool createDirectory(const std::filesystem::path& path);
// Every missing level; when anything was created the given directory gets 0755. Returns whether it was
// created.
bool createDirectories(const std::filesystem::path& path);
bool ensureDirectory(const std::filesystem::path& path);
bool ensureDirectories(const std::filesystem::path& path);
// Overwrites an existing destination.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes everything inside the directory and keeps the directory. Links inside are removed, never followed;
// a folder below on another file system (a mount) is left whole and logged, and makes the result false.
bool emptyDirectory(const std::filesystem::path& path);
// Drive letters do not exist here: no letter is free.
uint32_t freeDriveLetters();
// No temperature query for storage devices on this platform: -1 (not known).
int32_t storageDeviceTemperature(const std::string& deviceName);

// One mount per volume whose file-system name equals an accepted name exactly, in mount order; a volume
// mounted at several places (bind mounts) is listed at its first. A tmpfs is a volume only when the RAM-disk
// tool mounted it: the system's own (/run, /dev/shm) hold no recordings.
void listStorageDevices(const std::vector<std::string>& acceptedFileSystems,
                        std::vector<tessel::StorageDeviceMount>& out);
// Every mount point of the machine, whatever its file system; empty when the mount table cannot be read.
std::vector<std::filesystem::path> listMountPoints();
// Source the RAM-disk tool gives its tmpfs mounts, by which the listing tells them from the system's.
inline constexpr std::string_view kRamDiskSource = "imdisk";

// A file name an outside peer may choose: one plain path component, nothing that walks the tree.
bool isPlainFileName(std::string_view name);

} // namespace fs_helpers
