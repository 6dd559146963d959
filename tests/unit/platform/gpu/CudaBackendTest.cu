#include "ExampleKernels.h"
#include "platform/gpu/CudaDeviceServices.h"
#include "platform/gpu/CudaLauncher.cuh"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace platform::gpu;
using namespace example_kernels;

bool hasDevice(CudaDeviceServices& services) {
    int32_t count = 0;
    return services.getDeviceCount(count) == GpuError::Success && count > 0;
}

// Without a driver the runtime refuses every call; the backend passes that on instead of failing worse.
TEST(CudaBackend, WithoutADeviceCallsAndLaunchesFailCleanly) {
    CudaDeviceServices services;
    if (hasDevice(services)) {
        GTEST_SKIP() << "this machine has a CUDA device";
    }
    int32_t count = -1;
    const GpuError error = services.getDeviceCount(count);
    EXPECT_NE(error, GpuError::Success);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(services.errorText(error).empty());

    void* pointer = nullptr;
    EXPECT_NE(services.allocateDevice(pointer, 256), GpuError::Success);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_NE(services.allocatePinnedHost(pointer, 256), GpuError::Success);

    uint32_t visits = 0;
    EXPECT_NE(
        (launchOnCuda<&countVisits>(Dim3{1, 1, 1}, Dim3{1, 1, 1}, cudaStream_t{}, &visits, Dim3{1, 1, 1})),
        GpuError::Success);
    EXPECT_NE(services.getLastError(), GpuError::Success);
    EXPECT_EQ(visits, 0u);
}

TEST(CudaBackend, OnARealDeviceTheKernelMatchesThePlainLoop) {
    CudaDeviceServices services;
    if (!hasDevice(services)) {
        GTEST_SKIP() << "no CUDA device on this machine";
    }
    constexpr uint32_t width = 300;
    constexpr uint32_t height = 7;
    constexpr std::size_t bytes = width * height * sizeof(float);
    std::vector<float> in(width * height);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(i % 13);
    }
    void* deviceIn = nullptr;
    void* deviceOut = nullptr;
    ASSERT_EQ(services.allocateDevice(deviceIn, bytes), GpuError::Success);
    ASSERT_EQ(services.allocateDevice(deviceOut, bytes), GpuError::Success);
    ASSERT_EQ(services.copy(deviceIn, in.data(), bytes, CopyKind::HostToDevice), GpuError::Success);
    ASSERT_EQ((launchOnCuda<&scaleAddRow>(Dim3{2, height, 1}, Dim3{256, 1, 1}, cudaStream_t{},
                                          static_cast<float*>(deviceOut), static_cast<const float*>(deviceIn),
                                          3.0f, width, height)),
              GpuError::Success);
    ASSERT_EQ(services.synchronize(), GpuError::Success);
    std::vector<float> out(in.size());
    ASSERT_EQ(services.copy(out.data(), deviceOut, bytes, CopyKind::DeviceToHost), GpuError::Success);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(out[y * width + x], 3.0f * in[y * width + x] + static_cast<float>(y));
        }
    }
    EXPECT_EQ(services.freeDevice(deviceIn), GpuError::Success);
    EXPECT_EQ(services.freeDevice(deviceOut), GpuError::Success);
}

} // namespace
