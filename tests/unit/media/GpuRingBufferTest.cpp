// The GPU staging ring on the emulated device (LUMORA_GPU_EMULATION=1).
#include "media/GpuRingBuffer.h"

#include "frames/TarnException.h"
#include "platform/gpu/CpuDeviceServices.h"
#include "tessel/Protocol.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace platform::gpu;

// Each test asserts in SetUp that emulation was requested, so a run without it stops there instead
// of meeting a real device or none. The helpers below reach the emulated device directly.
class GpuRingBufferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gpuEmulationRequested()) << "run with LUMORA_GPU_EMULATION=1"; }

    // A reference dynamic_cast throws std::bad_cast when the device services are not the CPU
    // emulation, so this counter only works in emulated runs.
    static uint64_t deviceBytesInUse() {
        return dynamic_cast<CpuDeviceServices&>(deviceServices()).deviceBytesInUse();
    }
    // A failed copy is recorded as a test failure, but the zero-filled vector is still returned,
    // so the caller's comparison fails as well.
    static std::vector<uint8_t> readBack(const uint8_t* device, std::size_t length) {
        std::vector<uint8_t> host(length);
        EXPECT_EQ(deviceServices().copy(host.data(), device, length, CopyKind::DeviceToHost),
                  GpuError::Success);
        return host;
    }
};

// The exact text that both push and reserve throw when one frame is longer than the whole ring.
// Capacity prints as a signed number and length as an unsigned one.
std::string sizeError(int64_t capacity, uint64_t length) {
    return "The GPU ring buffer size of " + std::to_string(capacity) +
           " bytes does not have enough memory to store the requested data of size " +
           std::to_string(length) +
           " bytes. Please, make sure to increase the ring buffer factor for allocating more memory!";
}

// Factor 0 gives 8000 bytes. Frames of 3000 bytes land at 0 and 3000. The third would end at 6000
// + 3000 = 9000 > 8000, so it wraps to 0. Reserve follows the same path as push, so the two
// cursors stay equal after each pair.
TEST_F(GpuRingBufferTest, FactorZeroPlacesThreeFramesAtZeroThenThreeThousandThenZero) {
    GpuRingBuffer ring(0, 0);
    EXPECT_EQ(ring.capacity(), 8000);
    EXPECT_EQ(ring.device(), 0);
    const std::vector<uint8_t> frames[] = {std::vector<uint8_t>(3000, 0x11), std::vector<uint8_t>(3000, 0x22),
                                           std::vector<uint8_t>(3000, 0x33)};
    const uint64_t expectedOffsets[] = {0, 3000, 0};
    for (int i = 0; i < 3; ++i) {
        ring.push(frames[i].data(), frames[i].size());
        uint8_t* address = ring.reserve(frames[i].size());
        EXPECT_EQ(static_cast<uint64_t>(address - ring.data()), expectedOffsets[i]) << i;
        EXPECT_EQ(ring.pushCursor(), ring.reserveCursor());
        // The reserved address is where the push has just put the data.
        EXPECT_EQ(readBack(address, frames[i].size()), frames[i]) << i;
    }
    // After the wrap the push cursor is the end of the last write: 0 + 3000.
    EXPECT_EQ(ring.pushCursor(), 3000u);
}

// An 8001-byte frame can never fit in 8000 bytes, so it is refused before either cursor moves.
// Both stay at 3000. A full 8000 bytes from cursor 3000 would end at 11000, so it wraps to 0 and
// then fills the ring exactly.
TEST_F(GpuRingBufferTest, AFrameLargerThanTheRingIsRefusedAndChangesNothing) {
    GpuRingBuffer ring(0, 0);
    const std::vector<uint8_t> small(3000, 1);
    ring.push(small.data(), small.size());
    ring.reserve(small.size());
    const std::vector<uint8_t> big(8001, 2);
    try {
        ring.push(big.data(), big.size());
        FAIL() << "push accepted 8001 bytes";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::GENERAL);
        EXPECT_EQ(std::string(e.what()), sizeError(8000, 8001));
    }
    try {
        ring.reserve(big.size());
        FAIL() << "reserve accepted 8001 bytes";
    } catch (const TarnException& e) {
        EXPECT_EQ(std::string(e.what()), sizeError(8000, 8001));
    }
    EXPECT_EQ(ring.pushCursor(), 3000u);
    EXPECT_EQ(ring.reserveCursor(), 3000u);
    // Exactly the capacity fits (after a wrap).
    const std::vector<uint8_t> full(8000, 3);
    ring.push(full.data(), full.size());
    EXPECT_EQ(ring.reserve(full.size()), ring.data());
}

