// Frame pacing of a PTP-gated recording.
#include "frames/FramePacer.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Period 10,000,000 ns (100 frames per second), tolerance 1,000,000 ns, expected 1,000,000,000.
FramePacer pacerAtOneSecond() {
    // init takes gate time, frame offset, frame rate and tolerance; the period is 1e9 / 100 =
    // 10,000,000 ns, and expected is gate + offset × period.
    FramePacer pacer;
    pacer.init(1'000'000'000, 0, 100, 1'000'000);
    EXPECT_EQ(pacer.period(), 10'000'000u);
    EXPECT_EQ(pacer.expected(), 1'000'000'000u);
    return pacer;
}

// skipped counts grid periods reported by check; nextExpected is the pacer's expectation after
// that check.
struct PacingCase {
    const char* name;
    uint64_t timestamp;
    bool accept;
    int32_t skipped;
    uint64_t nextExpected;
};

TEST(FramePacer, AcceptsOnTheGridRefusesEarlyFramesCountsSkippedPeriodsAndResyncs) {
    // Traces from expected 1,000,000,000: +500,000 is within tolerance, so it is accepted and
    // expected = timestamp + period; −2,000,000 is early, refused, and the grid moves one period;
    // +30,200,000 is three periods late plus 200,000, accepted with 3 skipped; +25,000,000 lies
    // halfway between grid points, refused, with the grid moved to 1,030,000,000; +500,000,000
    // resyncs to the timestamp and reports 10 skipped, not 50.
    const PacingCase cases[] = {
        {"within the window", 1'000'500'000, true, 0, 1'010'500'000},
        {"early", 998'000'000, false, 1, 1'010'000'000},
        {"late by three periods", 1'030'200'000, true, 3, 1'040'200'000},
        {"between grid points", 1'025'000'000, false, 3, 1'030'000'000},
        {"far too late: resync", 1'500'000'000, true, 10, 1'510'000'000},
    };
    for (const auto& c : cases) {
        // A fresh pacer per case keeps the cases independent.
        FramePacer pacer = pacerAtOneSecond();
        const PacingResult result = pacer.check(c.timestamp);
        EXPECT_EQ(result.accept, c.accept) << c.name;
        EXPECT_EQ(result.skipped, c.skipped) << c.name;
        EXPECT_EQ(result.expected, 1'000'000'000u) << c.name << ": the expectation as the check began";
        EXPECT_EQ(pacer.expected(), c.nextExpected) << c.name;
    }
}

TEST(FramePacer, EarlyFramesMoveTheGridOnWithoutLimit) {
    FramePacer pacer = pacerAtOneSecond();
    // The same early timestamp, repeated 20 times, is refused each time, and each refusal adds one
    // period to expected, with no cap.
    for (int i = 1; i <= 20; ++i) {
        const auto result = pacer.check(500'000'000);
        EXPECT_FALSE(result.accept);
        EXPECT_EQ(result.skipped, 1);
        EXPECT_EQ(pacer.expected(), 1'000'000'000u + static_cast<uint64_t>(i) * 10'000'000u);
    }
}

TEST(FramePacer, SwitchedOffAcceptsEveryFrameAndFollowsIt) {
    FramePacer pacer;
    // With tolerance off, even timestamps that go backwards (3e9, then 2e9) are accepted, and
    // expected becomes timestamp + period.
    pacer.init(1'000'000'000, 0, 100, FramePacer::kToleranceOff);
    for (const uint64_t t :
         {uint64_t{5}, uint64_t{999'999'999}, uint64_t{3'000'000'000}, uint64_t{2'000'000'000}}) {
        const auto result = pacer.check(t);
        EXPECT_TRUE(result.accept);
        EXPECT_EQ(result.skipped, 0);
        EXPECT_EQ(pacer.expected(), t + 10'000'000);
    }
}

// At 50 fps the period is 20,000,000 ns, so offset 3 puts the first expectation 60,000,000 ns
// after the gate.
TEST(FramePacer, InitPlacesTheFirstExpectationAfterTheOffset) {
    FramePacer pacer;
    const uint64_t gate = 77'000'000'000;
    pacer.init(gate, 3, 50, 1000);
    EXPECT_EQ(pacer.expected(), gate + 60'000'000);
    EXPECT_EQ(pacer.gateTime(), gate);
    EXPECT_EQ(pacer.frameRate(), 50u);
    EXPECT_EQ(pacer.tolerance(), 1000u);
    // The offset times the period in 64 bits: 65535 frames at 1 fps is past 2^32 ns.
    pacer.init(0, 65535, 1, 1000);
    EXPECT_EQ(pacer.expected(), 65'535'000'000'000u);
}

TEST(FramePacer, FrameRateZeroMeansNoPacingWithALogLine) {
    testing_support::LogCapture log;
    FramePacer pacer;
    // Rate 0 yields period 0, so init logs a warning, and check accepts everything with expected
    // equal to the timestamp (t + 0).
    pacer.init(1'000'000'000, 3, 0, 1'000'000);
    EXPECT_TRUE(
        log.hasLine("[warning] Frame pacing is off: a frame rate of 0 gives no frame period. Every frame is "
                    "accepted."));
    EXPECT_EQ(pacer.period(), 0u);
    for (const uint64_t t : {uint64_t{1}, uint64_t{999'000'000}, uint64_t{5'000'000'000}}) {
        const auto result = pacer.check(t);
        EXPECT_TRUE(result.accept);
        EXPECT_EQ(result.skipped, 0);
        EXPECT_EQ(pacer.expected(), t);
    }
}

TEST(FramePacer, ResyncAndClear) {
    FramePacer pacer = pacerAtOneSecond();
    // resync sets expected directly; the next frame, 300,000 ns later, is within tolerance and
    // moves expected one period past itself.
    pacer.resync(2'000'000'000);
    EXPECT_EQ(pacer.expected(), 2'000'000'000u);
    const auto result = pacer.check(2'000'300'000);
    EXPECT_TRUE(result.accept);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(pacer.expected(), 2'010'300'000u);

    // clear zeroes every field, leaving period 0, so later checks behave like the rate-0 case.
    pacer.clear();
    EXPECT_EQ(pacer.gateTime(), 0u);
    EXPECT_EQ(pacer.frameRate(), 0u);
    EXPECT_EQ(pacer.period(), 0u);
    EXPECT_EQ(pacer.tolerance(), 0u);
    EXPECT_EQ(pacer.expected(), 0u);
    // A cleared pacer has no grid: it never reports skips.
    EXPECT_TRUE(pacer.check(123).accept);
    EXPECT_EQ(pacer.check(456).skipped, 0);
}

TEST(FramePacer, AResyncAfterAnIdGapKeepsTheNextFrameOnTheGrid) {
    // The streaming thread resyncs on the frame after a gap before it checks it.
    FramePacer pacer = pacerAtOneSecond();
    // Resyncing to the gap frame's own timestamp lands it exactly on the grid, so it is accepted
    // with nothing skipped.
    EXPECT_TRUE(pacer.check(1'000'000'000).accept);
    pacer.resync(1'250'000'000); // frames lost on the wire
    const auto result = pacer.check(1'250'000'000);
    EXPECT_TRUE(result.accept);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(pacer.expected(), 1'260'000'000u);
}

} // namespace
