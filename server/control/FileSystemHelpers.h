#pragma once
// File-system helpers that never throw: an error is logged as "Error: {}" and becomes false or nothing.

#include <cstdint>
#include <filesystem>
#include <string>

namespace fs_helpers {

bool isDirectory(const std::filesystem::path& path);
bool pathExists(const std::filesystem::path& path);
// One level; a new directory gets 0755. Returns whether it was created.
bool createDirectory(const std::filesystem::path& path);
// Every missing level; when anything was created the given directory gets 0755. Returns whether it was created.
bool createDirectories(const std::filesystem::path& path);
bool ensureDirectory(const std::filesystem::path& path);
bool ensureDirectories(const std::filesystem::path& path);
// Overwrites an existing destination.
bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes everything inside the directory and keeps the directory.
bool emptyDirectory(const std::filesystem::path& path);
// Drive letters do not exist here: no letter is free.
uint32_t freeDriveLetters();
// No temperature query for storage devices on this platform: -1 (not known).
int32_t storageDeviceTemperature(const std::string& deviceName);

// A file name an outside peer may choose: one plain path component, nothing that walks the tree.
bool isPlainFileName(std::string_view name);

} // namespace fs_helpers
