// Single recorded frames through the real server process: a recording built on disk, the reply, then the
// image packets on the request connection.

#include "SampleRecords.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "files/FrameFiles.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

namespace {

// Format code the server echoes in replies and image headers. Its decimal form, 17301505, appears
// in one expected log line.
constexpr uint32_t kMono8 = 0x01080001;
// 640 x 480 Mono8 is 307200 bytes per frame, one byte per pixel, as the file sizes below assume.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

// Pixel i, at column x and row y of a 640-wide row, holds x + 3y + 50 * frame, wrapped to a byte
// by the cast. For example, frame 1 at i = 641 (x 1, y 1) gives 1 + 3 + 50 = 54. The frame term
// makes frames differ, so a wrong frame id shows up.
std::vector<uint8_t> framePattern(uint32_t frame, uint64_t bytes) {
    std::vector<uint8_t> pixels(bytes);
    for (uint64_t i = 0; i < bytes; ++i) {
        pixels[i] = static_cast<uint8_t>(i % kWidth + 3 * (i / kWidth) + 50 * frame);
    }
    return pixels;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A raw recording of three Mono8 frames of 640 x 480 unless the metadata is changed.
struct Recording {
    // The change runs after the defaults and before anything is written, so both the metadata and
    // the frame files follow it.
    explicit Recording(const std::function<void(tessel::RecordingMetadata&)>& change = {}) {
        metadata = testing_support::sampleRecordingMetadata();
        metadata.width = kWidth;
        metadata.height = kHeight;
        metadata.pixelFormat = static_cast<int32_t>(kMono8);
        metadata.countFrames = 3;
        if (change) {
            change(metadata);
        }
        EXPECT_TRUE(recording::writeRecordingMetadata(dir.path(), metadata));
        const uint64_t bytes = GeneralUtility::FrameSizeInBytes(metadata.width, metadata.height,
                                                                static_cast<uint32_t>(metadata.pixelFormat));
        // Frame files are written only below 2^26 bytes (64 MiB). Larger geometries get metadata
        // alone, and a test writes any frame file it needs itself.
        if (bytes < (uint64_t{1} << 26)) {
            for (uint32_t frame = 0; frame < metadata.countFrames; ++frame) {
                writeFile(framePath(frame), framePattern(frame, bytes));
            }
        }
    }
    fs::path framePath(uint32_t frame) const { return recording::rawFramePath(dir.path(), frame); }

    testing_support::TempDir dir;
    tessel::RecordingMetadata metadata;
};

class RecordFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.waitListening());
        ASSERT_TRUE(client_.connect(server_.port()));
        // Bounds each wait for a reply or an image to 10 s.
        client_.setReceiveTimeout(10s);
    }

    // The folder is copied into a fixed-size array. imageFactor is sent as given, so tests can
    // send values the server must refuse.
    std::optional<tessel::Reply> request(const fs::path& directory, uint32_t frameId, uint32_t imageFactor) {
        GetRecordedFrameRequestInfo info;
        GeneralUtility::CopyStringToCharArray(directory.string(), info.rootPath);
        info.frameId = frameId;
        info.imageFactor = imageFactor;
        EXPECT_TRUE(client_.sendRequest(GET_RECORD_FRAMES, info));
        return client_.receiveReply();
    }
    // The connection is still in step: nothing more arrived, and a version request gets its own reply.
    void expectInStep() {
        EXPECT_TRUE(client_.nothingArrives(100ms));
        ASSERT_TRUE(client_.sendEmptyRequest(GET_TARN_APP_VERSION));
        auto reply = client_.receiveReply();
        ASSERT_TRUE(reply);
        // A 16-byte body shows this reply is the version's and not one left over from an earlier
        // request.
        EXPECT_EQ(reply->header.bodySize, 16);
    }

    ServerProcess server_;
    tessel::ProtocolClient client_;
};

