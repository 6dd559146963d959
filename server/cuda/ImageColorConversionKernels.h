#pragma once
// Kernel bodies of the colour conversion, written once for the CUDA launcher and the CPU launcher.
// One thread per destination pixel; the grid may overhang the image, so every body checks its bounds.

#include "platform/gpu/KernelBody.h"

#include <cstdint>

namespace image_kernels {

using platform::gpu::GridIndex;

// Where the red sample of a 2 x 2 Bayer cell sits; the values are the demosaicing grid positions the
// conversion is specified with.
enum class CfaGrid : int32_t {
    BGGR = 0,
    RGGB = 1,
    GBRG = 2,
    GRBG = 3,
};

// A 4-entry channel order passed by value (arrays cannot be kernel arguments).
struct ChannelOrder {
    int32_t channel[4];
};

// RGB8 -> RGB0: three bytes copied, the fourth written as 0.
LUMORA_KERNEL_BODY inline void channel3To4_kernel(GridIndex at, const uint8_t* src, int32_t srcStep,
                                                  int32_t width, int32_t height, uint8_t* dst,
                                                  int32_t dstStep) {
    const int64_t x = at.globalX();
    const int64_t y = at.globalY();
    if (x >= width || y >= height) {
        return;
    }
    const uint8_t* in = src + y * srcStep + 3 * x;
    uint8_t* out = dst + y * dstStep + 4 * x;
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
}

// One channel into the first three channels of a 4-channel pixel; the fourth byte is left as it is.
LUMORA_KERNEL_BODY inline void dupC1AC4Kernel(GridIndex at, const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                              int32_t dstStep, int32_t width, int32_t height) {
    const int64_t x = at.globalX();
    const int64_t y = at.globalY();
    if (x >= width || y >= height) {
        return;
    }
    const uint8_t value = src[y * srcStep + x];
    uint8_t* out = dst + y * dstStep + 4 * x;
    out[0] = value;
    out[1] = value;
    out[2] = value;
}

// 3 channels -> 4 in the given order (entries 0 to 3); an entry of 3 writes `value` instead of a source
// channel.
LUMORA_KERNEL_BODY inline void swapC3C4Kernel(GridIndex at, const uint8_t* src, int32_t srcStep, uint8_t* dst,
                                              int32_t dstStep, int32_t width, int32_t height,
                                              ChannelOrder order, uint8_t value) {
    const int64_t x = at.globalX();
    const int64_t y = at.globalY();
    if (x >= width || y >= height) {
        return;
    }
    const uint8_t* in = src + y * srcStep + 3 * x;
    uint8_t* out = dst + y * dstStep + 4 * x;
    const uint8_t pixel[4] = {in[0], in[1], in[2], value};
    out[0] = pixel[order.channel[0]];
    out[1] = pixel[order.channel[1]];
    out[2] = pixel[order.channel[2]];
    out[3] = pixel[order.channel[3]];
}

// Mirror without repeating the edge (-1 -> 1, n -> n - 2): keeps the Bayer phase of the neighbour, so
// the border pixels interpolate from samples of the right colour. Needs n >= 2.
LUMORA_KERNEL_BODY inline int64_t reflect101(int64_t i, int64_t n) {
    if (i < 0) {
        return -i;
    }
    if (i >= n) {
        return 2 * n - 2 - i;
    }
    return i;
}

// Bilinear demosaicing of an 8-bit Bayer mosaic into RGBA with a constant alpha, over the region
// (roiX, roiY, roiWidth x roiHeight) of a srcWidth x srcHeight image. The grid names the Bayer phase at the
// region's origin; neighbours are taken from the whole image, mirrored at its borders.
LUMORA_KERNEL_BODY inline void cfaToRgbaKernel(GridIndex at, const uint8_t* src, int32_t srcStep,
                                               int32_t srcWidth, int32_t srcHeight, int32_t roiX,
                                               int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                               uint8_t* dst, int32_t dstStep, CfaGrid grid, uint8_t alpha) {
    const int64_t x = at.globalX();
    const int64_t y = at.globalY();
    if (x >= roiWidth || y >= roiHeight) {
        return;
    }
    int64_t redX = 0;
    int64_t redY = 0;
    switch (grid) {
    case CfaGrid::BGGR:
        redX = 1;
        redY = 1;
        break;
    case CfaGrid::RGGB:
        break;
    case CfaGrid::GBRG:
        redY = 1;
        break;
    case CfaGrid::GRBG:
        redX = 1;
        break;
    }
    const int64_t sx = roiX + x;
    const int64_t sy = roiY + y;
    const int64_t left = reflect101(sx - 1, srcWidth);
    const int64_t right = reflect101(sx + 1, srcWidth);
    const uint8_t* row = src + sy * srcStep;
    const uint8_t* above = src + reflect101(sy - 1, srcHeight) * srcStep;
    const uint8_t* below = src + reflect101(sy + 1, srcHeight) * srcStep;

    const uint32_t centre = row[sx];
    const uint32_t horizontal = (row[left] + row[right] + 1u) / 2u;
    const uint32_t vertical = (above[sx] + below[sx] + 1u) / 2u;
    const uint32_t cross = (row[left] + row[right] + above[sx] + below[sx] + 2u) / 4u;
    const uint32_t diagonal = (above[left] + above[right] + below[left] + below[right] + 2u) / 4u;

    const bool redColumn = (x & 1) == redX;
    const bool redRow = (y & 1) == redY;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;
    if (redRow && redColumn) {
        red = centre;
        green = cross;
        blue = diagonal;
    } else if (!redRow && !redColumn) {
        blue = centre;
        green = cross;
        red = diagonal;
    } else if (redRow) { // green between reds left and right, blues above and below
        green = centre;
        red = horizontal;
        blue = vertical;
    } else { // green between blues left and right, reds above and below
        green = centre;
        blue = horizontal;
        red = vertical;
    }
    uint8_t* out = dst + y * dstStep + 4 * x;
    out[0] = static_cast<uint8_t>(red);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(blue);
    out[3] = alpha;
}

// Nearest-neighbour resize of a 4-byte-per-pixel image: destination pixel (x, y) takes the source pixel
// under its centre, so an integer factor picks the middle of each factor x factor block.
LUMORA_KERNEL_BODY inline void resizeNearestC4Kernel(GridIndex at, const uint8_t* src, int32_t srcStep,
                                                     int32_t srcWidth, int32_t srcHeight, uint8_t* dst,
                                                     int32_t dstStep, int32_t dstWidth, int32_t dstHeight) {
    const int64_t x = at.globalX();
    const int64_t y = at.globalY();
    if (x >= dstWidth || y >= dstHeight) {
        return;
    }
    const int64_t sourceX = ((2 * x + 1) * srcWidth) / (2 * int64_t{dstWidth});
    const int64_t sourceY = ((2 * y + 1) * srcHeight) / (2 * int64_t{dstHeight});
    const uint8_t* in = src + sourceY * srcStep + 4 * sourceX;
    uint8_t* out = dst + y * dstStep + 4 * x;
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = in[3];
}

} // namespace image_kernels
