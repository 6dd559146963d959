/*
 * Checks how the device services pick a backend. Without emulation, the build flag decides between
 * CUDA and CPU, and a machine with no GPU reports no device, a readable error and failed
 * allocations. With emulation, the CPU backend offers one device.
 */
#include "platform/gpu/DeviceServices.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::gpu;

// This machine has no GPU: whichever backend the build chose, it answers "no device" cleanly.
TEST(DeviceSelection, WithoutEmulationTheMachineHasNoUsableDevice) {
    if (gpuEmulationRequested()) {
        GTEST_SKIP() << "LUMORA_GPU_EMULATION=1 is set in this environment";
    }
    IDeviceServices& services = deviceServices();
    EXPECT_EQ(services.backend(), LUMORA_GPU_HAVE_CUDA ? Backend::Cuda : Backend::Cpu);
    // deviceServices() hands back the same object on each call.
    EXPECT_EQ(&services, &deviceServices());

    // Starts at -1, so the checks below show that a failed count still writes 0.
    int32_t count = -1;
    const GpuError error = services.getDeviceCount(count);
    if (error == GpuError::Success && count > 0) {
        GTEST_SKIP() << "this machine has " << count << " CUDA device(s)";
    }
    EXPECT_NE(error, GpuError::Success);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(services.errorText(error).empty());
    void* pointer = nullptr;
    // The allocation fails and leaves the out-pointer null.
    EXPECT_NE(services.allocateDevice(pointer, 64), GpuError::Success);
    EXPECT_EQ(pointer, nullptr);
}

TEST(DeviceSelection, EmulationChoosesTheCpuBackendWithOneDevice) {
    // Builds fresh services with emulation on, independent of the environment checked in the
    // previous test.
    const auto services = createDeviceServices(true);
    EXPECT_EQ(services->backend(), Backend::Cpu);
    int32_t count = 0;
    EXPECT_EQ(services->getDeviceCount(count), GpuError::Success);
    EXPECT_EQ(count, 1);
}

} // namespace