TEST_F(RecordFrames, TheReplyGivesTheDimensionsAndTheImageFollowsDecimated) {
    Recording recording;
    // The expected pixels come from frame 1 at full size, the frame each request below asks for.
    const std::vector<uint8_t> file = framePattern(1, uint64_t{kWidth} * kHeight);
    for (uint32_t factor : {0u, 1u, 2u}) {
        // The factor is an exponent: 0, 1 and 2 give 640 x 480, 320 x 240 and 160 x 120.
        const uint32_t width = kWidth >> factor;
        const uint32_t height = kHeight >> factor;
        auto reply = request(recording.dir.path(), 1, factor);
        ASSERT_TRUE(reply) << factor;
        EXPECT_EQ(reply->header.error, tessel::SUCCESS);
        ASSERT_EQ(reply->body.size(), sizeof(ImageDimensions));
        const auto& dimensions = reply->as<ImageDimensions>();
        EXPECT_EQ(dimensions.width, width);
        EXPECT_EQ(dimensions.height, height);
        EXPECT_EQ(dimensions.pixelFormat, kMono8);

        // The image follows on the request connection itself, after the reply.
        const auto image = tessel::receiveImageFromStream(client_);
        ASSERT_TRUE(image) << factor;
        const THUMBNAIL_HEADER& h = image->header;
        EXPECT_EQ(h.sessionId, 0);
        EXPECT_EQ(h.sequenceId, 0);
        EXPECT_EQ(h.frameId, 1);
        EXPECT_EQ(h.timestamp, 0u);
        EXPECT_EQ(h.elapsedMs, 0u);
        EXPECT_EQ(h.width, width);
        EXPECT_EQ(h.height, height);
        EXPECT_EQ(h.decimation, static_cast<int32_t>(factor));
        EXPECT_EQ(h.pixelFormat, kMono8);
        EXPECT_EQ(h.imageBytes, uint64_t{width} * height);
        // Packets of 8000 bytes, rounded up: 307200 bytes need 39 packets, 76800 need 10 and 19200
        // need 3.
        EXPECT_EQ(h.packetCount, (uint64_t{width} * height + 7999) / 8000);
        EXPECT_EQ(h.overlay.count, 0u);

        // Every 2^factor-th pixel of every 2^factor-th row of the file.
        std::vector<uint8_t> expected;
        for (uint32_t y = 0; y < kHeight; y += 1u << factor) {
            for (uint32_t x = 0; x < kWidth; x += 1u << factor) {
                expected.push_back(file[y * kWidth + x]);
            }
        }
        EXPECT_EQ(image->pixels, expected) << factor;
    }
    expectInStep();
}

