#include "filesystem/PathGuards.h"

#include "filesystem/FileSystemHelpers.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace fs_helpers {
namespace {

// The text with one trailing "/" dropped ("/data/take/" names "/data/take").
std::string_view withoutTrailingSlash(std::string_view text) {
    if (text.size() > 1 && text.back() == '/') {
        text.remove_suffix(1);
    }
    return text;
}

// The first step below the root names a system tree: the path is one of the system's own folders or inside
// one. /var/tmp is the one place below them where users keep files.
std::optional<std::string> systemTree(const fs::path& path) {
    auto step = path.begin();
    if (step == path.end() || *step != "/" || ++step == path.end()) {
        return std::nullopt;
    }
    const std::string top = step->string();
    static constexpr std::array kTrees = {"bin", "boot", "dev", "etc", "proc", "run", "sbin", "sys", "usr"};
    const bool system =
        top.starts_with("lib") || std::find(kTrees.begin(), kTrees.end(), top) != kTrees.end();
    if (system) {
        return "/" + top;
    }
    if (top == "var") {
        ++step;
        if (step == path.end() || *step != "tmp") {
            return std::string("/var");
        }
    }
    return std::nullopt;
}

// Whether `ancestor` is `path` or one of its parents, step by step (so "/data/ta" does not hold
// "/data/take").
bool holds(const fs::path& ancestor, const fs::path& path) {
    auto a = ancestor.begin();
    auto p = path.begin();
    for (; a != ancestor.end(); ++a, ++p) {
        if (a->empty()) {
            continue; // the empty last step of a path with a trailing "/"
        }
        if (p == path.end() || *a != *p) {
            return false;
        }
    }
    return true;
}

// The path with every link on the way resolved as far as it exists; the lexical form when that fails.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::weakly_canonical(path, error);
    return error ? path : real;
}

bool isMountPoint(const fs::path& path) {
    for (const auto& mountPoint : listMountPoints()) {
        if (path == mountPoint) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> recordingFolderRefusal(std::string_view pathText,
                                                  std::span<const fs::path> serverFolders) {
    const fs::path path{std::string(withoutTrailingSlash(pathText))};
    if (!path.is_absolute()) {
        return "it is not an absolute path";
    }
    if (path.lexically_normal() != path || pathText.find("//") != std::string_view::npos) {
        return "it is not written plainly (a \".\" or \"..\" step or a repeated \"/\")";
    }
    if (std::distance(path.begin(), path.end()) < 3) { // "/", then at least two steps
        return "a recording folder lies at least two levels below the root";
    }
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        return "it is a symbolic link";
    }
    const fs::path real = resolved(path);
    for (const auto& form : {path, real}) {
        if (const auto tree = systemTree(form)) {
            return fmt::format("it is in the system folder {}", *tree);
        }
    }
    for (const auto& folder : serverFolders) {
        if (!folder.empty() && (holds(path, folder) || holds(real, resolved(folder)))) {
            return fmt::format("it holds the server's own folder {}", folder.string());
        }
    }
    return std::nullopt;
}

std::optional<std::string> emptyDirectoryRefusal(std::string_view pathText, std::size_t fieldSize,
                                                 std::span<const fs::path> serverFolders) {
    if (pathText.size() + 1 >= fieldSize) {
        return "the path fills its whole field and may have been cut";
    }
    if (auto refusal = recordingFolderRefusal(pathText, serverFolders)) {
        return refusal;
    }
    if (isMountPoint(resolved(fs::path(std::string(withoutTrailingSlash(pathText)))))) {
        return "it is a mount point";
    }
    return std::nullopt;
}

std::optional<std::string> ramDiskMountPointRefusal(std::string_view pathText,
                                                    std::span<const fs::path> serverFolders) {
    if (auto refusal = recordingFolderRefusal(pathText, serverFolders)) {
        return refusal;
    }
    const fs::path path{std::string(withoutTrailingSlash(pathText))};
    if (isMountPoint(resolved(path))) {
        return "a file system is mounted there already";
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) {
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        return "it is not a folder";
    }
    if (!fs::is_empty(path, error) || error) {
        return "the folder is not empty";
    }
    return std::nullopt;
}

} // namespace fs_helpers
