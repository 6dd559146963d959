// Compiled by nvcc in builds with the CUDA backend and as C++ otherwise, as kernel files are.
#include "ExampleKernels.h"
#include "platform/gpu/CpuDeviceServices.h"
#include "platform/gpu/Launch.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace platform::gpu;
using namespace example_kernels;

// Runs with LUMORA_GPU_EMULATION=1: kernels reach "device" memory allocated through the services.
TEST(KernelDispatch, EmulatedDeviceRunsKernelsOnDeviceBuffers) {
    ASSERT_TRUE(gpuEmulationRequested());
    IDeviceServices& services = deviceServices();
    ASSERT_EQ(services.backend(), Backend::Cpu);

    constexpr uint32_t width = 40;
    constexpr uint32_t height = 3;
    constexpr std::size_t bytes = width * height * sizeof(float);
    std::vector<float> in(width * height);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(i % 11);
    }
    void* deviceIn = nullptr;
    void* deviceOut = nullptr;
    ASSERT_EQ(services.allocateDevice(deviceIn, bytes), GpuError::Success);
    ASSERT_EQ(services.allocateDevice(deviceOut, bytes), GpuError::Success);
    ASSERT_EQ(services.copy(deviceIn, in.data(), bytes, CopyKind::HostToDevice), GpuError::Success);

    const GpuError launched =
        launchKernel<&scaleAddRow>(Dim3{2, 3, 1}, Dim3{32, 1, 1}, static_cast<float*>(deviceOut),
                                   static_cast<const float*>(deviceIn), -1.0f, width, height);
    ASSERT_EQ(launched, GpuError::Success);
    ASSERT_EQ(services.synchronize(), GpuError::Success);
    std::vector<float> out(in.size());
    ASSERT_EQ(services.copy(out.data(), deviceOut, bytes, CopyKind::DeviceToHost), GpuError::Success);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            EXPECT_EQ(out[y * width + x], -in[y * width + x] + static_cast<float>(y)) << x << "," << y;
        }
    }

    uint32_t visits = 0;
    EXPECT_EQ(launchKernel<&countVisits>(Dim3{1, 1, 1}, Dim3{2048, 1, 1}, &visits, Dim3{1, 1, 1}),
              GpuError::InvalidConfiguration);
    EXPECT_EQ(services.getLastError(), GpuError::InvalidConfiguration);
    EXPECT_EQ(visits, 0u);

    EXPECT_EQ(services.freeDevice(deviceIn), GpuError::Success);
    EXPECT_EQ(services.freeDevice(deviceOut), GpuError::Success);
}

} // namespace
