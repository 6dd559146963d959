// Compiled by nvcc in builds with the CUDA backend and as C++ otherwise, as kernel files are.
#include "cuda/ImageColorConversion.h"

#include "cuda/ImageColorConversionKernels.h"
#include "cuda/ImagePrimitives.h"
#include "cuda/PixelFormatCodes.h"
#include "platform/gpu/Launch.h"

// Texts are put together by hand: nvcc cannot check fmt's compile-time format strings.
#include <string>

namespace {

using image_primitives::ImageRect;
using image_primitives::ImageSize;
using image_primitives::ImageStatus;
using platform::gpu::GpuError;

// step: the name the failure text gives the conversion step.
void check(ImageStatus status, const char* step) {
    if (status != image_primitives::kSuccess) {
        // A failed launch stays the thread's last error; the exception reports it, and left pending it
        // would fail the next unrelated check on this thread.
        platform::gpu::deviceServices().getLastError();
        throw ImageColorConversionException(std::string(step) + " failed. " + std::to_string(status));
    }
}

void debayer(image_primitives::CfaGrid grid, const uint8_t* src, int32_t srcStep, int32_t width,
             int32_t height, uint8_t* dst, int32_t dstStep) {
    const ImageSize size{width, height};
    check(image_primitives::cfaToRgbaC1AC4(src, srcStep, size, ImageRect{0, 0, width, height}, dst, dstStep,
                                           grid, image_primitives::Interpolation::kUndefined, 255),
          "DebayerBayer8ToRGBA");
}

void rgbToRgb0(const uint8_t* src, int32_t srcStep, int32_t width, int32_t height, uint8_t* dst,
               int32_t dstStep) {
    constexpr uint32_t kBlockSide = 32;
    const platform::gpu::Dim3 grid{(static_cast<uint32_t>(width) + kBlockSide - 1) / kBlockSide,
                                   (static_cast<uint32_t>(height) + kBlockSide - 1) / kBlockSide, 1};
    auto& devices = platform::gpu::deviceServices();
    // The kernel trusts its arguments; rows shorter than their pixels would read past the last row.
    if (src == nullptr || dst == nullptr || int64_t{srcStep} < int64_t{width} * 3 ||
        int64_t{dstStep} < int64_t{width} * 4) {
        throw ImageColorConversionException("3To4Channel failed. " +
                                            std::to_string(static_cast<int32_t>(GpuError::InvalidValue)));
    }
    // The launch is checked too: a launch that never ran would otherwise pass as a converted frame,
    // since the synchronisation after it has nothing to report.
    GpuError error = platform::gpu::launchKernel<&image_kernels::channel3To4_kernel>(
        grid, platform::gpu::Dim3{kBlockSide, kBlockSide, 1}, src, srcStep, width, height, dst, dstStep);
    if (error == GpuError::Success) {
        error = devices.synchronize();
    }
    if (error != GpuError::Success) {
        devices.getLastError();
        throw ImageColorConversionException("3To4Channel failed. " +
                                            std::to_string(static_cast<int32_t>(error)));
    }
}

} // namespace

void convertToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width, int32_t height,
                   uint8_t* dst, int32_t dstStep) {
    using image_primitives::CfaGrid;
    switch (pixelFormat) {
    case pixel_format::kMono8:
        check(image_primitives::dupC1AC4(src, srcStep, dst, dstStep, ImageSize{width, height}),
              "Mono8ToRGB08");
        return;
    case pixel_format::kBayerBG8:
        debayer(CfaGrid::BGGR, src, srcStep, width, height, dst, dstStep);
        return;
    case pixel_format::kBayerRG8:
        debayer(CfaGrid::RGGB, src, srcStep, width, height, dst, dstStep);
        return;
    case pixel_format::kBayerGB8:
        debayer(CfaGrid::GBRG, src, srcStep, width, height, dst, dstStep);
        return;
    case pixel_format::kBayerGR8:
        debayer(CfaGrid::GRBG, src, srcStep, width, height, dst, dstStep);
        return;
    case pixel_format::kRGB8Packed:
        rgbToRgb0(src, srcStep, width, height, dst, dstStep);
        return;
    case pixel_format::kBGR8Packed: {
        constexpr int32_t kBgrToRgb0[4] = {2, 1, 0, 3};
        check(image_primitives::swapChannelsC3C4(src, srcStep, dst, dstStep, ImageSize{width, height},
                                                 kBgrToRgb0, 255),
              "BGRToRGB0");
        return;
    }
    default:
        throw ImageColorConversionException("Unimplemented conversion for pixel format " +
                                            std::to_string(pixelFormat) + " to RGB0");
    }
}

void resizeRgba(const uint8_t* src, int32_t srcStep, int32_t width, int32_t height, uint8_t* dst,
                int32_t dstStep, int32_t factor) {
    if (factor < 1) {
        // No size to divide by; reported as the primitive reports an empty destination.
        throw ImageColorConversionException("ResizeRGBA failed. " +
                                            std::to_string(image_primitives::kSizeError));
    }
    const ImageSize srcSize{width, height};
    const ImageSize dstSize{width / factor, height / factor};
    check(image_primitives::resizeC4(src, srcStep, srcSize, ImageRect{0, 0, width, height}, dst, dstStep,
                                     dstSize, ImageRect{0, 0, dstSize.width, dstSize.height},
                                     image_primitives::Interpolation::kNearest),
          "ResizeRGBA");
}
