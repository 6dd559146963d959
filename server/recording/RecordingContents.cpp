/*
 * Sorts file names into what an export or a recording writes, and walks a folder to give the
 * reason, if any, for refusing to empty it or export into it. isFrameFileName checks the exact
 * shape of one frame file name. isExportFileName drops a partial-write suffix before matching that
 * shape or an encoded copy, and isRecordingFileName adds the metadata, timestamps and journal
 * names. foreignContentsRefusal judges every entry below the folder, and exportDestinationRefusal
 * only the folder's own entries.
 */
#include "recording/RecordingContents.h"

#include "recording/RecordingLayout.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace recording {
namespace {

// The extensions of every export format (raw copies, DNG, TIFF, JPEG and the encoded formats).
constexpr std::array<std::string_view, 6> kExportExtensions{"raw", "dng", "tiff", "jpeg", "h264", "h265"};

// "frame" and the ten digits of a frame number, then "." and the extension.
bool isFrameFileName(std::string_view name, std::string_view extension) {
    constexpr std::string_view kPrefix = "frame";
    constexpr std::size_t kDigits = 10;
    // The length check pins the dot and extension to the tail: "frame0000000042.dng" is 5 + 10 + 1
    // + 3 = 19 characters, and any other length fails before the digits are read.
    if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + kDigits + 1 + extension.size()) {
        return false;
    }
    const std::string_view digits = name.substr(kPrefix.size(), kDigits);
    // The dot must sit right after the tenth digit; with the exact length, ends_with then means
    // the name ends in "." and exactly this extension.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           name[kPrefix.size() + kDigits] == '.' && name.ends_with(extension);
}

} // namespace

bool isExportFileName(std::string_view name) {
    // A file still being written counts as what it becomes: an export or a recording cut short by a kill
    // leaves one, and emptying or exporting into its folder again must not be refused for it.
    if (name.ends_with(kPartialFileSuffix)) {
        // So "frame0000000001.raw.part" is judged as "frame0000000001.raw".
        name.remove_suffix(std::string_view(kPartialFileSuffix).size());
    }
    if (name == "recording.h264" || name == "recording.h265") {
        return true;
    }
    return std::any_of(kExportExtensions.begin(), kExportExtensions.end(),
                       [name](std::string_view extension) { return isFrameFileName(name, extension); });
}

bool isRecordingFileName(std::string_view name) {
    return name == kMetadataFileName || name == kTimestampsFileName || name == kJournalFileName ||
           isExportFileName(name);
}

std::optional<std::string> foreignContentsRefusal(const fs::path& folder) {
    struct stat top {};
    // stat follows a link at the top, so a folder reached through a link is walked; a path that is
    // not a folder gives no refusal.
    if (::stat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) {
        return std::nullopt;
    }
    std::error_code error;
    // The error_code forms never throw: a failure ends the loop and becomes the refusal after it.
    fs::recursive_directory_iterator entry(folder, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path& path = entry->path();
        struct stat info {};
        // lstat, not stat, so a link is judged by its own name and never followed.
        if (::lstat(path.c_str(), &info) != 0) {
            return fmt::format("{} cannot be read", path.string());
        }
        if (S_ISDIR(info.st_mode)) {
            // A folder on another device than the top is a mount point: its contents are skipped,
            // and the folder itself refuses nothing.
            if (info.st_dev != top.st_dev) {
                entry.disable_recursion_pending();
            }
            continue;
        }
        // Any entry that is not a folder (file, link, socket) must carry a recording's name.
        if (!isRecordingFileName(path.filename().string())) {
            return fmt::format("it holds {}, which is not part of a recording", path.string());
        }
    }
    if (error) {
        return fmt::format("its contents cannot be read: {}", error.message());
    }
    return std::nullopt;
}

std::optional<std::string> exportDestinationRefusal(const fs::path& folder) {
    std::error_code error;
    // symlink_status does not follow a link, so a link given as the destination is refused as not
    // a folder.
    const auto status = fs::symlink_status(folder, error);
    if (!fs::exists(status)) {
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        return "it is not a folder";
    }
    fs::directory_iterator entry(folder, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path& path = entry->path();
        // Any subfolder is refused, since an export writes only files at the top; a failing
        // is_directory sets error, ending the loop in the refusal below.
        if (entry->is_directory(error) || !isExportFileName(path.filename().string())) {
            return fmt::format("it holds {}, which an export does not write", path.string());
        }
    }
    if (error) {
        return fmt::format("its contents cannot be read: {}", error.message());
    }
    return std::nullopt;
}

} // namespace recording
