#include "media/ThumbnailDecimator.h"

#include "media/ThumbnailFormats.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {

using thumbnail::Arrangement;
using thumbnail::SourceFormat;
using thumbnail::Storage;

// Values written where a cell or pixel group reaches past the image's right or bottom edge (or past the end
// of the source bytes): no light, and for YUV neutral colour.
constexpr uint8_t kMissingSample = 0;
constexpr uint8_t kNeutralChroma = 128;

// The source image, read only at positions it holds: sizeBytes is the frame size its geometry gives.
class SourceImage {
public:
    SourceImage(const uint8_t* bytes, const ThumbnailImageInfo& info, const SourceFormat& format)
        : bytes_(bytes), sizeBytes_(info.byteSize()), width_(info.width), height_(info.height),
          format_(format) {}

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint64_t sizeBytes() const { return sizeBytes_; }
    const uint8_t* bytes() const { return bytes_; }

    // 8-bit value of channel c of pixel x, y (inside the image) for byte, word and packed storage.
    uint8_t sample(uint64_t x, uint64_t y, uint32_t channel = 0) const {
        const uint64_t pixel = y * width_ + x;
        switch (format_.storage) {
        case Storage::Byte:
            return bytes_[pixel * format_.channels + channel];
        case Storage::Word: {
            const uint64_t at = (pixel * format_.channels + channel) * 2;
            const uint32_t word = bytes_[at] | (uint32_t{bytes_[at + 1]} << 8);
            return static_cast<uint8_t>(word >> format_.shift);
        }
        case Storage::Packed:
            // Two pixels share three bytes; pairs follow each other through the whole image, so in an
            // odd-width image a pair may span two rows: the pixel's own index decides its group and half.
            return bytes_[pixel / 2 * 3 + (pixel % 2 == 0 ? 0 : 2)];
        }
        return kMissingSample;
    }
    // Byte at an offset of the image, or the fallback past its end (the last YUV group of an image whose
    // pixel count is not a multiple of the group).
    uint8_t byteOr(uint64_t offset, uint8_t fallback) const {
        return offset < sizeBytes_ ? bytes_[offset] : fallback;
    }

private:
    const uint8_t* bytes_;
    uint64_t sizeBytes_;
    uint32_t width_;
    uint32_t height_;
    const SourceFormat& format_;
};

void decimatePixels(const SourceImage& source, const SourceFormat& format, uint64_t step, uint8_t* out) {
    for (uint64_t y = 0; y < source.height(); y += step) {
        for (uint64_t x = 0; x < source.width(); x += step) {
            for (uint32_t c = 0; c < format.channels; ++c) {
                *out++ = source.sample(x, y, c);
            }
        }
    }
}

// Each cell row gives two thumbnail rows: the cells' top pixels, then their bottom pixels.
void decimateBayerCells(const SourceImage& source, uint64_t cellStep, uint8_t* out) {
    for (uint64_t y = 0; y < source.height(); y += cellStep) {
        for (uint64_t row = y; row < y + 2; ++row) {
            for (uint64_t x = 0; x < source.width(); x += cellStep) {
                for (uint64_t column = x; column < x + 2; ++column) {
                    const bool inside = row < source.height() && column < source.width();
                    *out++ = inside ? source.sample(column, row) : kMissingSample;
                }
            }
        }
    }
}

// YUV 4:1:1: U Y0 Y1 V Y2 Y3 for four pixels; 4:2:2: U Y0 V Y1 for two. Groups run through the whole image,
// so the pixel's own index decides its group. Every kept pixel becomes U Y V.
struct YuvGroup {
    uint32_t pixels;
    uint32_t bytes;
    uint32_t u;
    uint32_t v;
    uint32_t y[4];
};
constexpr YuvGroup kYuv411{4, 6, 0, 3, {1, 2, 4, 5}};
constexpr YuvGroup kYuv422{2, 4, 0, 2, {1, 3, 0, 0}};

void decimateYuvGroups(const SourceImage& source, const YuvGroup& group, uint64_t rowStep, uint64_t groupStep,
                       uint8_t* out) {
    for (uint64_t y = 0; y < source.height(); y += rowStep) {
        for (uint64_t x = 0; x < source.width(); x += groupStep) {
            for (uint64_t column = x; column < x + group.pixels; ++column) {
                if (column >= source.width()) {
                    *out++ = kNeutralChroma;
                    *out++ = kMissingSample;
                    *out++ = kNeutralChroma;
                    continue;
                }
                const uint64_t pixel = y * source.width() + column;
                const uint64_t start = pixel / group.pixels * group.bytes;
                *out++ = source.byteOr(start + group.u, kNeutralChroma);
                *out++ = source.byteOr(start + group.y[pixel % group.pixels], kMissingSample);
                *out++ = source.byteOr(start + group.v, kNeutralChroma);
            }
        }
    }
}

} // namespace

ThumbnailDecimator::ThumbnailDecimator(uint32_t width, uint32_t height)
    : capacityBytes_(uint64_t{width} * height * 6), buffer_(std::make_unique<uint8_t[]>(capacityBytes_)) {}

ThumbnailImageInfo ThumbnailDecimator::decimate(const void* source, const ThumbnailImageInfo& info,
                                                int32_t exponent) {
    const ThumbnailImageInfo result = thumbnailGeometry(info, exponent);
    const SourceFormat* format = thumbnail::findSourceFormat(info.pixelFormat);
    if (format == nullptr) {
        throw ThumbnailException(fmt::format("No available conversion for format {}", info.pixelFormat));
    }
    const uint64_t resultBytes = result.byteSize();
    if (resultBytes > capacityBytes_) {
        throw ThumbnailException(fmt::format("A thumbnail of {} x {} does not fit the decimator's {} bytes",
                                             result.width, result.height, capacityBytes_));
    }
    if (resultBytes == 0) {
        return result;
    }
    if (source == nullptr) {
        throw ThumbnailException("No image to decimate");
    }

    const SourceImage image(static_cast<const uint8_t*>(source), info, *format);
    const int32_t e = std::min(exponent, thumbnail::kLargestExponent);
    // Each walk visits exactly the positions the geometry counts, so it writes resultBytes bytes.
    uint8_t* const out = buffer_.get();
    // Byte formats kept whole are the image itself. Bayer cells are whole only for even sides; an odd side
    // goes through the cell walk so that the thumbnail's rows keep their declared width.
    const bool wholeImage =
        e == 0 && format->storage == Storage::Byte &&
        (format->arrangement == Arrangement::Pixels ||
         (format->arrangement == Arrangement::BayerCells && info.width % 2 == 0 && info.height % 2 == 0));
    if (wholeImage) {
        std::memcpy(out, image.bytes(), resultBytes);
    } else {
        switch (format->arrangement) {
        case Arrangement::Pixels:
            decimatePixels(image, *format, thumbnail::stepOf(e), out);
            break;
        case Arrangement::BayerCells:
            decimateBayerCells(image, thumbnail::stepOf(e + 1), out);
            break;
        case Arrangement::Yuv411Groups:
            decimateYuvGroups(image, kYuv411, thumbnail::stepOf(e), thumbnail::stepOf(e + 2), out);
            break;
        case Arrangement::Yuv422Groups:
            decimateYuvGroups(image, kYuv422, thumbnail::stepOf(e), thumbnail::stepOf(e + 1), out);
            break;
        }
    }
    return result;
}
