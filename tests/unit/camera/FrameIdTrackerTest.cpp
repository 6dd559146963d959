// The streaming thread's frame-id rules on their own: gaps with the 16-bit wrap, counter restarts, sessions
// with a frame offset, carried loss and the frame interval.

#include "camera/FrameIdTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The losses a tracker counts for a run of ids in one session with the given offset.
std::vector<int32_t> lossesOf(const std::vector<uint16_t>& ids, uint16_t offset = 1) {
    FrameIdTracker tracker;
    tracker.startSession(offset);
    std::vector<int32_t> losses;
    for (const uint16_t id : ids) {
        if (!tracker.isOldFrame(id, offset)) {
            losses.push_back(tracker.step(id).lost);
        }
    }
    return losses;
}

TEST(FrameIdStep, GapsCountTheIdsInBetween) {
    EXPECT_EQ(frameIdStep(13, 10).lost, 2);
    EXPECT_FALSE(frameIdStep(13, 10).counterRestarted);
    EXPECT_EQ(frameIdStep(11, 10).lost, 0);
    EXPECT_EQ(frameIdStep(3, 65535).lost, 2); // the wrap skips 0
    EXPECT_EQ(frameIdStep(1, 65535).lost, 0);
    EXPECT_EQ(frameIdStep(65535, 65534).lost, 0);
    EXPECT_EQ(frameIdStep(2, 65534).lost, 2); // 65535 and 1 lost; 0 is no id
}

TEST(FrameIdStep, OneAfterAnythingButTheLastIdIsARestart) {
    for (const uint16_t previous : {0, 1, 2, 500, 65534}) {
        const auto step = frameIdStep(1, static_cast<uint16_t>(previous));
        EXPECT_EQ(step.lost, 0) << previous;
        EXPECT_TRUE(step.counterRestarted) << previous;
    }
    EXPECT_FALSE(frameIdStep(1, 65535).counterRestarted);
}

TEST(FrameIdStep, ARepeatedOrZeroIdLosesNothing) {
    EXPECT_EQ(frameIdStep(10, 10).lost, 0); // delta 0 would be a loss of -1
    EXPECT_EQ(frameIdStep(0, 0).lost, 0);   // 0 counts as 1 on both sides
    EXPECT_EQ(frameIdStep(5, 0).lost, 3);   // the Part's rule: a previous of 0 counts as 1
}

TEST(FrameIdTracker, WrapCountsNoLoss) {
    EXPECT_EQ(lossesOf({65534, 65535, 1, 2}, 65534), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(lossesOf({65535, 3}, 65535), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(lossesOf({10, 13}, 10), (std::vector<int32_t>{0, 2}));
}

TEST(FrameIdTracker, OffsetOneStartsFromZeroAndDropsNothing) {
    FrameIdTracker tracker;
    tracker.startSession(1);
    EXPECT_EQ(tracker.previousFrameId(), 0);
    EXPECT_FALSE(tracker.isOldFrame(1, 1));
    const auto step = tracker.step(1);
    EXPECT_EQ(step.lost, 0);
    EXPECT_TRUE(step.counterRestarted);
}

TEST(FrameIdTracker, AnOffsetDropsOlderIdsUntilTheFirstNewOne) {
    FrameIdTracker tracker;
    tracker.startSession(100);
    EXPECT_EQ(tracker.previousFrameId(), 99);
    EXPECT_TRUE(tracker.isOldFrame(42, 100));
    EXPECT_TRUE(tracker.isOldFrame(99, 100));
    EXPECT_FALSE(tracker.isOldFrame(100, 100));
    EXPECT_EQ(tracker.step(100).lost, 0);
    // Drop-old has ended: a low id now is a restart of the count, not a frame of the earlier stream.
    EXPECT_FALSE(tracker.isOldFrame(1, 100));
}

TEST(FrameIdTracker, CarriedLossGoesWithTheNextFrameOnce) {
    FrameIdTracker tracker;
    tracker.carry(2);
    tracker.carry(3);
    EXPECT_EQ(tracker.takeCarried(), 5);
    EXPECT_EQ(tracker.takeCarried(), 0);
}

TEST(FrameIdTracker, IntervalNeedsAPreviousTimestampOfTheSameSession) {
    FrameIdTracker tracker;
    tracker.startSession(1);
    EXPECT_FALSE(tracker.interval(1'000'000));
    EXPECT_EQ(tracker.interval(6'000'000), 5'000'000u);
    EXPECT_FALSE(tracker.interval(5'000'000)); // a clock that went back measures nothing
    EXPECT_EQ(tracker.interval(7'000'000), 2'000'000u);
    tracker.startSession(50); // the first interval of a new session is not reported
    EXPECT_FALSE(tracker.interval(9'000'000));
    EXPECT_EQ(tracker.interval(9'500'000), 500'000u);
}

} // namespace
