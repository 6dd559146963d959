// The slot rule of playback on its own: which frames a playback sends from a start frame, at a speed, with or
// without loop, pass after pass, without threads, files or sockets.

#include "recording/PlaybackSlots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A recording at 100 frames a second, timestamps exactly 10,000 us apart, starting at `firstUs`.
std::vector<FrameTimestamp> evenlySpaced(uint32_t frames, uint64_t firstUs = 0) {
    std::vector<FrameTimestamp> timestamps;
    for (uint32_t k = 0; k < frames; ++k) {
        timestamps.push_back({k, firstUs + uint64_t{k} * 10'000});
    }
    return timestamps;
}

// The frames picked over `picks` slots, passing bounds and scans as the playback thread does (one reader, so
// each pass picks at most one frame).
std::vector<int32_t> framesSent(const std::vector<FrameTimestamp>& timestamps, int32_t start,
                                uint64_t slotLength, bool forward, bool loop, std::size_t picks) {
    std::vector<int32_t> sent;
    playback::Position at = playback::positionAt(timestamps, start);
    for (std::size_t pass = 0; pass < 4 * picks && sent.size() < picks; ++pass) {
        at = playback::keepWithinRecording(timestamps, at, loop, forward);
        const auto pick = playback::pickFrameForSlot(timestamps, at, slotLength, forward);
        if (pick.frame) {
            sent.push_back(*pick.frame);
        }
        at = pick.next;
    }
    return sent;
}

TEST(PlaybackSlots, OneFramePerSlotCountedFromTheFirstTimestamp) {
    constexpr uint64_t kDisplayPeriod = 40'000; // 25 frames a second
    struct Case {
        const char* name;
        uint32_t frames;
        int32_t start;
        uint64_t slotLength;
        bool forward;
        bool loop;
        std::vector<int32_t> sent;
        uint64_t firstUs = 0;
    };
    const Case cases[] = {
        {"speed 1", 100, 0, kDisplayPeriod, true, false, {0, 4, 8, 12}},
        {"speed 2", 100, 0, 2 * kDisplayPeriod, true, false, {0, 8, 16}},
        {"speed 1/2", 100, 0, kDisplayPeriod / 2, true, false, {0, 2, 4}},
        // Frame 0 again on every pass once the scan passed it.
        {"backward", 100, 20, kDisplayPeriod, false, false, {20, 16, 12, 8, 4, 0, 0, 0}},
        // 92, not 94, follows 90; 99 is the end frame picked as the scan passes the end, then on every pass.
        {"to the end", 100, 90, kDisplayPeriod, true, false, {90, 92, 96, 99, 99, 99}},
        {"to the end with loop", 100, 90, kDisplayPeriod, true, true, {90, 92, 96, 99, 0, 4, 8}},
        {"backward with loop", 100, 4, kDisplayPeriod, false, true, {4, 0, 99, 96, 92}},
        // The slots start at the first timestamp, wherever the camera's clock stood.
        {"late first timestamp", 100, 0, kDisplayPeriod, true, false, {0, 4, 8}, 7'000'003},
        {"start beyond the end", 10, 50, kDisplayPeriod, true, false, {9, 9}},
        {"one frame", 1, 0, kDisplayPeriod, true, false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto timestamps = evenlySpaced(c.frames, c.firstUs);
        EXPECT_EQ(framesSent(timestamps, c.start, c.slotLength, c.forward, c.loop, c.sent.size()), c.sent)
            << c.name;
    }
}

// Frames whose timestamps crowd into one slot or leave slots empty: one frame per occupied slot.
TEST(PlaybackSlots, EmptySlotsArePassedOverAndCrowdedOnesSendOneFrame) {
    const std::vector<FrameTimestamp> timestamps = {{0, 0},      {1, 1'000},   {2, 2'000},  {3, 95'000},
                                                    {4, 96'000}, {5, 250'000}, {6, 251'000}};
    EXPECT_EQ(framesSent(timestamps, 0, 40'000, true, false, 4), (std::vector<int32_t>{0, 3, 5, 6}));
    EXPECT_EQ(framesSent(timestamps, 6, 40'000, false, false, 4), (std::vector<int32_t>{6, 4, 2, 0}));
}

} // namespace
