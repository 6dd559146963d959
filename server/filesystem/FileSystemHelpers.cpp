/*
 * Linux file-system helpers built on the mount table, std::filesystem and descriptor-relative
 * calls. readMountTable reparses /proc/self/mountinfo on every call and feeds both
 * listStorageDevices and listMountPoints. The std::filesystem wrappers run inside guarded, so a
 * thrown error is logged and becomes a value-initialised result such as false. emptyDirectory
 * opens the top directory once, records its device number and hands the descriptor to
 * emptyOpenDirectory, which recurses through openat, fstatat and unlinkat. No state is kept
 * between calls.
 */
#include "filesystem/FileSystemHelpers.h"

#include "tessel/GeneralUtility.h"
#include "tessel/SystemRecords.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fs_helpers {
namespace {

// This is 0755. It is applied with replace after creation, so the process umask cannot narrow it.
constexpr auto kDirectoryPermissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;

// Only std::exception and its subclasses are caught; any other exception still propagates to the
// caller.
template <typename Operation> auto guarded(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const std::exception& e) {
        spdlog::error("Error: {}", e.what());
        return {};
    }
}

struct MountEntry {
    std::string deviceNumber; // major:minor
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// The kernel writes space, tab, newline and backslash in mount points as three octal digits.
std::string unescapeMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            // Together with the loop's ++i, this skips the backslash and all three digits.
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// /proc/self/mountinfo: "id parent major:minor root mountPoint options [optional...] - fsType source super".
std::vector<MountEntry> readMountTable() {
    std::vector<MountEntry> mounts;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, deviceNumber, root, mountPoint, options, field;
        // A line with fewer than six leading fields is skipped.
        if (!(fields >> id >> parent >> deviceNumber >> root >> mountPoint >> options)) {
            continue;
        }
        // The number of optional fields varies, so fields are consumed until the "-" separator.
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        // A line without the separator, or without both a file-system type and a source after it,
        // is dropped.
        if (field != "-" || !(fields >> entry.fileSystem >> entry.source)) {
            continue;
        }
        entry.deviceNumber = deviceNumber;
        entry.mountPoint = unescapeMountField(mountPoint);
        entry.source = unescapeMountField(entry.source);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// Removes the entries of the open directory `fd` (owned: closed here) and below, on the device `device` only.
// Works through descriptors, never through path texts, so a link swapped in on the way is removed, not
// followed.
bool emptyOpenDirectory(int fd, const fs::path& path, dev_t device) {
    // On success, fdopendir takes over fd and closedir releases it. On failure fd is still ours,
    // hence the explicit close.
    DIR* directory = ::fdopendir(fd);
    if (directory == nullptr) {
        ::close(fd);
        spdlog::error("Error: cannot list {}: {}", path.string(), std::strerror(errno));
        return false;
    }
    bool whole = true;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const fs::path child = path / name;
        struct stat status {};
        // AT_SYMLINK_NOFOLLOW stats a link as itself, so a link to a directory is not S_ISDIR and
        // is unlinked as a plain entry.
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            spdlog::error("Error: cannot read {}: {}", child.string(), std::strerror(errno));
            whole = false;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // A different st_dev means a mount point. It is neither descended into nor removed.
            if (status.st_dev != device) {
                spdlog::warn("Not deleting {}: another file system is mounted there", child.string());
                whole = false;
                continue;
            }
            // O_NOFOLLOW makes the open fail if the entry was swapped for a link after the
            // fstatat.
            const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursion owns inner. A subdirectory that could not be emptied is kept, because
            // unlinkat on a non-empty directory would fail anyway.
            if (inner < 0 || !emptyOpenDirectory(inner, child, device)) {
                if (inner < 0) {
                    spdlog::error("Error: cannot open {}: {}", child.string(), std::strerror(errno));
                }
                whole = false;
                continue;
            }
        }
        // A directory reaches this point only after it was emptied, so AT_REMOVEDIR can succeed.
        if (::unlinkat(fd, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            spdlog::error("Error: cannot remove {}: {}", child.string(), std::strerror(errno));
            whole = false;
        }
    }
    ::closedir(directory); // closes fd
    return whole;
}

} // namespace

