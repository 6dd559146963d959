// The frame-file readers of playback and the start checks of the streamer whose log lines the client's
// operator relies on.

#include "LogCapture.h"
#include "PollUntil.h"
#include "SampleRecords.h"
#include "TempDir.h"
#include "recording/FileReader.h"
#include "recording/PlaybackStreamer.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/TextField.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using testing_support::LogCapture;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kMono8 = 0x01080001;

// Fills the file with the byte 7. Only its size matters to the reader.
void writeBytes(const fs::path& path, uint64_t n) {
    const std::vector<char> bytes(n, 7);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(n));
}

// Hands one item to the reader thread, then polls takeResults with a capacity of 1 until an item
// comes back or 5 s pass. Returns null on timeout.
PlaybackFileInfo* readOnThread(CFileReader& reader, PlaybackFileInfo& info) {
    reader.addWork(&info);
    PlaybackFileInfo* item = nullptr;
    const bool read = testing_support::pollUntil(
        [&] {
            int32_t count = 1;
            // `count` goes in as the capacity of `item` and comes back as the number of results
            // taken.
            reader.takeResults(&item, count);
            return count == 1;
        },
        std::chrono::seconds(5));
    return read ? item : nullptr;
}

TEST(FileReader, OnlyAFileOfExactlyTheFrameSizeIsARead) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint64_t fileBytes;
        bool ok;
    };
    // 2048 * 1536 = 3,145,728 bytes, one byte per Mono8 pixel.
    const uint64_t frame = 2048ULL * 1536;
    const std::vector<Case> cases = {
        {"exact", 2048, 1536, frame, true},
        {"one byte short", 2048, 1536, frame - 1, false},
        {"one byte long", 2048, 1536, frame + 1, false},
        {"empty file of an empty geometry", 0, 0, 0, false},
    };
    testing_support::TempDir dir;
    LogCapture log;
    CFileReader reader(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / (std::string(c.name) + ".raw");
        writeBytes(path, c.fileBytes);
        PlaybackFileInfo info;
        info.filePath = path;
        info.width = c.width;
        info.height = c.height;
        info.pixelFormat = kMono8;
        // The buffer is six times the pixel count and at least 16 bytes, so buffer space never
        // limits the read. Only the file size against width * height decides the outcome. The
        // empty geometry gets 16 bytes, and its 0-byte file still fails.
        info.bufferBytes = std::max<uint64_t>(uint64_t{c.width} * c.height * 6, 16);
        info.buffer = std::make_unique<uint8_t[]>(info.bufferBytes);
        // Cleared for each case so that the warning check sees only this case's lines.
        log.clear();
        ASSERT_EQ(readOnThread(reader, info), &info);
        EXPECT_EQ(info.readStatus, c.ok ? tessel::SUCCESS : tessel::FILE_IO);
        EXPECT_EQ(log.hasLine("[warning] Problem reading file " + path.string()), !c.ok);
    }
    // A missing file is a failed read too.
    PlaybackFileInfo missing;
    missing.filePath = dir.path() / "missing.raw";
    missing.width = 4;
    missing.height = 4;
    missing.pixelFormat = kMono8;
    missing.bufferBytes = 96;
    missing.buffer = std::make_unique<uint8_t[]>(missing.bufferBytes);
    ASSERT_EQ(readOnThread(reader, missing), &missing);
    EXPECT_EQ(missing.readStatus, tessel::FILE_IO);
    // Stops the reader thread before `reader` and the items are destroyed.
    reader.stop();
}

TEST(PlaybackStreamer, RefusedStartsLogWhy) {
    testing_support::TempDir dir;
    auto metadata = testing_support::sampleRecordingMetadata();
    metadata.width = 4;
    metadata.height = 4;
    metadata.pixelFormat = kMono8;
    // Metadata declares 1000 frames but only 999 timestamps are written, which must give
    // OUT_OF_RANGE.
    metadata.countFrames = 1000;
    ASSERT_TRUE(recording::writeRecordingMetadata(dir.path(), metadata));
    std::vector<FrameTimestamp> timestamps;
    for (uint32_t k = 0; k < 999; ++k) {
        timestamps.push_back({k, 1000ULL * k});
    }
    ASSERT_TRUE(recording::writeRecordingTimestamps(dir.path(), timestamps));

    StartPlaybackRequestInfo request;
    GeneralUtility::CopyStringToCharArray(dir.path().string(), request.invariants.recordingPath);
    // A valid rate, so the timestamp count is the only thing refused in this first call.
    request.invariants.displayFrameRate = 25;
    LogCapture log;
    CPlaybackStreamer streamer;
    EXPECT_EQ(streamer.startPlayback("127.0.0.1", request), tessel::OUT_OF_RANGE);
    EXPECT_TRUE(log.hasLine("[error] Not enough timestamps. Frame count 1000, timestamp count 999"));

    // The 1000th timestamp makes the count check pass, so the display rate check is reached and 0
    // and -1 must each give INVALID.
    timestamps.push_back({999, 999'000});
    ASSERT_TRUE(recording::writeRecordingTimestamps(dir.path(), timestamps));
    for (const int32_t rate : {0, -1}) {
        request.invariants.displayFrameRate = rate;
        EXPECT_EQ(streamer.startPlayback("127.0.0.1", request), tessel::INVALID) << rate;
        EXPECT_TRUE(log.hasLine("[error] Invalid display frame rate: " + std::to_string(rate))) << rate;
    }
}

} // namespace
