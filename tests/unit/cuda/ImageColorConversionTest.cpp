#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "platform/gpu/DeviceServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs with LUMORA_GPU_EMULATION=1: images live in the emulated device's memory and the kernels run on the
// CPU launcher, the same bodies a CUDA device runs.
namespace {

using namespace platform::gpu;

constexpr uint8_t kUntouched = 0xAB;

// An image in device memory, filled from and read back to the host.
class DeviceImage {
public:
    DeviceImage(int32_t rowStep, int32_t rows, uint8_t fill = 0)
        : rowStep_(rowStep), bytes_(static_cast<std::size_t>(rowStep) * rows) {
        EXPECT_EQ(deviceServices().allocateDevice(pointer_, bytes_), GpuError::Success);
        EXPECT_EQ(deviceServices().fill(pointer_, fill, bytes_), GpuError::Success);
    }
    ~DeviceImage() { deviceServices().freeDevice(pointer_); }
    DeviceImage(const DeviceImage&) = delete;
    DeviceImage& operator=(const DeviceImage&) = delete;

    void upload(const std::vector<uint8_t>& host) {
        ASSERT_EQ(host.size(), bytes_);
        ASSERT_EQ(deviceServices().copy(pointer_, host.data(), bytes_, CopyKind::HostToDevice),
                  GpuError::Success);
    }
    std::vector<uint8_t> download() const {
        std::vector<uint8_t> host(bytes_);
        EXPECT_EQ(deviceServices().copy(host.data(), pointer_, bytes_, CopyKind::DeviceToHost),
                  GpuError::Success);
        return host;
    }
    uint8_t* data() { return static_cast<uint8_t*>(pointer_); }
    int32_t step() const { return rowStep_; }

private:
    int32_t rowStep_;
    std::size_t bytes_;
    void* pointer_ = nullptr;
};

class ColourConversion : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gpuEmulationRequested()) << "run with LUMORA_GPU_EMULATION=1"; }
};

struct UniformCase {
    const char* name;
    uint32_t pixelFormat;
    int32_t bytesPerPixel;
    std::vector<uint8_t> sourcePixel;
    std::array<uint8_t, 4> expected;
};

// Every pixel of the source the same: each output pixel must be the expected one, and the bytes past the
// image's width in each destination row (the row step's padding) must stay as they were.
TEST_F(ColourConversion, UniformImagesConvertToTheExpectedPixelInEveryFormat) {
    const std::vector<UniformCase> cases = {
        {"BGR8", pixel_format::kBGR8Packed, 3, {10, 20, 30}, {30, 20, 10, 255}},
        {"RGB8", pixel_format::kRGB8Packed, 3, {10, 20, 30}, {10, 20, 30, 0}},
        {"Mono8 leaves the fourth byte", pixel_format::kMono8, 1, {77}, {77, 77, 77, kUntouched}},
    };
    // Odd sizes and padded rows: partial blocks at the edges, steps larger than the pixels.
    constexpr int32_t width = 37;
    constexpr int32_t height = 35;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const int32_t srcStep = width * each.bytesPerPixel + 5;
        const int32_t dstStep = width * 4 + 12;
        std::vector<uint8_t> host(static_cast<std::size_t>(srcStep) * height, 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                for (int32_t c = 0; c < each.bytesPerPixel; ++c) {
                    host[y * srcStep + x * each.bytesPerPixel + c] = each.sourcePixel[c];
                }
            }
        }
        DeviceImage source(srcStep, height);
        source.upload(host);
        DeviceImage destination(dstStep, height, kUntouched);
        convertToRgb0(each.pixelFormat, source.data(), srcStep, width, height, destination.data(), dstStep);
        const auto out = destination.download();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                for (int32_t c = 0; c < 4; ++c) {
                    ASSERT_EQ(out[y * dstStep + x * 4 + c], each.expected[c])
                        << x << "," << y << " channel " << c;
                }
            }
            for (int32_t pad = width * 4; pad < dstStep; ++pad) {
                ASSERT_EQ(out[y * dstStep + pad], kUntouched) << "row " << y << " padding " << pad;
            }
        }
    }
}

// A flat colour seen through each Bayer pattern must come back as that colour everywhere, borders included:
// a wrong phase or a neighbour of the wrong colour shows as a different value.
TEST_F(ColourConversion, BayerMosaicsOfAFlatColourDemosaicToThatColour) {
    struct BayerCase {
        const char* name;
        uint32_t pixelFormat;
        // colour of the samples at (0,0), (1,0), (0,1), (1,1): 0 red, 1 green, 2 blue
        std::array<int, 4> cell;
    };
    const std::vector<BayerCase> cases = {
        {"BayerRG8", pixel_format::kBayerRG8, {0, 1, 1, 2}},
        {"BayerBG8", pixel_format::kBayerBG8, {2, 1, 1, 0}},
        {"BayerGB8", pixel_format::kBayerGB8, {1, 2, 0, 1}},
        {"BayerGR8", pixel_format::kBayerGR8, {1, 0, 2, 1}},
    };
    constexpr std::array<uint8_t, 3> colour{200, 100, 50};
    constexpr int32_t width = 36;
    constexpr int32_t height = 34;
    constexpr int32_t srcStep = width + 4;
    constexpr int32_t dstStep = width * 4;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<uint8_t> host(static_cast<std::size_t>(srcStep) * height, 0);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                host[y * srcStep + x] = colour[each.cell[(y % 2) * 2 + (x % 2)]];
            }
        }
        DeviceImage source(srcStep, height);
        source.upload(host);
        DeviceImage destination(dstStep, height, kUntouched);
        convertToRgb0(each.pixelFormat, source.data(), srcStep, width, height, destination.data(), dstStep);
        const auto out = destination.download();
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* pixel = &out[y * dstStep + x * 4];
                ASSERT_EQ((std::array<uint8_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                          (std::array<uint8_t, 4>{200, 100, 50, 255}))
                    << x << "," << y;
            }
        }
    }
}

