/*
 * Converts between camera pixel formats and WorkImage, a 16-bit working image with one sample per
 * pixel (mono or Bayer) or three (R, G, B), whose values sit in the top bits. decodeImage unpacks
 * each source row and places it by line order. encodeImage packs rows back at packedRowBytes per
 * row. demosaic, mosaicOf, lumaOf and greyToRgb convert between one and three channels, so the
 * channel count matches the target format before encoding. packedRowBytes returns 0 for widths a
 * format cannot hold, and both codec entry points reject that.
 */
#include "gigevision/ImageCodec.h"

#include <algorithm>
#include <cstring>

namespace Quorvane::detail {

namespace {

// Repeating the byte maps 8-bit full scale onto 16-bit full scale: 0xFF becomes 0xFFFF, and 0x80
// becomes 0x8080.
uint16_t widen8(uint8_t v) {
    return static_cast<uint16_t>((v << 8) | v);
}

// A camera word holds its value in the low bits; the working image keeps it in the top bits.
uint16_t leftAlign(uint16_t v, uint8_t depth) {
    // For example, a 12-bit 0xFFF becomes 0xFFF0.
    return static_cast<uint16_t>(v << (16 - depth));
}

uint16_t readWord(const uint8_t* p) {
    // The words are little-endian: the low byte comes first.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void writeWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t clamp16(int v) {
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}
uint8_t clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Two samples of 10 or 12 bits in three bytes: the high bits of each in bytes 0 and 2, the low bits of the
// first in the low nibble of byte 1 and those of the second in its high nibble.
void unpackPair(const uint8_t* p, uint8_t depth, uint16_t& a, uint16_t& b) {
    // For 12 bits, low is 4 and mask is 0xF. Bytes 0xAB 0xDC 0xEF give a = 0xABC and b = 0xEFD.
    // For 10 bits, only 2 low bits of each nibble are used.
    const int low = depth - 8;
    const int mask = (1 << low) - 1;
    a = static_cast<uint16_t>((p[0] << low) | (p[1] & mask));
    b = static_cast<uint16_t>((p[2] << low) | ((p[1] >> 4) & mask));
}

void packPair(uint8_t* p, uint8_t depth, uint16_t a, uint16_t b) {
    // This is the exact inverse of unpackPair for values of depth bits.
    const int low = depth - 8;
    const int mask = (1 << low) - 1;
    p[0] = static_cast<uint8_t>(a >> low);
    p[1] = static_cast<uint8_t>((a & mask) | ((b & mask) << 4));
    p[2] = static_cast<uint8_t>(b >> low);
}

// Full-range BT.601 on 8-bit values.
void yuvToRgb(int y, int u, int v, uint16_t* rgb) {
    // The values are fixed-point, scaled by 256. U and V are centred on 128, so u = v = 128 gives
    // grey at the Y value.
    const int d = u - 128;
    const int e = v - 128;
    rgb[0] = widen8(clamp8(y + ((359 * e) >> 8)));
    rgb[1] = widen8(clamp8(y - ((88 * d + 183 * e) >> 8)));
    rgb[2] = widen8(clamp8(y + ((454 * d) >> 8)));
}

void rgbToYuv(const uint16_t* rgb, int& y, int& u, int& v) {
    // Only the top 8 bits of each working sample are used, so the YUV outputs are 8-bit.
    const int r = rgb[0] >> 8;
    const int g = rgb[1] >> 8;
    const int b = rgb[2] >> 8;
    // The luma weights sum to 256, so white (255,255,255) gives Y = 255.
    y = clamp8((77 * r + 150 * g + 29 * b) >> 8);
    u = clamp8(128 + ((-43 * r - 85 * g + 128 * b) >> 8));
    v = clamp8(128 + ((128 * r - 107 * g - 21 * b) >> 8));
}

bool bgrOrder(Layout layout) {
    return layout == Layout::Bgr;
}

void decodeRow(const uint8_t* src, const FormatInfo& f, uint32_t width, uint16_t* out) {
    switch (f.layout) {
    case Layout::Mono:
    case Layout::Bayer:
        // Bayer data is handled like mono, with one sample per pixel. The colour of each site is
        // resolved later by bayerColour.
        if (f.packing == Packing::Byte) {
            for (uint32_t x = 0; x < width; ++x) {
                out[x] = widen8(src[x]);
            }
        } else if (f.packing == Packing::Word) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t v = readWord(src + 2 * size_t{x});
                out[x] = f.leftAligned ? v : leftAlign(v, f.depth);
            }
        } else {
            // For packed data, each pair of pixels reads three bytes starting at x/2*3.
            for (uint32_t x = 0; x + 1 < width; x += 2) {
                uint16_t a = 0;
                uint16_t b = 0;
                unpackPair(src + size_t{x} / 2 * 3, f.depth, a, b);
                out[x] = leftAlign(a, f.depth);
                out[x + 1] = leftAlign(b, f.depth);
            }
        }
        return;
    case Layout::Rgb:
    case Layout::Bgr: {
        const bool swap = bgrOrder(f.layout);
        for (uint32_t x = 0; x < width; ++x) {
            uint16_t c[3];
            for (int i = 0; i < 3; ++i) {
                if (f.packing == Packing::Byte) {
                    c[i] = widen8(src[size_t{x} * 3 + static_cast<size_t>(i)]);
                } else {
                    const uint16_t v = readWord(src + (size_t{x} * 3 + static_cast<size_t>(i)) * 2);
                    c[i] = f.leftAligned ? v : leftAlign(v, f.depth);
                }
            }
            // BGR sources are swapped, so the working image is always in R, G, B order.
            out[size_t{x} * 3 + 0] = swap ? c[2] : c[0];
            out[size_t{x} * 3 + 1] = c[1];
            out[size_t{x} * 3 + 2] = swap ? c[0] : c[2];
        }
        return;
    }
    case Layout::Yuv411: // U Y0 Y1 V Y2 Y3
        // Each 6-byte group carries four Y values that share one U and one V.
        for (uint32_t x = 0; x + 3 < width; x += 4) {
            const uint8_t* p = src + size_t{x} / 4 * 6;
            yuvToRgb(p[1], p[0], p[3], out + size_t{x} * 3);
            yuvToRgb(p[2], p[0], p[3], out + (size_t{x} + 1) * 3);
            yuvToRgb(p[4], p[0], p[3], out + (size_t{x} + 2) * 3);
            yuvToRgb(p[5], p[0], p[3], out + (size_t{x} + 3) * 3);
        }
        return;
    case Layout::Yuv422: // U Y0 V Y1
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            const uint8_t* p = src + size_t{x} * 2;
            yuvToRgb(p[1], p[0], p[2], out + size_t{x} * 3);
            yuvToRgb(p[3], p[0], p[2], out + (size_t{x} + 1) * 3);
        }
        return;
    case Layout::Yuv444: // U Y V
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = src + size_t{x} * 3;
            yuvToRgb(p[1], p[0], p[2], out + size_t{x} * 3);
        }
        return;
    }
}

