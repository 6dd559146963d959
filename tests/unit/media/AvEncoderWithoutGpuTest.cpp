#include "media/AvEncoder.h"

#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "frames/TarnException.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs without GPU emulation on a machine without a GPU: the encoder and the conversions are GPU features,
// and fail with an error instead of touching memory they cannot reach.
namespace {

TEST(WithoutGpu, EncoderCannotBeBuilt) {
    int32_t devices = 0;
    if (platform::gpu::deviceServices().getDeviceCount(devices) == platform::gpu::GpuError::Success &&
        devices > 0) {
        GTEST_SKIP() << "this machine has a GPU";
    }
    NvencSettings settings;
    settings.codec = tessel::H264_AVC;
    settings.bitrateKbps = 1000;
    settings.outputFps = -1;
    for (const int32_t factor : {0, 1}) {
        settings.resolutionFactor = factor;
        try {
            AvEncoder encoder({64, 48, 30, pixel_format::kMono8}, 1, settings, 0, false);
            ADD_FAILURE() << "built";
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, tessel::GENERAL);
            EXPECT_TRUE(std::string(e.what()).starts_with("Failed to set the CUDA device. Device ID: 0. "))
                << e.what();
        }
    }
}

TEST(WithoutGpu, ConversionsFailWithTheLaunchStatus) {
    int32_t devices = 0;
    if (platform::gpu::deviceServices().getDeviceCount(devices) == platform::gpu::GpuError::Success &&
        devices > 0) {
        GTEST_SKIP() << "this machine has a GPU";
    }
    std::vector<uint8_t> source(64 * 3 * 8);
    std::vector<uint8_t> destination(64 * 4 * 8);
    EXPECT_THROW(convertToRgb0(pixel_format::kMono8, source.data(), 64, 64, 8, destination.data(), 256),
                 ImageColorConversionException);
    try {
        convertToRgb0(pixel_format::kBGR8Packed, source.data(), 192, 64, 8, destination.data(), 256);
        ADD_FAILURE() << "converted";
    } catch (const ImageColorConversionException& e) {
        EXPECT_EQ(std::string(e.what()), "BGRToRGB0 failed. -1000");
    }
    EXPECT_THROW(convertToRgb0(pixel_format::kRGB8Packed, source.data(), 192, 64, 8, destination.data(), 256),
                 ImageColorConversionException);
}

} // namespace
