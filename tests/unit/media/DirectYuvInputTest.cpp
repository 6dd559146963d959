// The encoder's shortcut into the YUV planes must give what the general path gives: the camera image
// converted to RGB0 on the device, then to YUV 4:2:0 by swscale.
#include "media/DirectYuvInput.h"
#include "media/AvHandles.h"

#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "platform/gpu/DeviceServices.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

SwsContextPtr rgb0ToYuv(int width, int height) {
    SwsContextPtr context(sws_alloc_context());
    SwsContext* c = context.get();
    const bool ok = c != nullptr && av_opt_set_int(c, "srcw", width, 0) >= 0 &&
                    av_opt_set_int(c, "srch", height, 0) >= 0 &&
                    av_opt_set_int(c, "src_format", AV_PIX_FMT_RGB0, 0) >= 0 &&
                    av_opt_set_int(c, "dstw", width, 0) >= 0 && av_opt_set_int(c, "dsth", height, 0) >= 0 &&
                    av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0 &&
                    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0) >= 0 &&
                    av_opt_set_int(c, "threads", 0, 0) >= 0 && sws_init_context(c, nullptr, nullptr) >= 0;
    EXPECT_TRUE(ok);
    return context;
}

AvFramePtr yuvFrame(int width, int height) {
    AvFramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// The largest difference between the planes of two frames of the same size.
int planeDifference(const AVFrame& a, const AVFrame& b) {
    int largest = 0;
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? a.width : (a.width + 1) / 2;
        const int height = plane == 0 ? a.height : (a.height + 1) / 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                largest = std::max(largest, std::abs(a.data[plane][y * a.linesize[plane] + x] -
                                                     b.data[plane][y * b.linesize[plane] + x]));
            }
        }
    }
    return largest;
}

class DirectYuvInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (platform::gpu::deviceServices().setDevice(0) != platform::gpu::GpuError::Success) {
            GTEST_SKIP() << "no device (the emulated one needs LUMORA_GPU_EMULATION=1)";
        }
    }
};

TEST_F(DirectYuvInputTest, GivesTheGeneralPathsPlanesForEveryFormatItTakes) {
    struct Case {
        const char* name;
        uint32_t format;
        int bytesPerPixel;
        // Mono8 goes through a table made by the general path's converter, so it must match exactly; the
        // packed formats go through swscale from another input layout, which may round the chroma
        // differently.
        int tolerance;
    };
    const Case cases[] = {
        {"Mono8", pixel_format::kMono8, 1, 0},
        {"RGB8", pixel_format::kRGB8Packed, 3, 1},
        {"BGR8", pixel_format::kBGR8Packed, 3, 1},
    };
    // Odd sizes and a padded row step: the edges and the step are where a plane loop goes wrong.
    const int width = 70, height = 42;
    std::srand(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t step = width * c.bytesPerPixel + 6;
        std::vector<uint8_t> image(static_cast<std::size_t>(step) * height);
        for (auto& byte : image) {
            byte = static_cast<uint8_t>(std::rand());
        }
        SwsContextPtr general = rgb0ToYuv(width, height);
        std::vector<uint8_t> rgb0(static_cast<std::size_t>(width) * height * 4);
        convertToRgb0(c.format, image.data(), step, width, height, rgb0.data(), width * 4);
        ASSERT_EQ(platform::gpu::deviceServices().synchronize(), platform::gpu::GpuError::Success);
        AvFramePtr source(av_frame_alloc());
        source->buf[0] = av_buffer_create(
            rgb0.data(), rgb0.size(), [](void*, uint8_t*) {}, nullptr, 0);
        source->data[0] = rgb0.data();
        source->linesize[0] = width * 4;
        source->format = AV_PIX_FMT_RGB0;
        source->width = width;
        source->height = height;
        AvFramePtr expected = yuvFrame(width, height);
        ASSERT_GE(sws_scale_frame(general.get(), expected.get(), source.get()), 0);

        const auto direct = DirectYuvInput::create(c.format, width, height, *general);
        ASSERT_NE(direct, nullptr);
        AvFramePtr actual = yuvFrame(width, height);
        ASSERT_EQ(direct->fill(image.data(), step, *actual), 0);
        EXPECT_LE(planeDifference(*actual, *expected), c.tolerance);
    }
}

TEST_F(DirectYuvInputTest, LeavesFormatsThatNeedADemosaicAndTinyImagesToTheGeneralPath) {
    SwsContextPtr general = rgb0ToYuv(64, 48);
    EXPECT_EQ(DirectYuvInput::create(pixel_format::kBayerRG8, 64, 48, *general), nullptr);
    // Fewer pixels than grey levels: the table cannot be made from the converter.
    SwsContextPtr small = rgb0ToYuv(8, 8);
    EXPECT_EQ(DirectYuvInput::create(pixel_format::kMono8, 8, 8, *small), nullptr);
}

} // namespace
