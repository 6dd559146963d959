// The CPU encoders' own demosaic must be the device demosaic byte for byte: the encoded frames of a Bayer
// camera may not change with the route its frames take to RGB0.
#include "media/AvEncoderDemosaic.h"

#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "platform/gpu/DeviceServices.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class AvEncoderDemosaicTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (platform::gpu::deviceServices().setDevice(0) != platform::gpu::GpuError::Success) {
            GTEST_SKIP() << "no device (the emulated one needs LUMORA_GPU_EMULATION=1)";
        }
    }
};

constexpr uint8_t kUntouched = 0xA5;

TEST_F(AvEncoderDemosaicTest, GivesTheDeviceDemosaicForEveryOrderSizeAndStep) {
    struct Order {
        const char* name;
        uint32_t format;
    };
    const Order orders[] = {{"BayerRG8", pixel_format::kBayerRG8},
                            {"BayerGR8", pixel_format::kBayerGR8},
                            {"BayerGB8", pixel_format::kBayerGB8},
                            {"BayerBG8", pixel_format::kBayerBG8}};
    struct Size {
        int32_t width;
        int32_t height;
    };
    // The smallest image, one with no interior at all, the smallest with one (a single inner pixel), odd
    // sides (the last row or column starts a new cell), a larger one whose interior dominates, one whose rows
    // end part-way through a vector of the library's loops, and an odd frame large enough that the library
    // splits its rows over several threads.
    const Size sizes[] = {{2, 2}, {3, 2}, {2, 5}, {3, 3}, {7, 5}, {70, 43}, {53, 6}, {641, 487}};
    std::srand(11);
    for (const Order& order : orders) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(order.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            // Padded rows on both sides: a loop that walks by width instead of by step goes wrong here.
            const int32_t srcStep = size.width + 5;
            const int32_t dstStep = size.width * 4 + 12;
            std::vector<uint8_t> mosaic(static_cast<std::size_t>(srcStep) * size.height);
            for (auto& sample : mosaic) {
                sample = static_cast<uint8_t>(std::rand());
            }
            std::vector<uint8_t> expected(static_cast<std::size_t>(dstStep) * size.height, kUntouched);
            convertToRgb0(order.format, mosaic.data(), srcStep, size.width, size.height, expected.data(),
                          dstStep);
            ASSERT_EQ(platform::gpu::deviceServices().synchronize(), platform::gpu::GpuError::Success);

            std::vector<uint8_t> actual(expected.size(), kUntouched);
            ASSERT_TRUE(demosaicBayer8ToRgb0(order.format, mosaic.data(), srcStep, size.width, size.height,
                                             actual.data(), dstStep));
            EXPECT_EQ(actual, expected);
        }
    }
}

TEST_F(AvEncoderDemosaicTest, LeavesOtherFormatsAndImagesTheDeviceRefusesToTheDevice) {
    struct Case {
        const char* name;
        uint32_t format;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {{"Mono8", pixel_format::kMono8, 8, 8},
                          {"RGB8", pixel_format::kRGB8Packed, 8, 8},
                          {"one column", pixel_format::kBayerRG8, 1, 8},
                          {"one row", pixel_format::kBayerRG8, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> source(8 * 8 * 3, 17);
        std::vector<uint8_t> target(8 * 8 * 4, kUntouched);
        EXPECT_FALSE(demosaicBayer8ToRgb0(c.format, source.data(), c.width * 3, c.width, c.height,
                                          target.data(), c.width * 4));
        EXPECT_EQ(target, std::vector<uint8_t>(target.size(), kUntouched));
    }
}

} // namespace
