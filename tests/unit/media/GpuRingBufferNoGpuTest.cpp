// The GPU staging ring on a machine without a GPU (no emulation): construction fails with the device error.
#include "media/GpuRingBuffer.h"

#include "frames/TarnException.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(GpuRingBufferWithoutGpu, ConstructionReportsTheDeviceError) {
    ASSERT_FALSE(platform::gpu::gpuEmulationRequested());
    try {
        GpuRingBuffer ring(0, 18);
        FAIL() << "a ring without a GPU";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::GENERAL);
        EXPECT_EQ(std::string(e.what()).rfind("Failed setting GPU device to 0. ", 0), 0u) << e.what();
    }
}

} // namespace
