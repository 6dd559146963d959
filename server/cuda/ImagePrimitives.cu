// Compiled by nvcc in builds with the CUDA backend and as C++ otherwise, as kernel files are.
#include "cuda/ImagePrimitives.h"

#include "platform/gpu/Launch.h"

namespace image_primitives {

namespace {

using platform::gpu::Dim3;
using platform::gpu::GpuError;

constexpr uint32_t kBlockSide = 32;

Dim3 gridFor(int32_t width, int32_t height) {
    return Dim3{(static_cast<uint32_t>(width) + kBlockSide - 1) / kBlockSide,
                (static_cast<uint32_t>(height) + kBlockSide - 1) / kBlockSide, 1};
}

constexpr Dim3 kBlock{kBlockSide, kBlockSide, 1};

bool isEmpty(ImageSize size) {
    return size.width <= 0 || size.height <= 0;
}

// A row must hold its pixels: a shorter step would make rows overlap and read or write past the image.
bool stepHolds(int32_t step, int32_t width, int32_t bytesPerPixel) {
    return step > 0 && int64_t{step} >= int64_t{width} * bytesPerPixel;
}

bool inside(ImageRect rect, ImageSize size) {
    return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
           int64_t{rect.x} + rect.width <= size.width && int64_t{rect.y} + rect.height <= size.height;
}

ImageStatus launched(GpuError error) {
    return error == GpuError::Success ? kSuccess : kKernelExecutionError;
}

} // namespace

ImageStatus dupC1AC4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, ImageSize roi) {
    if (src == nullptr || dst == nullptr) {
        return kNullPointerError;
    }
    if (isEmpty(roi)) {
        return kSizeError;
    }
    if (!stepHolds(srcStep, roi.width, 1) || !stepHolds(dstStep, roi.width, 4)) {
        return kStepError;
    }
    return launched(platform::gpu::launchKernel<&image_kernels::dupC1AC4Kernel>(
        gridFor(roi.width, roi.height), kBlock, src, srcStep, dst, dstStep, roi.width, roi.height));
}

ImageStatus cfaToRgbaC1AC4(const uint8_t* src, int32_t srcStep, ImageSize srcSize, ImageRect srcRoi,
                           uint8_t* dst, int32_t dstStep, CfaGrid grid, Interpolation interpolation,
                           uint8_t alpha) {
    if (src == nullptr || dst == nullptr) {
        return kNullPointerError;
    }
    // Mirroring at the borders needs two samples in each direction.
    if (srcSize.width < 2 || srcSize.height < 2 || !inside(srcRoi, srcSize)) {
        return kSizeError;
    }
    if (!stepHolds(srcStep, srcSize.width, 1) || !stepHolds(dstStep, srcRoi.width, 4)) {
        return kStepError;
    }
    if (interpolation != Interpolation::kUndefined) {
        return kInterpolationError;
    }
    if (static_cast<int32_t>(grid) < 0 || static_cast<int32_t>(grid) > 3) {
        return kChannelOrderError;
    }
    return launched(platform::gpu::launchKernel<&image_kernels::cfaToRgbaKernel>(
        gridFor(srcRoi.width, srcRoi.height), kBlock, src, srcStep, srcSize.width, srcSize.height, srcRoi.x,
        srcRoi.y, srcRoi.width, srcRoi.height, dst, dstStep, grid, alpha));
}

ImageStatus swapChannelsC3C4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             ImageSize roi, const int32_t dstOrder[4], uint8_t value) {
    if (src == nullptr || dst == nullptr || dstOrder == nullptr) {
        return kNullPointerError;
    }
    if (isEmpty(roi)) {
        return kSizeError;
    }
    if (!stepHolds(srcStep, roi.width, 3) || !stepHolds(dstStep, roi.width, 4)) {
        return kStepError;
    }
    image_kernels::ChannelOrder order{};
    for (int c = 0; c < 4; ++c) {
        if (dstOrder[c] < 0 || dstOrder[c] > 3) {
            return kChannelOrderError;
        }
        order.channel[c] = dstOrder[c];
    }
    return launched(platform::gpu::launchKernel<&image_kernels::swapC3C4Kernel>(
        gridFor(roi.width, roi.height), kBlock, src, srcStep, dst, dstStep, roi.width, roi.height, order,
        value));
}

ImageStatus resizeC4(const uint8_t* src, int32_t srcStep, ImageSize srcSize, ImageRect srcRoi, uint8_t* dst,
                     int32_t dstStep, ImageSize dstSize, ImageRect dstRoi, Interpolation interpolation) {
    if (src == nullptr || dst == nullptr) {
        return kNullPointerError;
    }
    if (isEmpty(srcSize) || isEmpty(dstSize) || !inside(srcRoi, srcSize) || !inside(dstRoi, dstSize)) {
        return kSizeError;
    }
    if (!stepHolds(srcStep, srcSize.width, 4) || !stepHolds(dstStep, dstSize.width, 4)) {
        return kStepError;
    }
    if (interpolation != Interpolation::kNearest) {
        return kInterpolationError;
    }
    const uint8_t* from = src + int64_t{srcRoi.y} * srcStep + 4 * int64_t{srcRoi.x};
    uint8_t* to = dst + int64_t{dstRoi.y} * dstStep + 4 * int64_t{dstRoi.x};
    return launched(platform::gpu::launchKernel<&image_kernels::resizeNearestC4Kernel>(
        gridFor(dstRoi.width, dstRoi.height), kBlock, from, srcStep, srcRoi.width, srcRoi.height, to, dstStep,
        dstRoi.width, dstRoi.height));
}

} // namespace image_primitives
