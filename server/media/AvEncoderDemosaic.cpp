#include "media/AvEncoderDemosaic.h"

#include "cuda/ImageColorConversion.h"
#include "cuda/ImageColorConversionKernels.h"
#include "cuda/PixelFormatCodes.h"

#include <fmt/format.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace {

using image_kernels::CfaGrid;

constexpr uint8_t kAlpha = 255;

struct Order {
    CfaGrid grid;   // what the device demosaic is given
    int conversion; // OpenCV's code for the same order: OpenCV names a pattern by its second row's second
                    // and third samples, so the camera's RG is OpenCV's BG
};

std::optional<Order> orderOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pixel_format::kBayerBG8:
        return Order{CfaGrid::BGGR, cv::COLOR_BayerRG2RGBA};
    case pixel_format::kBayerRG8:
        return Order{CfaGrid::RGGB, cv::COLOR_BayerBG2RGBA};
    case pixel_format::kBayerGB8:
        return Order{CfaGrid::GBRG, cv::COLOR_BayerGR2RGBA};
    case pixel_format::kBayerGR8:
        return Order{CfaGrid::GRBG, cv::COLOR_BayerGB2RGBA};
    default:
        return std::nullopt;
    }
}

} // namespace

bool demosaicBayer8ToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width,
                          int32_t height, uint8_t* dst, int32_t dstStep) {
    const auto order = orderOf(pixelFormat);
    if (!order || src == nullptr || dst == nullptr || width < 2 || height < 2) {
        return false;
    }
    // The device kernel for one pixel, as the CPU launcher calls it: one-pixel blocks.
    const auto kernelPixel = [&](int32_t x, int32_t y) {
        const platform::gpu::GridIndex at{.block = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0},
                                          .blockSize = {1, 1, 1},
                                          .thread = {0, 0, 0}};
        image_kernels::cfaToRgbaKernel(at, src, srcStep, width, height, 0, 0, width, height, dst, dstStep,
                                       order->grid, kAlpha);
    };
    if (width > 2 && height > 2) {
        // Headers over the caller's memory: OpenCV writes into dst as long as the size and type match, which
        // they do by construction; the check guards against a copy that would leave dst unwritten.
        const cv::Mat mosaic(height, width, CV_8UC1, const_cast<uint8_t*>(src),
                             static_cast<std::size_t>(srcStep));
        cv::Mat rgba(height, width, CV_8UC4, dst, static_cast<std::size_t>(dstStep));
        try {
            cv::cvtColor(mosaic, rgba, order->conversion);
        } catch (const cv::Exception& e) {
            throw ImageColorConversionException(fmt::format("DebayerBayer8ToRGBA failed. {}", e.code));
        }
        if (rgba.data != dst) {
            throw ImageColorConversionException(
                fmt::format("DebayerBayer8ToRGBA failed. {}", static_cast<int>(cv::Error::StsError)));
        }
        for (int32_t y = 1; y < height - 1; ++y) {
            kernelPixel(0, y);
            kernelPixel(width - 1, y);
        }
    } else {
        // No pixel has all its neighbours inside: the whole image is border.
        for (int32_t y = 1; y < height - 1; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                kernelPixel(x, y);
            }
        }
    }
    for (int32_t x = 0; x < width; ++x) {
        kernelPixel(x, 0);
        kernelPixel(x, height - 1);
    }
    return true;
}
