#pragma once
// What a client may name as a folder to empty or to mount a RAM disk on. The server runs with full rights and
// nobody authenticates its port, so a path from a request is judged before anything touches it: it must be a
// place a recording can live, never the system's own trees nor the folders the server itself stands in.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fs_helpers {

// Why the path cannot hold a recording, or nothing when it can: an absolute path written plainly (no ".",
// "..", or repeated "/"; one trailing "/" is allowed) with at least two steps below the root, not a symbolic
// link itself, outside the system trees (/bin, /boot, /dev, /etc, /lib*, /proc, /run, /sbin, /sys, /usr and
// /var except /var/tmp) also once links on the way are resolved, and neither one of the server's own folders
// nor a folder holding one of them.
std::optional<std::string> recordingFolderRefusal(std::string_view pathText,
                                                  std::span<const std::filesystem::path> serverFolders);

// The folder rule above and: a text that fills its whole field (fieldSize - 1 characters or more) may be the
// cut-off start of a longer path, naming a parent of the folder meant; a mount point takes a whole volume.
std::optional<std::string> emptyDirectoryRefusal(std::string_view pathText, std::size_t fieldSize,
                                                 std::span<const std::filesystem::path> serverFolders);

// The folder rule above and: the path is a missing or an empty folder, and nothing is mounted there yet
// (a RAM disk laid over another would hide it and everything written to it).
std::optional<std::string> ramDiskMountPointRefusal(std::string_view pathText,
                                                    std::span<const std::filesystem::path> serverFolders);

} // namespace fs_helpers
