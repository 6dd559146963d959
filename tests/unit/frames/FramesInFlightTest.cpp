// The frames-in-flight rule computed in 64 bits, never below 1, with clear refusals.
#include "frames/FramesInFlight.h"
#include "frames/TarnException.h"
#include "tessel/Protocol.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An adapter kind used only as something other than kSmallBufferAdapterKind, so the limit is
// bounded both by the buffer count and by how many frames fit the capacity.
constexpr int32_t kOtherAdapter = 5555;

// Runs the computation and returns the refusal text, also checking that the code is INVALID; if
// nothing is thrown it records a failure and returns an empty string, which then also fails the
// caller's comparison.
std::string refusal(int32_t adapterKind, uint32_t bufferCount, uint64_t frameBytes, int32_t factor) {
    try {
        computeFramesInFlightLimit(adapterKind, bufferCount, frameBytes, factor);
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::INVALID);
        return e.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

TEST(FramesInFlight, TheLimitIsOneBelowTheBuffersOrTheFramesThatFitTheCapacity) {
    EXPECT_EQ(computeFramesInFlightLimit(kSmallBufferAdapterKind, 20, 10'000'000, 18), 19);
    // The capacity for factor 18 is 2,087,714,816 bytes, so 208 frames of 10,000,000 bytes fit;
    // min(208, 500) - 1 = 207.
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 500, 10'000'000, 18), 207);
    // 7964 << 18 = 2,087,714,816; the frame-limit capacity is 7964 bytes shifted left by the
    // factor.
    EXPECT_EQ(frameLimitCapacityBytes(18), 2'087'714'816u);
}

TEST(FramesInFlight, FactorsAbove18AreComputedIn64Bits) {
    // In 32 bits 7964 << 19 is negative; in 64 bits it is 4,175,429,632.
    EXPECT_EQ(frameLimitCapacityBytes(19), 4'175'429'632u);
    // 4,175,429,632 / 10,000,000 gives 417 frames; min(417, 500) - 1 = 416.
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 500, 10'000'000, 19), 416);
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 500, 10'000'000, 32), 499); // the buffer count bounds
    // The ring buffer capacity uses 8000 bytes as its base, not the 7964 of the frame-limit
    // capacity.
    EXPECT_EQ(ringBufferCapacityBytes(32), 8000ull << 32);
    EXPECT_EQ(ringBufferCapacityBytes(0), 8000u);
}

TEST(FramesInFlight, TheLimitNeverGoesBelowOne) {
    // Exactly one frame fits: min(1, 500) - 1 would be 0, and a camera that may lend nothing stalls.
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 500, 7964, 0), 1);
    // One buffer gives min(fit, 1) - 1 = 0, raised to 1; zero buffers are raised to 1 the same
    // way.
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 1, 100, 18), 1);
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 0, 100, 18), 1);
    EXPECT_EQ(computeFramesInFlightLimit(kSmallBufferAdapterKind, 1, 100, 18), 1);
    EXPECT_EQ(computeFramesInFlightLimit(kSmallBufferAdapterKind, 0, 0, -4), 1)
        << "the small-buffer rule looks at neither frame size nor factor";
    // With 2 and 3 buffers the rule is an ordinary min - 1 above the floor: 1 and 2.
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 2, 100, 18), 1);
    EXPECT_EQ(computeFramesInFlightLimit(kOtherAdapter, 3, 100, 18), 2);
}

TEST(FramesInFlight, ZeroAndOversizeFramesAreRefusedWithAClearError) {
    EXPECT_EQ(
        refusal(kOtherAdapter, 500, 0, 18),
        "Cannot compute the frames-in-flight limit for a frame of 0 bytes. Check the width, height and pixel "
        "format of the camera.");
    // Larger than the capacity: the old rule gave min(0, 500) - 1 = -1, which the Dispatcher took as no
    // limit.
    EXPECT_EQ(
        refusal(kOtherAdapter, 500, 7965, 0),
        "A frame of 7965 bytes does not fit the frames-in-flight capacity of 7964 bytes (ring buffer factor "
        "0). Please, make sure to increase the ring buffer factor or reduce the image size!");
    // 3,000,000,000 bytes is above the factor-18 capacity of 2,087,714,816, so it is refused; only
    // the start of the message is checked.
    EXPECT_EQ(refusal(kOtherAdapter, 500, 3'000'000'000, 18).substr(0, 29), "A frame of 3000000000 bytes d");
}

TEST(FramesInFlight, FactorsOutsideTheRangeAreRefused) {
    EXPECT_EQ(refusal(kOtherAdapter, 500, 100, -1),
              "The ring buffer factor -1 is outside the accepted range 0 to 32.");
    EXPECT_EQ(refusal(kOtherAdapter, 500, 100, 33),
              "The ring buffer factor 33 is outside the accepted range 0 to 32.");
    // Factor 40 is outside 0 to 32, so the ring buffer capacity is refused as well, not only the
    // frames-in-flight limit.
    EXPECT_THROW(ringBufferCapacityBytes(40), TarnException);
}

} // namespace