// Every refusal is a single reply with an all-zero ImageDimensions body and an empty message. The
// cause shows only in the server log.
TEST_F(RecordFrames, RefusalsAreOneReplyWithAZeroRecordAndNothingAfterIt) {
    struct Case {
        std::string name;
        fs::path directory;
        uint32_t frameId;
        uint32_t imageFactor;
        tessel::Error error;
        std::string logLine; // empty: none required
    };
    Recording good;
    Recording noFile;
    // noFile loses its last frame (id 2), while frames 0 and 1 stay.
    fs::remove(noFile.framePath(2));
    Recording noMetadata;
    fs::remove(noMetadata.dir.path() / recording::kMetadataFileName);
    Recording shortFile;
    // One byte short of, and below one byte past, the 307200 bytes a frame needs.
    fs::resize_file(shortFile.framePath(0), uint64_t{kWidth} * kHeight - 1);
    Recording longFile;
    fs::resize_file(longFile.framePath(0), uint64_t{kWidth} * kHeight + 1);
    Recording emptyFile;
    fs::resize_file(emptyFile.framePath(0), 0);
    // A camera format no thumbnail is made from (the SDK's own 24-bit RGB), with files of the right size.
    Recording noThumbnail([](tessel::RecordingMetadata& m) { m.pixelFormat = 0x23088005; });
    // Geometry that is no frame at all, and a frame of 25 GB that no file on disk matches: neither may size
    // an allocation.
    Recording noGeometry([](tessel::RecordingMetadata& m) { m.width = 70000; });
    Recording hugeFrames([](tessel::RecordingMetadata& m) {
        m.width = 65535;
        m.height = 65535;
        m.pixelFormat = 0x0230001A; // RGB12Packed
    });
    // Being far above 64 MiB, hugeFrames got no frame file from its constructor, so a 100-byte one
    // is put in its place.
    writeFile(hugeFrames.framePath(0), std::vector<uint8_t>(100));

    const auto path = [](const Recording& r, uint32_t frame) { return r.framePath(frame).string(); };
    // Frame ids run from 0 to 2, so 3 is the first out of range. The log gives formats in decimal
    // (0x23088005 is 587759621), and the factor 0x80000000 appears as -2147483648, read as signed.
    const std::vector<Case> cases = {
        {"frame id equal to the count", good.dir.path(), 3, 0, tessel::OUT_OF_RANGE, ""},
        {"frame id far beyond", good.dir.path(), UINT32_MAX, 0, tessel::OUT_OF_RANGE, ""},
        {"missing frame file", noFile.dir.path(), 2, 0, tessel::NOT_EXIST,
         "Image file " + path(noFile, 2) + " does not exist "},
        {"missing metadata", noMetadata.dir.path(), 0, 0, tessel::NOT_EXIST,
         "Problem reading metadata file from location: " + noMetadata.dir.path().string() + " "},
        {"missing recording", good.dir.path() / "nothing", 0, 0, tessel::NOT_EXIST,
         "Problem reading metadata file from location: " + (good.dir.path() / "nothing").string() + " "},
        {"geometry of no frame", noGeometry.dir.path(), 0, 0, tessel::NOT_EXIST,
         "Problem reading metadata file from location: " + noGeometry.dir.path().string() + " "},
        {"short frame file", shortFile.dir.path(), 0, 0, tessel::FILE_IO,
         "Problem reading image file " + path(shortFile, 0)},
        {"long frame file", longFile.dir.path(), 0, 0, tessel::FILE_IO,
         "Problem reading image file " + path(longFile, 0)},
        {"empty frame file", emptyFile.dir.path(), 0, 0, tessel::FILE_IO,
         "Problem reading image file " + path(emptyFile, 0)},
        {"frame file of a huge geometry", hugeFrames.dir.path(), 0, 0, tessel::FILE_IO,
         "Problem reading image file " + path(hugeFrames, 0)},
        {"format without a thumbnail", noThumbnail.dir.path(), 0, 0, tessel::INVALID,
         "Problem converting image of format 587759621. Unsupported pixel format 587759621"},
        {"image factor that is no exponent", good.dir.path(), 0, 0x80000000u, tessel::INVALID,
         "Problem converting image of format 17301505. Unsupported decimation exponent -2147483648"},
    };
    for (const Case& c : cases) {
        auto reply = request(c.directory, c.frameId, c.imageFactor);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->header.error, c.error) << c.name;
        EXPECT_EQ(reply->message(), "") << c.name;
        ASSERT_EQ(reply->body.size(), sizeof(ImageDimensions)) << c.name;
        EXPECT_TRUE(std::all_of(reply->body.begin(), reply->body.end(), [](uint8_t b) { return b == 0; }))
            << c.name;
        // expectInStep runs before the log check, so any image packet sent after a refusal is
        // caught before the next case.
        expectInStep();
        if (!c.logLine.empty()) {
            // The log line must end its line, so a longer message with the same start does not
            // match.
            EXPECT_TRUE(server_.waitForOutput(c.logLine + "\n")) << c.name;
        }
    }
    EXPECT_TRUE(server_.running());
}

// An exponent of 64 shrinks 640 x 480 to 1 x 1. That pixel is frame 2's first: framePattern(2, 1)
// holds 0 + 0 + 50 * 2 = 100.
TEST_F(RecordFrames, HugeExponentsSendTheFirstPixel) {
    Recording recording;
    auto reply = request(recording.dir.path(), 2, 64);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    EXPECT_EQ(reply->as<ImageDimensions>().width, 1u);
    EXPECT_EQ(reply->as<ImageDimensions>().height, 1u);
    const auto image = tessel::receiveImageFromStream(client_);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.decimation, 64);
    EXPECT_EQ(image->pixels, framePattern(2, 1));
    expectInStep();
}

} // namespace