void encodeRow(const uint16_t* in, const FormatInfo& f, uint32_t width, uint8_t* dst) {
    switch (f.layout) {
    case Layout::Mono:
    case Layout::Bayer:
        if (f.packing == Packing::Byte) {
            for (uint32_t x = 0; x < width; ++x) {
                // Dropping the low byte truncates rather than rounds: 0x80FF becomes 0x80.
                dst[x] = static_cast<uint8_t>(in[x] >> 8);
            }
        } else if (f.packing == Packing::Word) {
            for (uint32_t x = 0; x < width; ++x) {
                // Non-left-aligned words are shifted back into the low bits. For example, 0xFFF0
                // at 12 bits becomes 0x0FFF.
                writeWord(dst + 2 * size_t{x},
                          f.leftAligned ? in[x] : static_cast<uint16_t>(in[x] >> (16 - f.depth)));
            }
        } else {
            for (uint32_t x = 0; x + 1 < width; x += 2) {
                packPair(dst + size_t{x} / 2 * 3, f.depth, static_cast<uint16_t>(in[x] >> (16 - f.depth)),
                         static_cast<uint16_t>(in[x + 1] >> (16 - f.depth)));
            }
        }
        return;
    case Layout::Rgb:
    case Layout::Bgr: {
        const bool swap = bgrOrder(f.layout);
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t* c = in + size_t{x} * 3;
            const uint16_t ordered[3] = {swap ? c[2] : c[0], c[1], swap ? c[0] : c[2]};
            for (int i = 0; i < 3; ++i) {
                const size_t at = size_t{x} * 3 + static_cast<size_t>(i);
                if (f.packing == Packing::Byte) {
                    dst[at] = static_cast<uint8_t>(ordered[i] >> 8);
                } else {
                    writeWord(dst + at * 2, f.leftAligned
                                                ? ordered[i]
                                                : static_cast<uint16_t>(ordered[i] >> (16 - f.depth)));
                }
            }
        }
        return;
    }
    case Layout::Yuv411:
        // The chroma of four pixels is averaged into the single U and V of the group. Only the Y
        // values stay per pixel.
        for (uint32_t x = 0; x + 3 < width; x += 4) {
            int y[4];
            int u = 0;
            int v = 0;
            int uSum = 0;
            int vSum = 0;
            for (int i = 0; i < 4; ++i) {
                rgbToYuv(in + (size_t{x} + static_cast<size_t>(i)) * 3, y[i], u, v);
                uSum += u;
                vSum += v;
            }
            uint8_t* p = dst + size_t{x} / 4 * 6;
            p[0] = clamp8(uSum / 4);
            p[1] = clamp8(y[0]);
            p[2] = clamp8(y[1]);
            p[3] = clamp8(vSum / 4);
            p[4] = clamp8(y[2]);
            p[5] = clamp8(y[3]);
        }
        return;
    case Layout::Yuv422:
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            int y0 = 0;
            int y1 = 0;
            int u0 = 0;
            int u1 = 0;
            int v0 = 0;
            int v1 = 0;
            rgbToYuv(in + size_t{x} * 3, y0, u0, v0);
            rgbToYuv(in + (size_t{x} + 1) * 3, y1, u1, v1);
            uint8_t* p = dst + size_t{x} * 2;
            // The pair shares the mean of its two U values and the mean of its two V values.
            p[0] = clamp8((u0 + u1) / 2);
            p[1] = clamp8(y0);
            p[2] = clamp8((v0 + v1) / 2);
            p[3] = clamp8(y1);
        }
        return;
    case Layout::Yuv444:
        for (uint32_t x = 0; x < width; ++x) {
            int y = 0;
            int u = 0;
            int v = 0;
            rgbToYuv(in + size_t{x} * 3, y, u, v);
            uint8_t* p = dst + size_t{x} * 3;
            p[0] = clamp8(u);
            p[1] = clamp8(y);
            p[2] = clamp8(v);
        }
        return;
    }
}

