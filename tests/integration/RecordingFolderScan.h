#pragma once
// What a raw recording folder holds on disk, for the recording fault tests.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The frame files of a recording folder, by their size.
struct FrameFiles {
    std::vector<uint32_t> whole;       // frame numbers of files of exactly one frame
    std::vector<std::string> notWhole; // every other frame file, with its size
    uint32_t highestFrame = 0;
};

inline FrameFiles scanFrameFiles(const std::filesystem::path& folder, uint64_t frameBytes) {
    FrameFiles files;
    if (!std::filesystem::exists(folder)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || !name.starts_with("frame") || !name.ends_with(".raw")) {
            continue;
        }
        uint32_t number = 0;
        std::from_chars(name.data() + 5, name.data() + name.size() - 4, number);
        files.highestFrame = std::max(files.highestFrame, number);
        if (entry.file_size() == frameBytes) {
            files.whole.push_back(number);
        } else {
            files.notWhole.push_back(fmt::format("{} ({} bytes)", name, entry.file_size()));
        }
    }
    std::sort(files.whole.begin(), files.whole.end());
    return files;
}

// The first few names of a list, for a failure message.
inline std::string firstOf(const std::vector<std::string>& names) {
    const std::size_t shown = std::min<std::size_t>(names.size(), 5);
    std::string text =
        fmt::format("{}", fmt::join(names.begin(), names.begin() + static_cast<long>(shown), ", "));
    return names.size() > shown ? fmt::format("{} and {} more", text, names.size() - shown) : text;
}

} // namespace testing_support