// A copy from a null source fails after the placement is decided. Without a wrap the cursor stays
// put (3000). From 6000 the next 3000 bytes must wrap to 0 first, and that move stays after the
// copy fails.
TEST_F(GpuRingBufferTest, AFailedCopyKeepsTheCursorExceptForAWrapAlreadyMade) {
    GpuRingBuffer ring(0, 0);
    const std::vector<uint8_t> frame(3000, 7);
    ring.push(frame.data(), frame.size());
    try {
        ring.push(nullptr, 3000);
        FAIL() << "copy from null accepted";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::GENERAL);
        EXPECT_EQ(std::string(e.what()),
                  "Failed to copy CPU to GPU memory. (error code: 'invalid argument')");
    }
    EXPECT_EQ(ring.pushCursor(), 3000u);
    ring.push(frame.data(), frame.size());
    EXPECT_EQ(ring.pushCursor(), 6000u);
    EXPECT_THROW(ring.push(nullptr, 3000), TarnException); // wraps to 0, then fails
    EXPECT_EQ(ring.pushCursor(), 0u);
    // The device error was read and cleared while the exception text was built, so no stale error
    // is left for the next device call.
    EXPECT_EQ(deviceServices().peekAtLastError(), GpuError::Success)
        << "the error was taken into the message";
}

// Capacity is 8000 << factor: factor 4 gives 128000, factor 0 gives 8000, factor 19 gives
// 4,194,304,000. Release returns exactly that much to the emulated device. The cursors are kept,
// but later pushes and reserves throw because there is no memory.
TEST_F(GpuRingBufferTest, ReleaseDropsTheMemoryAndKeepsTheCursors) {
    const uint64_t before = deviceBytesInUse();
    GpuRingBuffer ring(0, 4);
    EXPECT_EQ(ring.capacity(), 128'000);
    EXPECT_EQ(deviceBytesInUse(), before + 128'000);
    const std::vector<uint8_t> frame(1000, 9);
    ring.push(frame.data(), frame.size());
    ring.reserve(frame.size());
    ring.release();
    EXPECT_EQ(ring.data(), nullptr);
    EXPECT_EQ(deviceBytesInUse(), before);
    EXPECT_EQ(ring.pushCursor(), 1000u);
    EXPECT_EQ(ring.reserveCursor(), 1000u);
    EXPECT_THROW(ring.push(frame.data(), frame.size()), TarnException);
    EXPECT_THROW(ring.reserve(frame.size()), TarnException);
}

// Three ways construction throws: an unknown device ordinal and an allocation larger than what is
// left both give GENERAL, and a factor outside 0 to 32 gives INVALID.
TEST_F(GpuRingBufferTest, ConstructionFailures) {
    try {
        GpuRingBuffer ring(3, 0);
        FAIL() << "device 3 accepted";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::GENERAL);
        EXPECT_EQ(std::string(e.what()), "Failed setting GPU device to 3. invalid device ordinal");
    }
    try {
        // If the second allocation throws, unwinding destroys this ring too, so its 4 GB go back
        // to the emulated device before later tests run.
        GpuRingBuffer ring(0, 19); // 4,194,304,000 bytes fits the emulated 8 GiB: computed in 64 bits
        EXPECT_EQ(ring.capacity(), 4'194'304'000);
        // Factor 20 is 8000 << 20 bytes. The emulated 8 GiB minus the first ring leaves about
        // 4.4e9 bytes, too few for it.
        GpuRingBuffer second(0, 20); // 8,388,608,000 bytes: more than is left
        FAIL() << "second ring allocated";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::GENERAL);
        EXPECT_EQ(std::string(e.what()), "Failed to allocate cuda buffer of size 8388608000. out of memory");
    }
    try {
        GpuRingBuffer ring(0, -1);
        FAIL() << "factor -1 accepted";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::INVALID);
        EXPECT_EQ(std::string(e.what()), "The ring buffer factor -1 is outside the accepted range 0 to 32.");
    }
}

} // namespace