// Which colour (0 red, 1 green, 2 blue) sits at (x, y) of a Bayer mosaic.
int bayerColour(Bayer pattern, uint32_t x, uint32_t y) {
    // The cell is 0 to 3, set by the row and column parity. For example, GR at (1,0) is cell 1,
    // which is red.
    const int cell = static_cast<int>((y & 1u) * 2 + (x & 1u));
    static constexpr int kGR[4] = {1, 0, 2, 1};
    static constexpr int kRG[4] = {0, 1, 1, 2};
    static constexpr int kGB[4] = {1, 2, 0, 1};
    static constexpr int kBG[4] = {2, 1, 1, 0};
    switch (pattern) {
    case Bayer::GR:
        return kGR[cell];
    case Bayer::RG:
        return kRG[cell];
    case Bayer::GB:
        return kGB[cell];
    case Bayer::BG:
        return kBG[cell];
    case Bayer::None:
        break;
    }
    // A missing pattern reads every site as green.
    return 1;
}

} // namespace

uint64_t packedRowBytes(const FormatInfo& f, uint32_t width) {
    switch (f.layout) {
    case Layout::Yuv411:
        // For YUV 4:1:1 the width must be a multiple of 4. For example, 640 gives 960 bytes, and
        // 642 gives 0.
        return width % 4 == 0 ? uint64_t{width} * 3 / 2 : 0;
    case Layout::Yuv422:
        return width % 2 == 0 ? uint64_t{width} * 2 : 0;
    case Layout::Yuv444:
        return uint64_t{width} * 3;
    default:
        break;
    }
    if (f.packing == Packing::Packed) {
        // For 10- or 12-bit packed data the width must be even, at three bytes per two samples.
        // For example, 640 gives 960.
        return width % 2 == 0 ? uint64_t{width} * 3 / 2 : 0;
    }
    const uint64_t bytesPerSample = f.packing == Packing::Byte ? 1 : 2;
    return uint64_t{width} * bytesPerSample * static_cast<uint64_t>(channelsOf(f.layout));
}

ZYT_ERROR decodeImage(const uint8_t* data, uint64_t rowStep, uint32_t width, uint32_t height,
                      const FormatInfo& format, ZYT_LINE_ORDER order, WorkImage& out) {
    const uint64_t rowBytes = packedRowBytes(format, width);
    // rowStep may exceed rowBytes. The extra padding bytes of each row are skipped.
    if (rowBytes == 0 || rowStep < rowBytes || !CQuorvaneLineReorder::Supports(order, height)) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    const int channels = format.layout == Layout::Mono || format.layout == Layout::Bayer ? 1 : 3;
    out.resize(width, height, channels);
    for (uint32_t y = 0; y < height; ++y) {
        // Source row y is written to its reordered row, so the line order is applied here once for
        // the whole conversion.
        const auto target = static_cast<uint32_t>(CQuorvaneLineReorder::DestinationRow(order, y, height));
        decodeRow(data + rowStep * y, format, width, out.row(target));
    }
    return ZYT_SUCCESS;
}