// Each factor x factor block of the source carries its block coordinates, so the destination pixel (x, y)
// must read (x, y) whichever pixel of its block was picked; nothing is written past the destination size.
TEST_F(ColourConversion, ResizeByAnIntegerFactorGivesTheDividedSize) {
    struct ResizeCase {
        int32_t width;
        int32_t height;
        int32_t factor;
        int32_t expectedWidth;
        int32_t expectedHeight;
    };
    const std::vector<ResizeCase> cases = {
        {1920, 1080, 4, 480, 270},
        {1920, 1080, 3, 640, 360},
        {2048, 1536, 2, 1024, 768},
        {35, 19, 2, 17, 9}, // leftover columns and rows are dropped
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.width << "x" << each.height << " / " << each.factor);
        const int32_t srcStep = each.width * 4;
        std::vector<uint8_t> host(static_cast<std::size_t>(srcStep) * each.height);
        for (int32_t y = 0; y < each.height; ++y) {
            for (int32_t x = 0; x < each.width; ++x) {
                const int32_t blockX = x / each.factor;
                const int32_t blockY = y / each.factor;
                uint8_t* pixel = &host[y * srcStep + x * 4];
                pixel[0] = static_cast<uint8_t>(blockX);
                pixel[1] = static_cast<uint8_t>(blockX >> 8);
                pixel[2] = static_cast<uint8_t>(blockY);
                pixel[3] = static_cast<uint8_t>(blockY >> 8);
            }
        }
        DeviceImage source(srcStep, each.height);
        source.upload(host);
        // One row and one column more than the expected size, to see that they stay untouched.
        const int32_t dstStep = (each.expectedWidth + 1) * 4;
        DeviceImage destination(dstStep, each.expectedHeight + 1, kUntouched);
        resizeRgba(source.data(), srcStep, each.width, each.height, destination.data(), dstStep, each.factor);
        const auto out = destination.download();
        for (int32_t y = 0; y <= each.expectedHeight; ++y) {
            for (int32_t x = 0; x <= each.expectedWidth; ++x) {
                const uint8_t* pixel = &out[y * dstStep + x * 4];
                if (x == each.expectedWidth || y == each.expectedHeight) {
                    ASSERT_EQ(pixel[0], kUntouched) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(pixel[0] | (pixel[1] << 8), x) << x << "," << y;
                ASSERT_EQ(pixel[2] | (pixel[3] << 8), y) << x << "," << y;
            }
        }
    }
}

TEST_F(ColourConversion, FailuresNameTheStepAndItsStatus) {
    DeviceImage source(64 * 4, 8);
    DeviceImage destination(64 * 4, 8);
    struct FailureCase {
        const char* name;
        std::function<void()> call;
        std::string text;
    };
    uint8_t* src = source.data();
    uint8_t* dst = destination.data();
    const std::vector<FailureCase> cases = {
        {"Mono10", [&] { convertToRgb0(0x01100003, src, 128, 64, 8, dst, 256); },
         "Unimplemented conversion for pixel format 17825795 to RGB0"},
        {"BayerBG12Packed", [&] { convertToRgb0(0x010C002D, src, 96, 64, 8, dst, 256); },
         "Unimplemented conversion for pixel format 17563693 to RGB0"},
        {"YUV422Packed", [&] { convertToRgb0(0x0210001F, src, 128, 64, 8, dst, 256); },
         "Unimplemented conversion for pixel format 34603039 to RGB0"},
        {"no mono source", [&] { convertToRgb0(pixel_format::kMono8, nullptr, 64, 64, 8, dst, 256); },
         "Mono8ToRGB08 failed. -8"},
        {"Bayer image of one row", [&] { convertToRgb0(pixel_format::kBayerRG8, src, 64, 64, 1, dst, 256); },
         "DebayerBayer8ToRGBA failed. -6"},
        {"BGR rows shorter than their pixels",
         [&] { convertToRgb0(pixel_format::kBGR8Packed, src, 64 * 3 - 1, 64, 8, dst, 256); },
         "BGRToRGB0 failed. -14"},
        {"RGB rows shorter than their pixels",
         [&] { convertToRgb0(pixel_format::kRGB8Packed, src, 64 * 3 - 3, 64, 8, dst, 256); },
         "3To4Channel failed. 1"},
        // An empty grid never runs; the failed launch is reported with its error.
        {"RGB image of no width", [&] { convertToRgb0(pixel_format::kRGB8Packed, src, 192, 0, 8, dst, 256); },
         "3To4Channel failed. 9"},
        {"resize by 0", [&] { resizeRgba(src, 256, 64, 8, dst, 256, 0); }, "ResizeRGBA failed. -6"},
        {"resize to nothing", [&] { resizeRgba(src, 256, 64, 8, dst, 256, 9); }, "ResizeRGBA failed. -6"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        try {
            each.call();
            ADD_FAILURE() << "no exception";
        } catch (const ImageColorConversionException& e) {
            EXPECT_EQ(std::string(e.what()), each.text);
        }
        // A failure leaves nothing pending for the next check on this thread.
        EXPECT_EQ(deviceServices().peekAtLastError(), GpuError::Success);
    }
}

} // namespace