void listStorageDevices(const std::vector<std::string>& acceptedFileSystems,
                        std::vector<tessel::StorageDeviceMount>& out) {
    // Keyed by major:minor. The first mount of a device in table order wins, and later bind mounts
    // of it are skipped.
    std::set<std::string> seenDevices;
    for (const auto& mount : readMountTable()) {
        if (std::find(acceptedFileSystems.begin(), acceptedFileSystems.end(), mount.fileSystem) ==
            acceptedFileSystems.end()) {
            continue;
        }
        if (mount.fileSystem == "tmpfs" && mount.source != kRamDiskSource) {
            continue;
        }
        // tmpfs mounts share no device: each RAM disk is a volume of its own.
        if (mount.fileSystem != "tmpfs" && !seenDevices.insert(mount.deviceNumber).second) {
            continue;
        }
        tessel::StorageDeviceMount device;
        GeneralUtility::CopyStringToCharArray(mount.source, device.device);
        GeneralUtility::CopyStringToCharArray(mount.fileSystem, device.fsType);
        GeneralUtility::CopyStringToCharArray(mount.mountPoint, device.mountPoint);
        // isFormatted is set unconditionally. isMounted depends only on the mount point text.
        device.isMounted = !mount.mountPoint.empty();
        device.isFormatted = true;
        out.push_back(device);
    }
}

std::vector<fs::path> listMountPoints() {
    std::vector<fs::path> points;
    for (const auto& mount : readMountTable()) {
        points.emplace_back(mount.mountPoint);
    }
    return points;
}

bool isDirectory(const fs::path& path) {
    return guarded([&] {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        // A missing path or a non-directory component yields false without logging. Other errors
        // are thrown, logged by guarded, and also give false.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            throw fs::filesystem_error("status", path, ec);
        }
        return fs::is_directory(status);
    });
}

bool pathExists(const fs::path& path) {
    return guarded([&] { return fs::exists(path); });
}

bool createDirectory(const fs::path& path) {
    return guarded([&] {
        // create_directory returns false when the directory already existed, so an existing
        // directory's permissions are left alone.
        const bool created = fs::create_directory(path);
        if (created) {
            fs::permissions(path, kDirectoryPermissions, fs::perm_options::replace);
        }
        return created;
    });
}

bool createDirectories(const fs::path& path) {
    return guarded([&] {
        // Only the final path gets kDirectoryPermissions; any intermediate levels created keep the
        // umask-based default.
        const bool created = fs::create_directories(path);
        if (created) {
            fs::permissions(path, kDirectoryPermissions, fs::perm_options::replace);
        }
        return created;
    });
}

bool ensureDirectory(const fs::path& path) {
    // An existing directory returns true without being touched.
    return isDirectory(path) || createDirectory(path);
}

bool ensureDirectories(const fs::path& path) {
    return isDirectory(path) || createDirectories(path);
}

bool copyFile(const fs::path& from, const fs::path& to) {
    return guarded([&] { return fs::copy_file(from, to, fs::copy_options::overwrite_existing); });
}

bool emptyDirectory(const fs::path& path) {
    // O_NOFOLLOW refuses a top path that is itself a link, so a link's target is never emptied.
    const int top = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (top < 0) {
        spdlog::error("Error: cannot open {}: {}", path.string(), std::strerror(errno));
        return false;
    }
    struct stat status {};
    // The top directory's device is the reference that every subdirectory is compared with.
    if (::fstat(top, &status) != 0) {
        spdlog::error("Error: cannot read {}: {}", path.string(), std::strerror(errno));
        ::close(top);
        return false;
    }
    // emptyOpenDirectory closes top on every path, including its own failures.
    return emptyOpenDirectory(top, path, status.st_dev); // takes the descriptor
}

uint32_t freeDriveLetters() {
    return 0;
}

int32_t storageDeviceTemperature(const std::string& /*deviceName*/) {
    return -1;
}

// Example: "a/b", ".." and "x\\y" are refused, while "..x" passes because it is one component.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace fs_helpers
