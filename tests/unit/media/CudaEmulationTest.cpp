#include "media/CudaBuffer.h"
#include "media/CudaDriver.h"

#include "LogCapture.h"
#include "frames/TarnException.h"
#include "platform/gpu/CpuDeviceServices.h"
#include "tessel/Protocol.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Runs with LUMORA_GPU_EMULATION=1: the server's GPU paths see one emulated device.
namespace {

using namespace platform::gpu;
using testing_support::LogCapture;

CpuDeviceServices& emulatedServices() {
    return dynamic_cast<CpuDeviceServices&>(deviceServices());
}

uint64_t freeDeviceBytes() {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    EXPECT_EQ(deviceServices().getMemoryInfo(freeBytes, totalBytes), GpuError::Success);
    return freeBytes;
}

class CudaEmulation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gpuEmulationRequested()) << "run with LUMORA_GPU_EMULATION=1"; }
};

TEST_F(CudaEmulation, DriverLoadsOnceAndListsTheEmulatedDevice) {
    LogCapture log;
    ASSERT_TRUE(loadCudaDriver());
    EXPECT_TRUE(isCudaDriverLoaded());
    EXPECT_TRUE(log.hasLine("[debug] Loading library libcuda.so.1"));
    log.clear();
    EXPECT_FALSE(loadCudaDriver());
    EXPECT_TRUE(log.hasLine("[error] Cuda driver already initialized"));
    EXPECT_TRUE(isCudaDriverLoaded());

    std::vector<GpuDeviceInfo> devices(3);
    ASSERT_TRUE(listCudaDevices(devices));
    ASSERT_EQ(devices.size(), 1u);
    static_assert(sizeof(devices[0]) == 304);
    const GpuDeviceInfo& gpu = devices[0];
    EXPECT_EQ(gpu.id, 0);
    EXPECT_STREQ(gpu.name, "Emulated GPU");
    EXPECT_EQ(gpu.computeMajor, kEmulatedComputeMajor);
    EXPECT_EQ(gpu.computeMinor, kEmulatedComputeMinor);
    EXPECT_EQ(gpu.reserved, -1);
    EXPECT_EQ(gpu.totalMemory, kEmulatedDeviceMemoryBytes >> 20);
    EXPECT_EQ(gpu.freeMemory, freeDeviceBytes() >> 20);

    CudaContext context = nullptr;
    EXPECT_EQ(getCurrentCudaContext(context), kDriverSuccess);
    EXPECT_NE(context, nullptr);
    EXPECT_EQ(cudaDriverErrorText(2), "out of memory : 2");
}

TEST_F(CudaEmulation, BuffersAreFreedThroughTheirDeletersWhenTheLastOwnerGoes) {
    const uint64_t freeBefore = freeDeviceBytes();
    auto device = allocateCudaBuffer(3 << 20);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(std::get_deleter<CudaPtrDeleter>(device), nullptr);
    EXPECT_EQ(freeDeviceBytes(), freeBefore - (3 << 20));

    const std::vector<uint8_t> pattern(3 << 20, 0x5A);
    ASSERT_EQ(deviceServices().copy(device.get(), pattern.data(), pattern.size(), CopyKind::HostToDevice),
              GpuError::Success);
    std::vector<uint8_t> back(pattern.size());
    ASSERT_EQ(deviceServices().copy(back.data(), device.get(), back.size(), CopyKind::DeviceToHost),
              GpuError::Success);
    EXPECT_EQ(back, pattern);

    auto pinned = allocatePinnedHostBuffer(5000);
    ASSERT_NE(pinned, nullptr);
    EXPECT_NE(std::get_deleter<CudaHostPtrDeleter>(pinned), nullptr);
    EXPECT_EQ(emulatedServices().pinnedHostBytesInUse(), 5000u);

    auto secondOwner = device;
    device.reset();
    EXPECT_EQ(freeDeviceBytes(), freeBefore - (3 << 20));
    secondOwner.reset();
    EXPECT_EQ(freeDeviceBytes(), freeBefore);
    pinned.reset();
    EXPECT_EQ(emulatedServices().pinnedHostBytesInUse(), 0u);
}

TEST_F(CudaEmulation, FailingAllocationThrowsGeneralWithTheSizeAndTheRuntimeText) {
    const uint64_t tooLarge = kEmulatedDeviceMemoryBytes + 1;
    const struct {
        std::function<void()> allocate;
        std::string message;
    } cases[] = {
        {[&] { allocateCudaBuffer(tooLarge); },
         "Failed to allocate cuda buffer of size " + std::to_string(tooLarge) + ". out of memory"},
        {[] { allocatePinnedHostBuffer(SIZE_MAX); },
         "Failed to allocate page-locked host buffer of size 18446744073709551615. out of memory"},
    };
    const uint64_t freeBefore = freeDeviceBytes();
    for (const auto& c : cases) {
        try {
            c.allocate();
            ADD_FAILURE() << "allocated: " << c.message;
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, tessel::GENERAL);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Reported by the exception, so it does not linger for the next launch check.
        EXPECT_EQ(deviceServices().peekAtLastError(), GpuError::Success);
    }
    EXPECT_EQ(freeDeviceBytes(), freeBefore);
    EXPECT_EQ(emulatedServices().pinnedHostBytesInUse(), 0u);
}

} // namespace
