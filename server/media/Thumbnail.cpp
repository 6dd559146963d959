/*
 * Maps each supported camera pixel-format code to how its samples are laid out and which 8-bit
 * thumbnail format it becomes, and sizes thumbnails from that. Every query here starts with
 * findSourceFormat. thumbnailFormatOf and ConvertToThumbnailFormat turn an unknown code into 0.
 * thumbnailGeometry throws for it instead. thumbnailGeometry then clamps the exponent and divides
 * each side by the step, rounding up and widening Bayer cells and YUV groups to whole units.
 */
#include "media/Thumbnail.h"

#include "files/FrameFiles.h"
#include "media/ThumbnailFormats.h"

#include <Quorvane/ZytTypes.h>

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace thumbnail {
namespace {

using A = Arrangement;
using S = Storage;

// findSourceFormat returns the first row whose code matches, so a code listed twice would only
// ever get its first entry; the array's declared size must equal the number of rows.
constexpr std::array<SourceFormat, 42> kSourceFormats{{
    {GVSP_PIX_MONO8, A::Pixels, S::Byte, 1, 0, GVSP_PIX_MONO8},
    {ZYT_PIX_MONO8, A::Pixels, S::Byte, 1, 0, GVSP_PIX_MONO8},
    {GVSP_PIX_MONO10, A::Pixels, S::Word, 1, 2, GVSP_PIX_MONO8},
    {GVSP_PIX_MONO12, A::Pixels, S::Word, 1, 4, GVSP_PIX_MONO8},
    {ZYT_PIX_MONO16, A::Pixels, S::Word, 1, 8, GVSP_PIX_MONO8},
    {GVSP_PIX_MONO10_PACKED, A::Pixels, S::Packed, 1, 0, GVSP_PIX_MONO8},
    {GVSP_PIX_MONO12_PACKED, A::Pixels, S::Packed, 1, 0, GVSP_PIX_MONO8},

    {GVSP_PIX_BAYGR8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYGR8},
    {GVSP_PIX_BAYRG8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYRG8},
    {GVSP_PIX_BAYGB8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYBG8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYBG8},
    {ZYT_PIX_BAYGR8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYGR8},
    {ZYT_PIX_BAYRG8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYRG8},
    {ZYT_PIX_BAYGB8, A::BayerCells, S::Byte, 1, 0, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYGR10, A::BayerCells, S::Word, 1, 2, GVSP_PIX_BAYGR8},
    {GVSP_PIX_BAYRG10, A::BayerCells, S::Word, 1, 2, GVSP_PIX_BAYRG8},
    {GVSP_PIX_BAYGB10, A::BayerCells, S::Word, 1, 2, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYBG10, A::BayerCells, S::Word, 1, 2, GVSP_PIX_BAYBG8},
    {GVSP_PIX_BAYGR12, A::BayerCells, S::Word, 1, 4, GVSP_PIX_BAYGR8},
    {GVSP_PIX_BAYRG12, A::BayerCells, S::Word, 1, 4, GVSP_PIX_BAYRG8},
    {GVSP_PIX_BAYGB12, A::BayerCells, S::Word, 1, 4, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYBG12, A::BayerCells, S::Word, 1, 4, GVSP_PIX_BAYBG8},
    {ZYT_PIX_BAYGR16, A::BayerCells, S::Word, 1, 8, GVSP_PIX_BAYGR8},
    {ZYT_PIX_BAYRG16, A::BayerCells, S::Word, 1, 8, GVSP_PIX_BAYRG8},
    {ZYT_PIX_BAYGB16, A::BayerCells, S::Word, 1, 8, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYGR10_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYGR8},
    {GVSP_PIX_BAYRG10_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYRG8},
    {GVSP_PIX_BAYGB10_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYBG10_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYBG8},
    {GVSP_PIX_BAYGR12_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYGR8},
    {GVSP_PIX_BAYRG12_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYRG8},
    {GVSP_PIX_BAYGB12_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYGB8},
    {GVSP_PIX_BAYBG12_PACKED, A::BayerCells, S::Packed, 1, 0, GVSP_PIX_BAYBG8},

    {GVSP_PIX_RGB8_PACKED, A::Pixels, S::Byte, 3, 0, GVSP_PIX_RGB8_PACKED},
    {GVSP_PIX_BGR8_PACKED, A::Pixels, S::Byte, 3, 0, GVSP_PIX_BGR8_PACKED},
    {GVSP_PIX_YUV444_PACKED, A::Pixels, S::Byte, 3, 0, GVSP_PIX_YUV444_PACKED},
    {GVSP_PIX_RGB10_PACKED, A::Pixels, S::Word, 3, 2, GVSP_PIX_RGB8_PACKED},
    {GVSP_PIX_BGR10_PACKED, A::Pixels, S::Word, 3, 2, GVSP_PIX_BGR8_PACKED},
    {GVSP_PIX_RGB12_PACKED, A::Pixels, S::Word, 3, 4, GVSP_PIX_RGB8_PACKED},
    {GVSP_PIX_BGR12_PACKED, A::Pixels, S::Word, 3, 4, GVSP_PIX_BGR8_PACKED},
    {GVSP_PIX_YUV411_PACKED, A::Yuv411Groups, S::Byte, 1, 0, GVSP_PIX_YUV444_PACKED},
    {GVSP_PIX_YUV422_PACKED, A::Yuv422Groups, S::Byte, 1, 0, GVSP_PIX_YUV444_PACKED},
}};

} // namespace

// A linear scan over the table. An unknown code gives nullptr, which callers turn into 0 or a
// ThumbnailException.
const SourceFormat* findSourceFormat(uint32_t code) {
    for (const auto& format : kSourceFormats) {
        if (format.code == code) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace thumbnail

namespace {

using thumbnail::stepOf;
// Rounds up so that a partial last step still keeps a pixel: width 10 with step 4 gives (10 + 3) /
// 4 = 3, the pixels at 0, 4 and 8.
uint64_t ceilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

} // namespace

uint64_t ThumbnailImageInfo::byteSize() const {
    return GeneralUtility::FrameSizeInBytes(width, height, pixelFormat);
}

// 0 stands for no conversion, so a caller cannot tell an unknown code from a table row whose
// thumbnail format is 0.
uint32_t thumbnailFormatOf(uint32_t pixelFormat) {
    const auto* format = thumbnail::findSourceFormat(pixelFormat);
    return format != nullptr ? format->thumbnailFormat : 0;
}

uint32_t ConvertToThumbnailFormat(uint32_t pixelFormat) {
    if (const uint32_t format = thumbnailFormatOf(pixelFormat); format != 0) {
        return format;
    }
    spdlog::error("ConvertToThumbnailFormat. No available conversion for format {}", pixelFormat);
    return 0;
}

ThumbnailImageInfo thumbnailGeometry(const ThumbnailImageInfo& source, int32_t exponent) {
    const auto* format = thumbnail::findSourceFormat(source.pixelFormat);
    if (format == nullptr) {
        throw ThumbnailException(fmt::format("Unsupported pixel format {}", source.pixelFormat));
    }
    // The format is checked first, so when both the format and the exponent are bad, the error
    // names the format.
    if (exponent < 0) {
        throw ThumbnailException(fmt::format("Unsupported decimation exponent {}", exponent));
    }
    // Any exponent above kLargestExponent gives the same geometry as kLargestExponent itself.
    const int32_t e = std::min(exponent, thumbnail::kLargestExponent);
    // Only Bayer images change the height below; the pixel and YUV arrangements decimate rows one
    // pixel at a time.
    uint64_t height = ceilDiv(source.height, stepOf(e));
    uint64_t width = 0;
    switch (format->arrangement) {
    case thumbnail::Arrangement::Pixels:
        width = ceilDiv(source.width, stepOf(e));
        break;
    case thumbnail::Arrangement::BayerCells:
        // Whole 2 x 2 cells are kept, stepping one exponent further and doubling back. For
        // example, width 10 with a cell step of 4 keeps ceilDiv(10, 4) = 3 cells, which is 6
        // pixels.
        height = ceilDiv(source.height, stepOf(e + 1)) * 2;
        width = ceilDiv(source.width, stepOf(e + 1)) * 2;
        break;
    case thumbnail::Arrangement::Yuv411Groups:
        // A 4:1:1 group is four pixels, so the group step is two exponents further and each kept
        // group adds 4 pixels to the width.
        width = ceilDiv(source.width, stepOf(e + 2)) * 4;
        break;
    case thumbnail::Arrangement::Yuv422Groups:
        width = ceilDiv(source.width, stepOf(e + 1)) * 2;
        break;
    }
    // Rounding up to whole groups can exceed the source side. For example, a 4:1:1 width of
    // 4294967295 at exponent 0 gives ceilDiv(4294967295, 4) * 4 = 4294967296, which is too wide
    // for uint32_t.
    if (width > UINT32_MAX || height > UINT32_MAX) {
        throw ThumbnailException(fmt::format("Thumbnail of {} x {} is too large", width, height));
    }
    // The initializer follows ThumbnailImageInfo's field order: height, then width, then pixel
    // format.
    return {static_cast<uint32_t>(height), static_cast<uint32_t>(width), format->thumbnailFormat};
}
