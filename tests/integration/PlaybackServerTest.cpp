// Playback of a recording through the real server process: a recording built on disk, the requests on the
// request connection, the images on a UDP receiver on 127.0.0.1. One file reader keeps the frames in the
// order they were queued, so the tests compare frame sequences and never rates.

#include "SampleRecords.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace std::chrono_literals;
using tessel::UdpImageReceiver;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

namespace {

// Cast to int32_t for the metadata's pixel format; the received-image checks expect kWidth *
// kHeight = 768 bytes per frame, one byte per pixel.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 24;
constexpr uint32_t kFrames = 100;
// With the display rate of 25 that start() sends by default, one display interval is 40 ms, four
// 10 ms steps, as the expected sequences show: speed 1 gives 0, 4, 8, speed 2 gives 0, 8, 16 and
// speed 1/2 gives 0, 2, 4.
constexpr uint64_t kStepUs = 10'000;
// Recorded timestamps begin here, not at 0, so the header timestamp of frame 4 (5 040 000 us) and
// its elapsed time (40 ms) differ and each check tests its own field.
constexpr uint64_t kFirstUs = 5'000'000;

// 100 Mono8 frames, timestamps 10 000 us apart; each frame's bytes are its number.
struct Recording {
    // A timestampCount below kFrames writes fewer timestamps while the metadata still claims
    // kFrames frames, a recording that a start must refuse with OUT_OF_RANGE.
    explicit Recording(uint32_t timestampCount = kFrames) {
        auto metadata = testing_support::sampleRecordingMetadata();
        metadata.width = kWidth;
        metadata.height = kHeight;
        metadata.pixelFormat = static_cast<int32_t>(kMono8);
        metadata.countFrames = kFrames;
        // dir is built before this body runs, because members are initialized first even though it
        // is declared below, so its path exists here.
        EXPECT_TRUE(recording::writeRecordingMetadata(dir.path(), metadata));
        std::vector<FrameTimestamp> timestamps;
        for (uint32_t k = 0; k < timestampCount; ++k) {
            // Frame k gets kFirstUs + k * kStepUs; frame 99 lies at 5 990 000 us.
            timestamps.push_back({k, kFirstUs + k * kStepUs});
        }
        EXPECT_TRUE(recording::writeRecordingTimestamps(dir.path(), timestamps));
        for (uint32_t k = 0; k < kFrames; ++k) {
            // The frame path can lie in a subfolder, so its parent is created before each write.
            const fs::path path = recording::rawFramePath(dir.path(), k);
            fs::create_directories(path.parent_path());
            // Every byte equals k, so any pixel names its frame; k stays below 100 and fits one
            // byte, which the pixels.front() check relies on.
            const std::vector<char> bytes(kWidth * kHeight, static_cast<char>(k));
            std::ofstream(path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    testing_support::TempDir dir;
};

// A fraction; the tests treat {-1, -1} as forward and any zero numerator or denominator as a hold.
struct Speed {
    int32_t numerator;
    int32_t denominator;
};

class PlaybackServer : public ::testing::Test {
protected:
    // Each test gets its own server process; the assertions end the test if the server never
    // listens or the connection fails, and the 10 s timeout bounds how long a missing reply can
    // stall it.
    void SetUp() override {
        ASSERT_TRUE(server_.waitListening());
        ASSERT_TRUE(client_.connect(server_.port()));
        client_.setReceiveTimeout(10s);
    }

    int32_t start(const fs::path& directory, int32_t startFrame, Speed speed, bool loop = false,
                  int32_t displayRate = 25) {
        StartPlaybackRequestInfo info;
        // Images go to this fixture's receiver, whatever port it was given.
        info.udpPort = receiver_.port();
        GeneralUtility::CopyStringToCharArray(directory.string(), info.invariants.recordingPath);
        // A single reader, on which every frame-sequence comparison depends.
        info.invariants.fileReaderCount = 1;
        info.invariants.decimation = 0;
        info.invariants.displayFrameRate = displayRate;
        info.properties.loop = loop;
        info.properties.restartFrame = startFrame;
        info.properties.speed = {speed.numerator, speed.denominator};
        EXPECT_TRUE(client_.sendRequest(START_PLAYBACK, info));
        auto reply = client_.receiveReply();
        EXPECT_TRUE(reply);
        // -1000 is no code the tests expect, so a missing or malformed reply fails the caller's
        // comparison.
        if (!reply || reply->body.size() != sizeof(int32_t)) {
            return -1000;
        }
        // A start answers with its code twice, in the header and as the body; the refused-start
        // cases read their codes from this return value.
        EXPECT_EQ(reply->header.error, reply->as<int32_t>());
        return reply->as<int32_t>();
    }

    // Only the properties named in mask take effect; the body carries the session number, which
    // each restart raises by one (1, 2, 3 in ARestartBeginsANewSessionWhileRunning) and a hold
    // alone leaves as it was.
    int32_t change(uint32_t mask, int32_t restartFrame, Speed speed, bool hold = false) {
        ChangePlaybackRequestInfo info;
        info.changeMask = mask;
        info.properties.restartFrame = restartFrame;
        info.properties.hold = hold;
        info.properties.speed = {speed.numerator, speed.denominator};
        EXPECT_TRUE(client_.sendRequest(CHANGE_PLAYBACK, info));
        auto reply = client_.receiveReply();
        EXPECT_TRUE(reply);
        if (!reply || reply->body.size() != sizeof(int32_t)) {
            return -1000;
        }
        EXPECT_EQ(reply->header.error, tessel::SUCCESS);
        return reply->as<int32_t>();
    }

    // Afterwards nothing of this playback remains, so the next start in a loop of cases sees only
    // its own images.
    void stop() {
        ASSERT_TRUE(client_.sendEmptyRequest(STOP_PLAYBACK));
        auto reply = client_.receiveReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->header.error, tessel::SUCCESS);
        // Packets sent before the stop may still be on their way.
        while (!receiver_.nothingArrives(200ms)) {
        }
        // Once 200 ms pass with nothing arriving, images already queued are discarded with a zero
        // wait.
        while (receiver_.waitImage(0ms)) {
        }
    }

    // Returns fewer than n when a wait comes back empty, recording a failure without ending the
    // test, so callers check the size before indexing.
    std::vector<tessel::ReceivedImage> images(size_t n) {
        std::vector<tessel::ReceivedImage> result;
        while (result.size() < n) {
            auto image = receiver_.waitImage();
            if (!image) {
                ADD_FAILURE() << "only " << result.size() << " of " << n << " images arrived";
                break;
            }
            result.push_back(std::move(*image));
        }
        return result;
    }

    std::vector<int32_t> frames(size_t n) {
        std::vector<int32_t> ids;
        for (const auto& image : images(n)) {
            ids.push_back(image.header.frameId);
        }
        return ids;
    }

    // The next image of the given session; images of earlier sessions still on their way are passed over.
    std::optional<tessel::ReceivedImage> firstOfSession(int32_t session) {
        // Gives up after 1000 images, so a session that never begins ends the search instead of
        // reading forever.
        for (int i = 0; i < 1000; ++i) {
            auto image = receiver_.waitImage();
            if (!image) {
                return std::nullopt;
            }
            if (image->header.sessionId == session) {
                return image;
            }
        }
        return std::nullopt;
    }

    // Declared first, so the server is constructed before the client and receiver and destroyed
    // after them.
    ServerProcess server_;
    tessel::ProtocolClient client_;
    UdpImageReceiver receiver_;
};

TEST_F(PlaybackServer, SlotsOfTheDisplayIntervalPickTheFramesInEachDirection) {
    struct Case {
        const char* name;
        int32_t startFrame;
        Speed speed;
        bool loop;
        std::vector<int32_t> expected;
    };
    // Backward play without loop repeats 0 and forward play repeats 99; with loop, a backward step
    // from 0 goes to 99 and a forward one past 99 to 0.
    const std::vector<Case> cases = {
        {"speed 1", 0, {1, 1}, false, {0, 4, 8, 12, 16}},
        {"speed 2", 0, {2, 1}, false, {0, 8, 16, 24}},
        {"speed 1/2", 0, {1, 2}, false, {0, 2, 4, 6, 8}},
        {"speed -1/-1 is forward", 0, {-1, -1}, false, {0, 4, 8}},
        {"backward holds at frame 0", 20, {-1, 1}, false, {20, 16, 12, 8, 4, 0, 0, 0}},
        {"forward holds at the end", 90, {1, 1}, false, {90, 92, 96, 99, 99, 99}},
        {"loop wraps to frame 0", 90, {1, 1}, true, {90, 92, 96, 99, 0, 4, 8}},
        {"loop wraps backward to the end", 4, {-1, 1}, true, {4, 0, 99, 96}},
    };
    Recording recording;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts after the previous one's stop(), which is why session 0 and sequence
        // ids counting from 0 are expected.
        ASSERT_EQ(start(recording.dir.path(), c.startFrame, c.speed, c.loop), tessel::SUCCESS);
        const auto received = images(c.expected.size());
        std::vector<int32_t> ids;
        for (size_t i = 0; i < received.size(); ++i) {
            const THUMBNAIL_HEADER& h = received[i].header;
            ids.push_back(h.frameId);
            EXPECT_EQ(h.sessionId, 0);
            EXPECT_EQ(h.sequenceId, static_cast<int32_t>(i));
            // For frame 8: timestamp 5 080 000 us, elapsed 80 ms, counted from frame 0.
            EXPECT_EQ(h.timestamp, kFirstUs + static_cast<uint64_t>(h.frameId) * kStepUs);
            EXPECT_EQ(h.elapsedMs, static_cast<uint64_t>(h.frameId) * kStepUs / 1000);
            EXPECT_EQ(h.width, kWidth);
            EXPECT_EQ(h.height, kHeight);
            ASSERT_EQ(received[i].pixels.size(), kWidth * kHeight);
            EXPECT_EQ(received[i].pixels.front(), static_cast<uint8_t>(h.frameId));
        }
        EXPECT_EQ(ids, c.expected);
        stop();
    }
}

TEST_F(PlaybackServer, ARestartBeginsANewSessionWhileRunning) {
    Recording recording;
    ASSERT_EQ(start(recording.dir.path(), 0, {1, 1}), tessel::SUCCESS);
    const auto before = images(3);
    ASSERT_EQ(before.size(), 3u);

    // Session 1 starts at frame 50, while sequence ids keep rising across the restart rather than
    // starting over.
    EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyRestart, 50, {1, 1}), 1);
    auto first = firstOfSession(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->header.frameId, 50);
    EXPECT_GT(first->header.sequenceId, before.back().header.sequenceId);
    std::vector<int32_t> ids{first->header.frameId};
    int32_t sequence = first->header.sequenceId;
    for (const auto& image : images(2)) {
        EXPECT_EQ(image.header.sessionId, 1);
        EXPECT_EQ(image.header.sequenceId, ++sequence);
        ids.push_back(image.header.frameId);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{50, 52, 56}));

    // Restart -1 changes only the speed, yet begins a session. Once frame 99 came twice the position is past
    // the end, so playing backward at twice the speed goes on from there.
    int endFrames = 0;
    // Without loop, forward play holds at 99, so two copies of it show the position has reached
    // the end; 1000 images bound the wait.
    for (int i = 0; i < 1000 && endFrames < 2; ++i) {
        auto image = receiver_.waitImage();
        ASSERT_TRUE(image);
        endFrames += image->header.sessionId == 1 && image->header.frameId == 99 ? 1 : 0;
    }
    ASSERT_EQ(endFrames, 2);
    // Changed on hold: a pass running during the change may take the direction from before and after it.
    EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyHold, 0, {1, 1}, true), 1);
    while (!receiver_.nothingArrives(200ms)) {
    }
    EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyRestart, -1, {-2, 1}), 2);
    EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyHold, 0, {1, 1}, false), 2);
    auto backward = firstOfSession(2);
    ASSERT_TRUE(backward);
    ids = {backward->header.frameId};
    for (const auto& image : images(3)) {
        ids.push_back(image.header.frameId);
    }
    // At speed -2 each slot moves eight frames: 96, 88, 80 after 99.
    EXPECT_EQ(ids, (std::vector<int32_t>{99, 96, 88, 80}));

    // Restart and hold together: the restart clears the hold.
    EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyRestart | ChangePlaybackRequestInfo::kApplyHold, 10,
                     {1, 1}, true),
              3);
    // The hold requested together with the restart does not stop session 3 from sending.
    auto resumed = firstOfSession(3);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->header.frameId, 10);
    // From 10 at speed 1 come 12, then 16, as from 90 the first test expects 92, then 96.
    EXPECT_EQ(frames(2), (std::vector<int32_t>{12, 16}));
}

