#include "media/AvEncoderDemosaic.h"

#include "cuda/ImageColorConversionKernels.h"
#include "cuda/PixelFormatCodes.h"

#include <cstddef>
#include <optional>

namespace {

using image_kernels::CfaGrid;

constexpr uint8_t kAlpha = 255;

// The grid the device demosaic is given for each camera order.
std::optional<CfaGrid> gridOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pixel_format::kBayerBG8:
        return CfaGrid::BGGR;
    case pixel_format::kBayerRG8:
        return CfaGrid::RGGB;
    case pixel_format::kBayerGB8:
        return CfaGrid::GBRG;
    case pixel_format::kBayerGR8:
        return CfaGrid::GRBG;
    default:
        return std::nullopt;
    }
}

// Column and row of the red sample in the 2 x 2 cell at the origin.
struct RedSite {
    int32_t x = 0;
    int32_t y = 0;
};

RedSite redSiteOf(CfaGrid grid) {
    switch (grid) {
    case CfaGrid::BGGR:
        return {1, 1};
    case CfaGrid::RGGB:
        return {0, 0};
    case CfaGrid::GBRG:
        return {0, 1};
    case CfaGrid::GRBG:
        return {1, 0};
    }
    return {};
}

inline void put(uint8_t* out, uint32_t red, uint32_t green, uint32_t blue) {
    out[0] = static_cast<uint8_t>(red);
    out[1] = static_cast<uint8_t>(green);
    out[2] = static_cast<uint8_t>(blue);
    out[3] = kAlpha;
}

// Columns 1 to width - 2 of one row that is neither the first nor the last, whose neighbours all lie inside
// the image. A row holds either red and green samples (redRow) or green and blue ones; colourParity is the
// parity of the columns that hold the red or blue sample. The averages are the device kernel's, rounding
// halves up.
template <bool RedRow>
void interiorRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, int32_t width,
                 int32_t colourParity) {
    for (int32_t x = 1; x < width - 1; ++x) {
        const uint32_t centre = row[x];
        uint8_t* pixel = out + std::ptrdiff_t{4} * x;
        if ((x & 1) == colourParity) {
            const uint32_t cross = (row[x - 1] + row[x + 1] + above[x] + below[x] + 2u) / 4u;
            const uint32_t diagonal = (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1] + 2u) / 4u;
            if constexpr (RedRow) {
                put(pixel, centre, cross, diagonal);
            } else {
                put(pixel, diagonal, cross, centre);
            }
        } else {
            const uint32_t horizontal = (row[x - 1] + row[x + 1] + 1u) / 2u;
            const uint32_t vertical = (above[x] + below[x] + 1u) / 2u;
            if constexpr (RedRow) {
                put(pixel, horizontal, centre, vertical);
            } else {
                put(pixel, vertical, centre, horizontal);
            }
        }
    }
}

} // namespace

bool demosaicBayer8ToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width,
                          int32_t height, uint8_t* dst, int32_t dstStep) {
    const auto grid = gridOf(pixelFormat);
    if (!grid || src == nullptr || dst == nullptr || width < 2 || height < 2) {
        return false;
    }
    // The device kernel for one pixel, as the CPU launcher calls it: one-pixel blocks.
    const auto kernelPixel = [&](int32_t x, int32_t y) {
        const platform::gpu::GridIndex at{.block = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0},
                                          .blockSize = {1, 1, 1},
                                          .thread = {0, 0, 0}};
        image_kernels::cfaToRgbaKernel(at, src, srcStep, width, height, 0, 0, width, height, dst, dstStep,
                                       *grid, kAlpha);
    };
    const RedSite red = redSiteOf(*grid);
    for (int32_t y = 0; y < height; ++y) {
        if (y == 0 || y == height - 1) {
            for (int32_t x = 0; x < width; ++x) {
                kernelPixel(x, y);
            }
            continue;
        }
        kernelPixel(0, y);
        kernelPixel(width - 1, y);
        const uint8_t* row = src + std::ptrdiff_t{srcStep} * y;
        uint8_t* out = dst + std::ptrdiff_t{dstStep} * y;
        const bool redRow = (y & 1) == red.y;
        // Red sits in the columns of red.x's parity, blue in the others.
        const int32_t colourParity = redRow ? red.x : 1 - red.x;
        if (redRow) {
            interiorRow<true>(row - srcStep, row, row + srcStep, out, width, colourParity);
        } else {
            interiorRow<false>(row - srcStep, row, row + srcStep, out, width, colourParity);
        }
    }
    return true;
}
