/*
 * Computes the folder and file names of a recording from a directory and a frame number without
 * touching the disk. rawFramePath builds on frameGroupDirectory, which builds on frameGroupStart,
 * so a frame's file and its group folder always agree on the same group.
 */
#include "recording/RecordingLayout.h"

#include <fmt/format.h>

namespace recording {

uint32_t frameGroupStart(uint32_t frameNumber) {
    // Integer division rounds down to the group's first frame: frame 2345 gives 2345 / 1000 * 1000
    // = 2000, so its folder is "0002000".
    return frameNumber / kFramesPerGroup * kFramesPerGroup;
}

std::filesystem::path frameGroupDirectory(const std::filesystem::path& directory, uint32_t frameNumber) {
    return directory / fmt::format("{:07}", frameGroupStart(frameNumber));
}

std::filesystem::path rawFramePath(const std::filesystem::path& directory, uint32_t frameNumber) {
    return frameGroupDirectory(directory, frameNumber) / fmt::format("frame{:010}.raw", frameNumber);
}

std::filesystem::path framePath(const std::filesystem::path& directory, uint32_t frameNumber,
                                std::string_view extension) {
    return directory / fmt::format("frame{:010}.{}", frameNumber, extension);
}

std::filesystem::path partialFilePath(const std::filesystem::path& finalPath) {
    auto partial = finalPath;
    // Appending to the path text keeps the final extension whole, so "frame0000000001.jpeg"
    // becomes "frame0000000001.jpeg.part" instead of having ".jpeg" replaced.
    partial += kPartialFileSuffix;
    return partial;
}

std::filesystem::path encodedRecordingPath(const std::filesystem::path& directory,
                                           std::string_view extension) {
    auto path = directory / "recording";
    path.replace_extension(std::filesystem::path(std::string(extension)));
    return path;
}

std::vector<std::filesystem::path> recordingRoots(const std::vector<std::filesystem::path>& storagePaths) {
    // An empty list still yields one root, the empty path, and a single path is used unchanged,
    // without a suffix.
    if (storagePaths.size() <= 1) {
        return storagePaths.empty() ? std::vector<std::filesystem::path>{std::filesystem::path{}}
                                    : storagePaths;
    }
    std::vector<std::filesystem::path> roots;
    for (std::size_t i = 0; i < storagePaths.size(); ++i) {
        // The suffix is the position in the input: "/mnt/a" and "/mnt/b" become "/mnt/a-0" and
        // "/mnt/b-1".
        roots.emplace_back(storagePaths[i].string() + "-" + std::to_string(i));
    }
    return roots;
}

std::filesystem::path recordingDirectory(const std::vector<std::filesystem::path>& storagePaths) {
    return storagePaths.empty() ? std::filesystem::path{} : storagePaths.front();
}

} // namespace recording