// A speed of 0 has no slot to advance by: playback holds instead of dividing by zero, and a later speed
// resumes it.
TEST_F(PlaybackServer, SpeedZeroHolds) {
    Recording recording;
    // {0, 1}, {0, 0} and {3, 0} each start without error, yet nothing is sent for 300 ms.
    for (const Speed zero : {Speed{0, 1}, Speed{0, 0}, Speed{3, 0}}) {
        SCOPED_TRACE(testing::Message() << zero.numerator << "/" << zero.denominator);
        ASSERT_EQ(start(recording.dir.path(), 0, zero), tessel::SUCCESS);
        EXPECT_TRUE(receiver_.nothingArrives(300ms));
        // The restart ends the hold: session 1 begins at frame 40 and the next image is 44, one
        // display interval on.
        EXPECT_EQ(change(ChangePlaybackRequestInfo::kApplyRestart, 40, {1, 1}), 1);
        auto first = firstOfSession(1);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->header.frameId, 40);
        EXPECT_EQ(frames(1), (std::vector<int32_t>{44}));
        stop();
    }
}

TEST_F(PlaybackServer, AMissingFrameFileSendsAHeaderWithoutImage) {
    Recording recording;
    // Frame 4 is the second one sent at speed 1, so its slot falls on the missing file.
    fs::remove(recording::rawFramePath(recording.dir.path(), 4));
    ASSERT_EQ(start(recording.dir.path(), 0, {1, 1}), tessel::SUCCESS);
    const auto received = images(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].header.frameId, 0);
    EXPECT_EQ(received[0].pixels.size(), kWidth * kHeight);
    EXPECT_EQ(received[1].header.frameId, 4);
    // The header still goes out, with no packets and zero image bytes, keeping frame 4's timestamp
    // from the timestamps file, and playback goes on to frame 8.
    EXPECT_EQ(received[1].header.packetCount, 0u);
    EXPECT_EQ(received[1].header.imageBytes, 0u);
    EXPECT_TRUE(received[1].pixels.empty());
    EXPECT_EQ(received[1].header.timestamp, kFirstUs + 4 * kStepUs);
    EXPECT_EQ(received[2].header.frameId, 8);
    EXPECT_EQ(received[2].pixels.size(), kWidth * kHeight);
}

