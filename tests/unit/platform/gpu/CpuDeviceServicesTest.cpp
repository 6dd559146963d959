/*
 * Tests CpuDeviceServices, built with or without one emulated device and an optional memory
 * capacity. Without the device, every call fails with NoDevice and zeroes its outputs. With it,
 * the object reports fixed properties and refuses bad ordinals. It counts device and pinned-host
 * allocations in separate pools against the capacity, and it copies and fills memory. It refuses
 * oversize requests, repeated frees and pointers from the other pool. Each failure is also kept as
 * a last error for the thread that failed: getLastError reads and resets it, peekAtLastError only
 * reads it, and errorText gives the message.
 */
#include "platform/gpu/CpuDeviceServices.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace platform::gpu;

TEST(CpuDeviceServices, WithoutTheEmulatedDeviceEveryDeviceCallSaysNoDevice) {
    CpuDeviceServices services(false);
    int32_t count = -1;
    DeviceProperties properties;
    uint64_t freeBytes = 1;
    uint64_t totalBytes = 1;
    // The pointer starts non-null so that the test can see a failed allocation reset it to
    // nullptr.
    void* pointer = &count;
    char host[4] = {};
    const std::pair<const char*, std::function<GpuError()>> calls[] = {
        {"getDeviceCount", [&] { return services.getDeviceCount(count); }},
        {"setDevice", [&] { return services.setDevice(0); }},
        {"getDeviceProperties", [&] { return services.getDeviceProperties(0, properties); }},
        {"getMemoryInfo", [&] { return services.getMemoryInfo(freeBytes, totalBytes); }},
        {"allocateDevice", [&] { return services.allocateDevice(pointer, 16); }},
        {"allocatePinnedHost", [&] { return services.allocatePinnedHost(pointer, 16); }},
        {"copy", [&] { return services.copy(host, host + 2, 2, CopyKind::HostToHost); }},
        {"synchronize", [&] { return services.synchronize(); }},
    };
    for (const auto& [name, call] : calls) {
        // The last error is cleared first, so the check after the call sees only that call's
        // error.
        services.getLastError();
        EXPECT_EQ(call(), GpuError::NoDevice) << name;
        EXPECT_EQ(services.getLastError(), GpuError::NoDevice) << name;
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(freeBytes, 0u);
    EXPECT_EQ(totalBytes, 0u);
    EXPECT_EQ(services.errorText(GpuError::NoDevice), "no CUDA-capable device is detected");
}

TEST(CpuDeviceServices, EmulatedDeviceDescribesItself) {
    CpuDeviceServices services(true);
    int32_t count = 0;
    ASSERT_EQ(services.getDeviceCount(count), GpuError::Success);
    EXPECT_EQ(count, 1);

    DeviceProperties properties;
    ASSERT_EQ(services.getDeviceProperties(0, properties), GpuError::Success);
    EXPECT_EQ(properties.name, "Emulated GPU");
    EXPECT_EQ(properties.computeMajor, kEmulatedComputeMajor);
    EXPECT_EQ(properties.computeMinor, kEmulatedComputeMinor);
    EXPECT_NE(properties.uuid, (std::array<uint8_t, 16>{}));
    EXPECT_EQ(properties.totalMemoryBytes, kEmulatedDeviceMemoryBytes);

    EXPECT_EQ(services.getDeviceProperties(1, properties), GpuError::InvalidDevice);
    EXPECT_EQ(services.setDevice(1), GpuError::InvalidDevice);
    EXPECT_EQ(services.setDevice(-1), GpuError::InvalidDevice);
    EXPECT_EQ(services.getLastError(), GpuError::InvalidDevice);
    EXPECT_EQ(services.errorText(GpuError::InvalidDevice), "invalid device ordinal");
    ASSERT_EQ(services.setDevice(0), GpuError::Success);
    int32_t device = -1;
    EXPECT_EQ(services.getDevice(device), GpuError::Success);
    EXPECT_EQ(device, 0);
}

TEST(CpuDeviceServices, DeviceMemoryIsCountedCopiedAndFreed) {
    constexpr uint64_t capacity = 1 << 20;
    CpuDeviceServices services(true, capacity);
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;

    void* device = nullptr;
    ASSERT_EQ(services.allocateDevice(device, 1000), GpuError::Success);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(device) % kEmulatedAlignmentBytes, 0u);
    ASSERT_EQ(services.getMemoryInfo(freeBytes, totalBytes), GpuError::Success);
    EXPECT_EQ(totalBytes, capacity);
    // With 1 << 20 = 1048576 bytes, one 1000-byte allocation leaves exactly 1047576. The count
    // uses the requested size, and alignment adds nothing to it.
    EXPECT_EQ(freeBytes, capacity - 1000);

    std::vector<uint8_t> source(1000);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> back(1000, 0);
    ASSERT_EQ(services.copy(device, source.data(), source.size(), CopyKind::HostToDevice), GpuError::Success);
    // The fill overwrites the first 10 copied bytes with 0xAB. The expected vector is changed the
    // same way before the comparison.
    ASSERT_EQ(services.fill(device, 0xAB, 10), GpuError::Success);
    ASSERT_EQ(services.copy(back.data(), device, back.size(), CopyKind::DeviceToHost), GpuError::Success);
    std::fill(source.begin(), source.begin() + 10, 0xAB);
    EXPECT_EQ(back, source);

    // More than is left fails without touching what is held; exactly what is left succeeds.
    void* tooLarge = &freeBytes;
    // capacity - 999 is one byte more than the 1047576 left. The request fails, and the non-null
    // pointer the test passed in comes back as nullptr.
    EXPECT_EQ(services.allocateDevice(tooLarge, capacity - 999), GpuError::MemoryAllocation);
    EXPECT_EQ(tooLarge, nullptr);
    EXPECT_EQ(services.getLastError(), GpuError::MemoryAllocation);
    EXPECT_EQ(services.errorText(GpuError::MemoryAllocation), "out of memory");
    void* rest = nullptr;
    // Asking for exactly what is left succeeds, so the count reaches the full capacity.
    ASSERT_EQ(services.allocateDevice(rest, capacity - 1000), GpuError::Success);
    EXPECT_EQ(services.deviceBytesInUse(), capacity);

    EXPECT_EQ(services.freeDevice(rest), GpuError::Success);
    EXPECT_EQ(services.freeDevice(device), GpuError::Success);
    EXPECT_EQ(services.deviceBytesInUse(), 0u);
    EXPECT_EQ(services.freeDevice(nullptr), GpuError::Success);
    // A second free, or a pointer that is not device memory, is refused as the runtime does.
    EXPECT_EQ(services.freeDevice(device), GpuError::InvalidValue);
    EXPECT_EQ(services.getLastError(), GpuError::InvalidValue);

    void* empty = &freeBytes;
    // A zero-byte request succeeds but yields nullptr rather than a block.
    EXPECT_EQ(services.allocateDevice(empty, 0), GpuError::Success);
    EXPECT_EQ(empty, nullptr);
}

