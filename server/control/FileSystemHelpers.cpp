/*
 * Wraps std::filesystem calls so that a thrown std::exception is logged and turned into a
 * value-initialised result, false for every bool here. Directories get 0755 only when the call
 * actually created them. The ensure functions test first and create only when the path is not
 * already a directory. The drive-letter and temperature queries return fixed answers.
 */
#include "control/FileSystemHelpers.h"

#include <spdlog/spdlog.h>

namespace fs = std::filesystem;

namespace fs_helpers {
namespace {

// Owner rwx, group and others r-x: 0755.
constexpr auto kDirectoryPermissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec;

template <typename Operation>
auto guarded(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const std::exception& e) {
        spdlog::error("Error: {}", e.what());
        // A value-initialised return: false for bool. Exceptions not derived from std::exception
        // are not caught.
        return {};
    }
}

} // namespace

bool isDirectory(const fs::path& path) {
    return guarded([&] {
        std::error_code ec;
        const auto status = fs::status(path, ec);
        // A missing path, or one with a non-directory component, is simply "not a directory"; any
        // other status error, such as a denied permission, is logged and also yields false.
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
        // Only the final directory gets 0755; intermediate levels keep the mode they were created
        // with.
        const bool created = fs::create_directories(path);
        if (created) {
            fs::permissions(path, kDirectoryPermissions, fs::perm_options::replace);
        }
        return created;
    });
}

bool ensureDirectory(const fs::path& path) { return isDirectory(path) || createDirectory(path); }

bool ensureDirectories(const fs::path& path) { return isDirectory(path) || createDirectories(path); }

bool copyFile(const fs::path& from, const fs::path& to) {
    return guarded([&] { return fs::copy_file(from, to, fs::copy_options::overwrite_existing); });
}

bool emptyDirectory(const fs::path& path) {
    return guarded([&] {
        // remove_all does not follow symbolic links, so a link inside is removed without touching
        // its target; a missing directory makes the iterator throw, giving false.
        for (const auto& entry : fs::directory_iterator(path)) {
            fs::remove_all(entry.path());
        }
        return true;
    });
}

uint32_t freeDriveLetters() { return 0; }

int32_t storageDeviceTemperature(const std::string& /*deviceName*/) { return -1; }

// Rejects empty, "." and "..", any slash or backslash, and embedded NULs; "a..b" and ".hidden"
// pass, "../x" does not.
bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace fs_helpers