ZYT_ERROR encodeImage(const WorkImage& image, const FormatInfo& format, uint8_t* out, uint64_t outBytes) {
    const uint64_t rowBytes = packedRowBytes(format, image.width);
    const int channels = format.layout == Layout::Mono || format.layout == Layout::Bayer ? 1 : 3;
    // The channel count must match, so a mosaic or a 3-channel image must first be converted to
    // the target's layout.
    if (rowBytes == 0 || channels != image.channels) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    // The output rows are tightly packed at rowBytes, with no padding.
    if (rowBytes * image.height > outBytes) {
        return ZYT_ERR_BUFFER_TOO_SMALL;
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        encodeRow(image.row(y), format, image.width, out + rowBytes * y);
    }
    return ZYT_SUCCESS;
}

void demosaic(const WorkImage& m, Bayer pattern, WorkImage& rgb) {
    const uint32_t w = m.width;
    const uint32_t h = m.height;
    rgb.resize(w, h, 3);
    // The neighbours are fetched as ints so the sums of four 16-bit values cannot overflow.
    auto at = [&](int64_t x, int64_t y) -> int {
        // Reflect at the borders so each neighbour keeps the colour the pattern puts there.
        if (x < 0) {
            // Reflecting from -1 to 1 and from w to w-2 keeps the row parity, so the neighbour has
            // the colour that the missing one would. A 1-pixel dimension collapses to 0.
            x = w > 1 ? 1 : 0;
        } else if (x >= w) {
            x = w > 1 ? w - 2 : 0;
        }
        if (y < 0) {
            y = h > 1 ? 1 : 0;
        } else if (y >= h) {
            y = h > 1 ? h - 2 : 0;
        }
        return m.samples[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
    };
    for (uint32_t y = 0; y < h; ++y) {
        uint16_t* out = rgb.row(y);
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t xi = x;
            const int64_t yi = y;
            const int here = bayerColour(pattern, x, y);
            // Each average is taken over fetched neighbours, whatever colour they are. The
            // branches below use only the averages whose sites hold the colour being filled in.
            const int cross = (at(xi - 1, yi) + at(xi + 1, yi) + at(xi, yi - 1) + at(xi, yi + 1)) / 4;
            const int diagonal =
                (at(xi - 1, yi - 1) + at(xi + 1, yi - 1) + at(xi - 1, yi + 1) + at(xi + 1, yi + 1)) / 4;
            const int horizontal = (at(xi - 1, yi) + at(xi + 1, yi)) / 2;
            const int vertical = (at(xi, yi - 1) + at(xi, yi + 1)) / 2;
            int c[3];
            c[here] = at(xi, yi);
            if (here == 1) {
                // Green site: red and blue lie either left/right or above/below.
                const int sideColour = bayerColour(pattern, x + 1, y);
                c[sideColour] = horizontal;
                c[2 - sideColour] = vertical;
            } else {
                // At a red or blue site, green comes from the four edge neighbours, and the
                // opposite colour (2 - here) comes from the four diagonals.
                c[1] = cross;
                c[2 - here] = diagonal;
            }
            for (int i = 0; i < 3; ++i) {
                out[size_t{x} * 3 + static_cast<size_t>(i)] = clamp16(c[i]);
            }
        }
    }
}

void mosaicOf(const WorkImage& rgb, Bayer pattern, WorkImage& mosaic) {
    mosaic.resize(rgb.width, rgb.height, 1);
    for (uint32_t y = 0; y < rgb.height; ++y) {
        const uint16_t* in = rgb.row(y);
        uint16_t* out = mosaic.row(y);
        for (uint32_t x = 0; x < rgb.width; ++x) {
            // Each site keeps only the channel that the pattern puts there, so mosaicOf reverses
            // the layout that demosaic expects.
            out[x] = in[size_t{x} * 3 + static_cast<size_t>(bayerColour(pattern, x, y))];
        }
    }
}

void lumaOf(const WorkImage& rgb, WorkImage& luma) {
    luma.resize(rgb.width, rgb.height, 1);
    const size_t pixels = size_t{rgb.width} * rgb.height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t* c = &rgb.samples[i * 3];
        // The weights sum to 256, so the result stays within 16 bits: 65535 in every channel gives
        // 65535.
        luma.samples[i] = static_cast<uint16_t>((77u * c[0] + 150u * c[1] + 29u * c[2]) >> 8);
    }
}

void greyToRgb(const WorkImage& grey, WorkImage& rgb) {
    rgb.resize(grey.width, grey.height, 3);
    const size_t pixels = size_t{grey.width} * grey.height;
    for (size_t i = 0; i < pixels; ++i) {
        // All three channels get the grey value, so lumaOf of the result gives the same grey back.
        rgb.samples[i * 3] = rgb.samples[i * 3 + 1] = rgb.samples[i * 3 + 2] = grey.samples[i];
    }
}

} // namespace Quorvane::detail
