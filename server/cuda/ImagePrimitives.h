#pragma once
// The four NPP image primitives the colour conversion is built on, with NPP's contracts: same arguments
// (device pointers, row steps in bytes, sizes and regions in pixels), same status codes, and, like NPP,
// queued on the current device's default stream without waiting. They run as kernels through the GPU
// layer's launcher, so the same code runs on a CUDA device and, on the CPU backend, before the call
// returns on the emulated device.

#include "cuda/ImageColorConversionKernels.h"

#include <cstdint>

namespace image_primitives {

// NPP's status values for the failures these primitives report.
enum ImageStatus : int32_t {
    kSuccess = 0,
    kSizeError = -6,
    kNullPointerError = -8,
    kStepError = -14,
    kInterpolationError = -22,
    kChannelOrderError = -60,
    kKernelExecutionError = -1000, // the launch failed (no device, bad configuration)
};

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct ImageRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Interpolation modes in NPP's numbering; demosaicing takes only kUndefined, resizing only kNearest.
enum class Interpolation : int32_t {
    kUndefined = 0,
    kNearest = 1,
};

using image_kernels::CfaGrid;

// Mono to RGBA: the source channel into channels 0-2 of each destination pixel, channel 3 untouched.
ImageStatus dupC1AC4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, ImageSize roi);

// Demosaics the srcRoi part of a Bayer image of srcSize into RGBA with constant alpha; the borders of
// srcSize are mirrored. The destination holds srcRoi's width x height pixels.
ImageStatus cfaToRgbaC1AC4(const uint8_t* src, int32_t srcStep, ImageSize srcSize, ImageRect srcRoi,
                           uint8_t* dst, int32_t dstStep, CfaGrid grid, Interpolation interpolation,
                           uint8_t alpha);

// 3 channels to 4: destination channel c takes source channel dstOrder[c], or `value` where it is 3.
ImageStatus swapChannelsC3C4(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep,
                             ImageSize roi, const int32_t dstOrder[4], uint8_t value);

// Resizes the srcRoi part of a 4-channel image onto dstRoi of the destination.
ImageStatus resizeC4(const uint8_t* src, int32_t srcStep, ImageSize srcSize, ImageRect srcRoi, uint8_t* dst,
                     int32_t dstStep, ImageSize dstSize, ImageRect dstRoi, Interpolation interpolation);

} // namespace image_primitives