TEST(CpuDeviceServices, PinnedHostMemoryIsItsOwnPool) {
    CpuDeviceServices services(true);
    void* pinned = nullptr;
    ASSERT_EQ(services.allocatePinnedHost(pinned, 5000), GpuError::Success);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pinned) % kEmulatedAlignmentBytes, 0u);
    std::memset(pinned, 1, 5000);
    EXPECT_EQ(services.pinnedHostBytesInUse(), 5000u);
    EXPECT_EQ(services.deviceBytesInUse(), 0u);
    // Each pool frees only its own blocks, so freeDevice refuses a pinned pointer.
    EXPECT_EQ(services.freeDevice(pinned), GpuError::InvalidValue);
    EXPECT_EQ(services.freePinnedHost(pinned), GpuError::Success);
    EXPECT_EQ(services.pinnedHostBytesInUse(), 0u);

    void* huge = nullptr;
    // SIZE_MAX cannot be satisfied, so the request fails and the pointer stays null.
    EXPECT_EQ(services.allocatePinnedHost(huge, SIZE_MAX), GpuError::MemoryAllocation);
    EXPECT_EQ(huge, nullptr);
}

TEST(CpuDeviceServices, LastErrorBelongsToTheThreadThatFailed) {
    CpuDeviceServices services(true);
    services.getLastError();
    // The main thread cleared its own slot at 757. A failure in another thread leaves that slot
    // untouched, so peekAtLastError in the main thread still sees Success.
    std::thread([&] { EXPECT_EQ(services.setDevice(3), GpuError::InvalidDevice); }).join();
    EXPECT_EQ(services.peekAtLastError(), GpuError::Success);
    std::thread([&] {
        // The new thread clears its own slot and then reads back its own failure.
        services.getLastError();
        EXPECT_EQ(services.setDevice(3), GpuError::InvalidDevice);
        EXPECT_EQ(services.getLastError(), GpuError::InvalidDevice);
    }).join();
}

} // namespace
