/*
 * Writes a small recording into a directory in three steps: the metadata, then the timestamps,
 * then one raw file per frame. It stops and returns false at the first step that fails, and leaves
 * whatever was already written on disk. Frame k is stamped 1,000,000 + k × 10,000 µs, so frame 99
 * lands at 1,990,000. Each frame file holds 64 × 48 = 3072 bytes, all equal to k, so a reader can
 * tell a frame by its content alone.
 */
#pragma once
// A small recording as the server stores one: 100 Mono8 frames of 64 x 48, 10 ms apart, every byte of a
// frame its number.

#include "SampleRecords.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"

#include <filesystem>
#include <fstream>
#include <vector>

namespace vela::test {

struct SampleRecording {
    static constexpr uint32_t kMono8 = 0x01080001;
    static constexpr uint32_t kWidth = 64, kHeight = 48, kFrames = 100;
    static constexpr uint64_t kStepUs = 10'000;

    // False when a file could not be written.
    static bool write(const std::filesystem::path& dir) {
        // Starts from the shared sample metadata and overrides size, format and frame count so
        // they describe the frames written below.
        auto metadata = testing_support::sampleRecordingMetadata();
        metadata.width = kWidth;
        metadata.height = kHeight;
        metadata.pixelFormat = static_cast<int32_t>(kMono8);
        metadata.countFrames = kFrames;
        if (!recording::writeRecordingMetadata(dir, metadata)) {
            return false;
        }
        std::vector<FrameTimestamp> timestamps;
        for (uint32_t k = 0; k < kFrames; ++k) {
            // Frame k gets index k and time 1,000,000 + k × 10,000, so the stamps are evenly
            // spaced 10 ms apart.
            timestamps.push_back({k, 1'000'000 + k * kStepUs});
        }
        if (!recording::writeRecordingTimestamps(dir, timestamps)) {
            return false;
        }
        for (uint32_t k = 0; k < kFrames; ++k) {
            const std::filesystem::path path = recording::rawFramePath(dir, k);
            // ofstream does not create directories, so the frame file's parent is created first.
            std::filesystem::create_directories(path.parent_path());
            // Every byte is k; k stays below 100, so it fits in a char.
            const std::vector<char> bytes(kWidth * kHeight, static_cast<char>(k));
            std::ofstream out(path, std::ios::binary);
            if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
                return false;
            }
        }
        return true;
    }
};

} // namespace vela::test
