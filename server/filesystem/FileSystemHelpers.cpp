#include "filesystem/FileSystemHelpers.h"

#include "tessel/GeneralUtility.h"
#include "tessel/SystemRecords.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <spdlog/spdlog.h>
#include <sstream>

namespace fs = std::filesystem;

namespace fs_helpers {
namespace {

constexpr auto kDirectoryPermissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;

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
        if (!(fields >> id >> parent >> deviceNumber >> root >> mountPoint >> options)) {
            continue;
        }
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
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

} // namespace

void listStorageDevices(const std::vector<std::string>& acceptedFileSystems,
                        std::vector<tessel::StorageDeviceMount>& out) {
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
        const bool created = fs::create_directory(path);
        if (created) {
            fs::permissions(path, kDirectoryPermissions, fs::perm_options::replace);
        }
        return created;
    });
}

bool createDirectories(const fs::path& path) {
    return guarded([&] {
        const bool created = fs::create_directories(path);
        if (created) {
            fs::permissions(path, kDirectoryPermissions, fs::perm_options::replace);
        }
        return created;
    });
}

bool ensureDirectory(const fs::path& path) {
    return isDirectory(path) || createDirectory(path);
}

bool ensureDirectories(const fs::path& path) {
    return isDirectory(path) || createDirectories(path);
}

bool copyFile(const fs::path& from, const fs::path& to) {
    return guarded([&] { return fs::copy_file(from, to, fs::copy_options::overwrite_existing); });
}

bool emptyDirectory(const fs::path& path) {
    return guarded([&] {
        for (const auto& entry : fs::directory_iterator(path)) {
            fs::remove_all(entry.path());
        }
        return true;
    });
}

std::optional<std::string> emptyDirectoryRefusal(std::string_view pathText, std::size_t fieldSize) {
    if (pathText.size() + 1 >= fieldSize) {
        return "the path fills its whole field and may have been cut";
    }
    std::error_code error;
    auto target = fs::weakly_canonical(fs::path(pathText), error);
    if (error || target.empty()) {
        return std::nullopt; // the removal itself reports what is wrong with the path
    }
    if (!target.has_filename()) {
        target = target.parent_path();
    }
    if (target == target.root_path()) {
        return "it is the root of the file system";
    }
    for (const auto& mountPoint : listMountPoints()) {
        if (target == mountPoint) {
            return "it is a mount point";
        }
    }
    return std::nullopt;
}

uint32_t freeDriveLetters() {
    return 0;
}

int32_t storageDeviceTemperature(const std::string& /*deviceName*/) {
    return -1;
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace fs_helpers