TEST_F(PlaybackServer, RefusedStartsReturnTheirCodeAndLeavePlaybackRunning) {
    Recording recording;
    // 99 timestamps for the 100 frames its metadata claims.
    Recording shortTimestamps(kFrames - 1);
    testing_support::TempDir empty;
    // Looping, so the first playback never runs out of frames.
    ASSERT_EQ(start(recording.dir.path(), 0, {1, 1}, true), tessel::SUCCESS);
    ASSERT_EQ(images(1).size(), 1u);

    struct Case {
        const char* name;
        fs::path directory;
        int32_t startFrame;
        int32_t displayRate;
        int32_t expected;
    };
    // A start frame equal to kFrames, 100, is one past the last frame, 99.
    const std::vector<Case> cases = {
        {"start frame equal to the count", recording.dir.path(), static_cast<int32_t>(kFrames), 25,
         tessel::OUT_OF_RANGE},
        {"start frame -1", recording.dir.path(), -1, 25, tessel::OUT_OF_RANGE},
        {"fewer timestamps than frames", shortTimestamps.dir.path(), 0, 25, tessel::OUT_OF_RANGE},
        {"no metadata", empty.path(), 0, 25, tessel::NOT_EXIST},
        {"display rate 0", recording.dir.path(), 0, 0, tessel::INVALID},
        {"negative display rate", recording.dir.path(), 0, -25, tessel::INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start(c.directory, c.startFrame, {1, 1}, false, c.displayRate), c.expected);
    }
    // The first playback goes on in its session.
    while (receiver_.waitImage(0ms)) {
    }
    // After the refusals and draining what was queued, two images still come from session 0 with
    // consecutive sequence ids, so no refused start began a session or stopped the running one.
    const auto later = images(2);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].header.sessionId, 0);
    EXPECT_EQ(later[1].header.sequenceId, later[0].header.sequenceId + 1);
}

} // namespace
