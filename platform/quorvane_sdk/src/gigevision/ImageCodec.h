#pragma once
// Pixel data to and from a plain working image of 16-bit samples (full scale 65535), one or three channels
// (three are always red, green, blue). Conversion decodes into it and encodes out of it; the simulated
// cameras encode their test pattern from it.

#include "Quorvane/QuorvaneFrame.h"
#include "gigevision/PixelFormats.h"

#include <cstdint>
#include <vector>

namespace Quorvane::detail {

struct WorkImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 1;
    std::vector<uint16_t> samples; // row-major, channels interleaved

    void resize(uint32_t w, uint32_t h, int c) {
        width = w;
        height = h;
        channels = c;
        samples.assign(size_t{w} * h * static_cast<size_t>(c), 0);
    }
    uint16_t* row(uint32_t y) { return samples.data() + size_t{y} * width * static_cast<size_t>(channels); }
    const uint16_t* row(uint32_t y) const {
        return samples.data() + size_t{y} * width * static_cast<size_t>(channels);
    }
};

// Bytes one row of the format takes without padding; 0 when the width cannot be packed (odd width of a
// packed format).
uint64_t packedRowBytes(const FormatInfo& format, uint32_t width);

// Decodes `height` rows of `rowStep` bytes; with a line order, source row y lands on its image row.
ZYT_ERROR decodeImage(const uint8_t* data, uint64_t rowStep, uint32_t width, uint32_t height,
                      const FormatInfo& format, ZYT_LINE_ORDER order, WorkImage& out);

// Encodes into rows of packedRowBytes(format, width) bytes. A one-channel image goes to mono or Bayer
// formats as it is; a three-channel image to RGB, BGR or YUV formats.
ZYT_ERROR encodeImage(const WorkImage& image, const FormatInfo& format, uint8_t* out, uint64_t outBytes);

void demosaic(const WorkImage& mosaic, Bayer pattern, WorkImage& rgb);
void mosaicOf(const WorkImage& rgb, Bayer pattern, WorkImage& mosaic);
void lumaOf(const WorkImage& rgb, WorkImage& luma);
void greyToRgb(const WorkImage& grey, WorkImage& rgb);

} // namespace Quorvane::detail
