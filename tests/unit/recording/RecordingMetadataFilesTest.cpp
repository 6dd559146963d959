/*
 * Tests the reading and writing of a recording's description (meta.json) and its per-frame
 * timestamps (timestamps.txt) against fixture files. Output must match the fixtures byte for byte,
 * and reading must refuse missing, mistyped or out-of-range members. Values the format can still
 * carry, such as whole floats, odd timestamps and overlong text, are read leniently. The fixture
 * class gives each test a fresh temporary folder. fixtureWith edits the shared fixture text, so
 * each refusal case differs from a valid file by a single member. Free tests cover the timestamp
 * average and the frame-size check.
 */
#include "recording/RecordingMetadataFiles.h"
#include "SampleRecords.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace recording;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = LUMORA_TEST_DATA_DIR "/recording";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using testing_support::sampleRecordingMetadata;

// memcmp compares every byte of the two records, so padding and bytes after a text terminator must
// match as well as the visible fields.
bool sameBytes(const tessel::RecordingMetadata& a, const tessel::RecordingMetadata& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class MetadataFiles : public ::testing::Test {
protected:
    testing_support::TempDir dir_;
    void writeMeta(const std::string& text) {
        std::ofstream(dir_.path() / "meta.json", std::ios::binary) << text;
    }
    // The fixture text with one member's line replaced (or removed when replacement is empty).
    static std::string fixtureWith(const std::string& key, const std::string& replacement) {
        std::string text = readAll(kFixtures / "meta.json");
        const auto start = text.find("\"" + key + "\"");
        // The member's text runs from its quoted key to the next comma or carriage return, so the
        // fixture must keep one member per line.
        const auto end = text.find_first_of(",\r", start);
        // An empty replacement puts a dummy member in the key's place instead of deleting the
        // line, which keeps the surrounding commas valid JSON.
        return text.replace(start, end - start, replacement.empty() ? "\"unused\": 0" : replacement);
    }
};

TEST_F(MetadataFiles, WrittenFilesMatchTheFixturesByteForByte) {
    ASSERT_TRUE(writeRecordingMetadata(dir_.path(), sampleRecordingMetadata()));
    EXPECT_EQ(readAll(dir_.path() / "meta.json"), readAll(kFixtures / "meta.json"));

    // Frame numbers need not be consecutive: 7 follows 1 and is written as given.
    ASSERT_TRUE(writeRecordingTimestamps(dir_.path(), {{0, 1000000}, {1, 1010000}, {7, 1234567}}));
    EXPECT_EQ(readAll(dir_.path() / "timestamps.txt"), readAll(kFixtures / "timestamps.txt"));
}

TEST_F(MetadataFiles, ReadingBackGivesTheSameRecord) {
    const auto read = readRecordingMetadata(kFixtures);
    ASSERT_TRUE(read);
    EXPECT_TRUE(sameBytes(*read, sampleRecordingMetadata()));
    EXPECT_EQ(readRecordingTimestamps(kFixtures),
              (std::vector<FrameTimestamp>{{0, 1000000}, {1, 1010000}, {7, 1234567}}));
}

TEST_F(MetadataFiles, IncompleteOrWrongDescriptionsAreRefused) {
    // Each case changes one member: a missing member, a wrong JSON type, an unknown extension, or
    // a float the target integer field cannot hold because it is too large, negative or
    // fractional.
    const std::pair<std::string, std::string> refused[] = {
        {"clockHz", ""},                  // missing member
        {"width", "\"width\": \"2048\""}, // number as a string
        {"recordingExtension", "\"recordingExtension\": \"avi\""},
        {"cameraModel", "\"cameraModel\": 42"},
        // floating-point values the field cannot hold
        {"width", "\"width\": 1e30"},
        {"height", "\"height\": -1.5"},
        {"pixelFormat", "\"pixelFormat\": 3e9"},
        {"clockHz", "\"clockHz\": 1.8446744073709552e19"},
    };
    for (const auto& [key, replacement] : refused) {
        writeMeta(fixtureWith(key, replacement));
        EXPECT_FALSE(readRecordingMetadata(dir_.path())) << key;
    }
    // Text that is not JSON and a folder with no meta.json both give an empty result rather than
    // an exception.
    writeMeta("{ not json");
    EXPECT_FALSE(readRecordingMetadata(dir_.path()));
    EXPECT_FALSE(readRecordingMetadata(dir_.path() / "missing"));
}

TEST_F(MetadataFiles, LenientReadingWhereTheFormatAllowsIt) {
    // A float with no fractional part is accepted for an integer field.
    writeMeta(fixtureWith("pixelFormat", "\"pixelFormat\": 17301505.0"));
    auto read = readRecordingMetadata(dir_.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pixelFormat, 17301505);

    // A timestamp string in a form the reader does not take leaves the field default instead of
    // refusing the record.
    writeMeta(fixtureWith("timestamp", "\"timestamp\": \"2024_03_05_07_08_09\""));
    read = readRecordingMetadata(dir_.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->timestamp, tessel::RecordingTimestamp{});

    // Text longer than the field is cut to 255 characters, and an unknown extra member is ignored.
    writeMeta(
        fixtureWith("cameraVendor", "\"cameraVendor\": \"" + std::string(300, 'v') + "\", \"extra\": true"));
    read = readRecordingMetadata(dir_.path());
    ASSERT_TRUE(read);
    EXPECT_EQ(tessel::readText(read->cameraVendor), std::string(255, 'v'));
}

TEST_F(MetadataFiles, TimestampsStopAtTheFirstDamagedLine) {
    std::ofstream(dir_.path() / "timestamps.txt", std::ios::binary)
        << "frame0000000000 00000000000000001000\r\nframe0000000001 2000\nframe2 4000 trailing\r\n\r\n"
           "frame0000000003 00000000000000005000\r\n";
    // Leading zeros, unpadded numbers, LF or CRLF endings and trailing text all parse; the empty
    // line ends the read, so frame 3 is lost.
    EXPECT_EQ(readRecordingTimestamps(dir_.path()),
              (std::vector<FrameTimestamp>{{0, 1000}, {1, 2000}, {2, 4000}}));
    EXPECT_TRUE(readRecordingTimestamps(dir_.path() / "missing").empty());
    // Writing an empty list still succeeds and leaves an empty file.
    ASSERT_TRUE(writeRecordingTimestamps(dir_.path(), {}));
    EXPECT_EQ(fs::file_size(dir_.path() / "timestamps.txt"), 0u);
}

TEST(TimestampAverage, MeanOfConsecutiveDifferences) {
    // The differences 1000 and 2000 average to 1500; fewer than two stamps give 0.
    EXPECT_EQ(averageTimestampDelta({{0, 1000}, {1, 2000}, {2, 4000}}), 1500u);
    EXPECT_EQ(averageTimestampDelta({{0, 1000}}), 0u);
    EXPECT_EQ(averageTimestampDelta({}), 0u);
}

TEST(RecordedFrameBytes, GeometryIsCheckedBeforeAnyAllocation) {
    struct Case {
        uint32_t width, height;
        int32_t pixelFormat;
        std::optional<uint64_t> bytes;
    };
    // Sizes are computed in 64 bits (2048 × 1024 gives 2097152). A zero side, a side above 65535,
    // or a format with no bits per pixel gives nullopt.
    const Case cases[] = {
        {2048, 1024, 0x01080001, 2097152u},
        {65535, 65535, 0x02300018, 25769017350ull}, // would overflow 32 bits
        {0, 1024, 0x01080001, std::nullopt},
        {2048, 0, 0x01080001, std::nullopt},
        {65536, 16, 0x01080001, std::nullopt},
        {16, 70000, 0x01080001, std::nullopt},
        {16, 16, 0x01000001, std::nullopt}, // no bits per pixel
    };
    for (const auto& c : cases) {
        tessel::RecordingMetadata m;
        m.width = c.width;
        m.height = c.height;
        m.pixelFormat = c.pixelFormat;
        EXPECT_EQ(recordedFrameBytes(m), c.bytes) << c.width << "x" << c.height;
    }
}

// A byte that is not valid UTF-8 in a vendor text must not stop the write, and the file must read
// back.
TEST_F(MetadataFiles, VendorTextsThatAreNotUtf8StillWrite) {
    auto m = sampleRecordingMetadata();
    m.cameraVendor[0] = static_cast<char>(0xFF);
    EXPECT_TRUE(writeRecordingMetadata(dir_.path(), m));
    EXPECT_TRUE(readRecordingMetadata(dir_.path()));
}

} // namespace
