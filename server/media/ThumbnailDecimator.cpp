#include "media/ThumbnailDecimator.h"

#include "media/ThumbnailFormats.h"
#include "media/ThumbnailShuffles.h"

#include <algorithm>
#include <bit>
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

// The source image as the camera delivers it: sizeBytes is the frame size its geometry gives, and nothing is
// read beyond it. The walks below are instantiated per storage so that the per-pixel work is a few loads.
struct SourceImage {
    const uint8_t* bytes;
    uint64_t sizeBytes;
    uint64_t width;
    uint64_t height;
    uint8_t shift; // bits dropped from a 16-bit word
};

// 8-bit value of sample `index` of the samples from `bytes` on: pixel x channels + channel for bytes and
// words, the pixel for packed pairs.
template <Storage storage> uint8_t sampleOf(const uint8_t* bytes, uint64_t index, uint8_t shift) {
    if constexpr (storage == Storage::Byte) {
        return bytes[index];
    } else if constexpr (storage == Storage::Word) {
        const uint8_t* word = bytes + index * 2;
        return static_cast<uint8_t>((word[0] | (uint32_t{word[1]} << 8)) >> shift);
    } else {
        // Two pixels share three bytes; pairs follow each other through the whole image, so in an odd-width
        // image a pair may span two rows: the pixel's own index decides its group and half.
        return bytes[index / 2 * 3 + (index % 2 == 0 ? 0 : 2)];
    }
}

template <Storage storage> uint8_t sampleAt(const SourceImage& image, uint64_t index) {
    return sampleOf<storage>(image.bytes, index, image.shift);
}

// Bytes from one row's start to the next; 0 when rows do not start on a sample boundary of the storage (two
// packed samples share three bytes, so an odd row of them ends inside a pair).
template <Storage storage> uint64_t rowBytesOf(uint64_t samplesPerRow) {
    if constexpr (storage == Storage::Byte) {
        return samplesPerRow;
    } else if constexpr (storage == Storage::Word) {
        return samplesPerRow * 2;
    } else {
        return samplesPerRow % 2 == 0 ? samplesPerRow / 2 * 3 : 0;
    }
}

// The frames come from memory no core has read yet (the camera's buffers), and a walk that keeps every n-th
// row leaves the hardware prefetcher behind at each skipped row: ask for the rows the walk reaches next
// while it converts this one. Rows are `stride` bytes apart, `span` bytes of each are read; the request runs
// about kPrefetchAheadBytes of kept rows ahead and never past the image (a prefetch does not fault, but the
// lines it brings in are the image's only).
class RowPrefetcher {
public:
    static constexpr uint64_t kPrefetchAheadBytes = 16 * 1024;

    RowPrefetcher(const uint8_t* image, uint64_t imageBytes, uint64_t stride, uint64_t span)
        : image_(image), imageBytes_(imageBytes), stride_(stride), span_(span),
          distance_(std::max<uint64_t>(1, kPrefetchAheadBytes / std::max<uint64_t>(1, span))) {
        for (uint64_t row = 1; row < distance_; ++row) {
            request(row);
        }
    }

    // Called before kept row `row` is read.
    void before(uint64_t row) const { request(row + distance_); }

private:
    void request(uint64_t row) const {
        const uint64_t start = row * stride_;
        if (stride_ == 0 || row > imageBytes_ / stride_ || start >= imageBytes_) {
            return;
        }
        const uint64_t end = std::min(start + span_, imageBytes_);
        for (uint64_t at = start & ~uint64_t{63}; at < end; at += 64) {
            __builtin_prefetch(image_ + at, 0, 3);
        }
    }

    const uint8_t* image_;
    uint64_t imageBytes_;
    uint64_t stride_;
    uint64_t span_;
    uint64_t distance_;
};

// `count` groups of `channels` samples from one row, group i starting at sample i x stride of the row: the
// shuffles take whole steps from the row's start, these loops the rest (and all of it where the shuffles
// cannot: three channels apart, or no SSSE3).
template <Storage storage, uint32_t channels>
uint8_t* keepRow(const uint8_t* row, const thumbnail::RowShuffle& shuffle, uint8_t shift, uint64_t count,
                 uint64_t stride, uint8_t* out) {
    if constexpr (storage == Storage::Byte) {
        if (stride == channels) {
            std::memcpy(out, row, count * channels);
            return out + count * channels;
        }
    }
    const uint64_t done = shuffle.keep(row, out);
    if (stride == channels) {
        const uint64_t samples = count * channels;
        for (uint64_t s = done; s < samples; ++s) {
            out[s] = sampleOf<storage>(row, s, shift);
        }
        return out + samples;
    }
    for (uint64_t i = done / channels; i < count; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            out[i * channels + c] = sampleOf<storage>(row, i * stride + c, shift);
        }
    }
    return out + count * channels;
}

template <Storage storage, uint32_t channels>
void decimatePixels(const SourceImage& image, uint64_t step, uint8_t* out) {
    const uint64_t rowBytes = rowBytesOf<storage>(image.width * channels);
    if (rowBytes == 0) {
        // Packed pairs that run on across rows: each pixel's own index decides its pair.
        for (uint64_t y = 0; y < image.height; y += step) {
            const uint64_t rowStart = y * image.width;
            for (uint64_t x = 0; x < image.width; x += step) {
                const uint64_t first = (rowStart + x) * channels;
                for (uint32_t c = 0; c < channels; ++c) {
                    *out++ = sampleAt<storage>(image, first + c);
                }
            }
        }
        return;
    }
    const uint64_t kept = (image.width + step - 1) / step;
    const RowPrefetcher prefetcher(image.bytes, image.sizeBytes, rowBytes * step, rowBytes);
    const thumbnail::RowShuffle shuffle(storage, channels, step * channels, kept, image.shift);
    for (uint64_t y = 0, row = 0; y < image.height; y += step, ++row) {
        prefetcher.before(row);
        out = keepRow<storage, channels>(image.bytes + y * rowBytes, shuffle, image.shift, kept,
                                         step * channels, out);
    }
}

// Each cell row gives two thumbnail rows: the cells' top pixels, then their bottom pixels.
template <Storage storage>
void decimateBayerCells(const SourceImage& image, uint64_t cellStep, uint8_t* out) {
    const uint64_t cells = (image.width + cellStep - 1) / cellStep;
    const uint64_t rowBytes = rowBytesOf<storage>(image.width);
    // With an even width every cell has both its columns, so a row's cells are pairs of samples.
    const bool wholeCells = image.width % 2 == 0 && rowBytes != 0;
    // A cell row reads two image rows, which lie next to each other.
    const RowPrefetcher prefetcher(image.bytes, image.sizeBytes, rowBytes * cellStep, rowBytes * 2);
    const thumbnail::RowShuffle shuffle(storage, 2, cellStep, wholeCells ? cells : 0, image.shift);
    for (uint64_t y = 0, cellRow = 0; y < image.height; y += cellStep, ++cellRow) {
        if (wholeCells) {
            prefetcher.before(cellRow);
        }
        for (uint64_t row = y; row < y + 2; ++row) {
            if (row >= image.height) {
                out = std::fill_n(out, cells * 2, kMissingSample);
                continue;
            }
            if (wholeCells) {
                out = keepRow<storage, 2>(image.bytes + row * rowBytes, shuffle, image.shift, cells, cellStep,
                                          out);
                continue;
            }
            const uint64_t rowStart = row * image.width;
            for (uint64_t x = 0; x < image.width; x += cellStep) {
                *out++ = sampleAt<storage>(image, rowStart + x);
                *out++ = x + 1 < image.width ? sampleAt<storage>(image, rowStart + x + 1) : kMissingSample;
            }
        }
    }
}

// Four output bytes in the order given, lowest first.
inline void storeWord(uint8_t* out, uint32_t bytesLowFirst) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bytesLowFirst, sizeof bytesLowFirst);
    } else {
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<uint8_t>(bytesLowFirst >> (8 * i));
        }
    }
}

// YUV 4:1:1: U Y0 Y1 V Y2 Y3 for four pixels; 4:2:2: U Y0 V Y1 for two. Groups run through the whole image,
// so the pixel's own index decides its group. Every kept pixel becomes U Y V.
// expand writes one whole group's pixels as U Y V in words: a byte store per output byte would bound the
// walk.
struct Yuv411 {
    static constexpr uint64_t kPixels = 4, kBytes = 6, kU = 0, kV = 3;
    static constexpr uint64_t kY[4] = {1, 2, 4, 5};
    static constexpr thumbnail::YuvGroupLayout kLayout{kPixels, kBytes, kU, kV, {kY[0], kY[1], kY[2], kY[3]}};
    static void expand(const uint8_t* g, uint8_t* out) {
        const uint32_t u = g[kU], v = g[kV];
        storeWord(out, u | uint32_t{g[1]} << 8 | v << 16 | u << 24);
        storeWord(out + 4, g[2] | v << 8 | u << 16 | uint32_t{g[4]} << 24);
        storeWord(out + 8, v | u << 8 | uint32_t{g[5]} << 16 | v << 24);
    }
};
struct Yuv422 {
    static constexpr uint64_t kPixels = 2, kBytes = 4, kU = 0, kV = 2;
    static constexpr uint64_t kY[2] = {1, 3};
    static constexpr thumbnail::YuvGroupLayout kLayout{kPixels, kBytes, kU, kV, {kY[0], kY[1], 0, 0}};
    static void expand(const uint8_t* g, uint8_t* out) {
        const uint32_t u = g[kU], v = g[kV];
        storeWord(out, u | uint32_t{g[1]} << 8 | v << 16 | u << 24);
        out[4] = g[3];
        out[5] = static_cast<uint8_t>(v);
    }
};

// Every group of a whole image in order (full size): `bytes` source bytes of whole groups.
template <class Group> void expandAllGroups(const uint8_t* in, uint64_t bytes, uint8_t* out) {
    const thumbnail::YuvShuffle shuffle(Group::kLayout, Group::kBytes, bytes / Group::kBytes);
    const uint64_t shuffled = shuffle.expand(in, out);
    out += shuffled * Group::kPixels * 3;
    for (uint64_t done = shuffled * Group::kBytes; done + Group::kBytes <= bytes;
         done += Group::kBytes, out += Group::kPixels * 3) {
        Group::expand(in + done, out);
    }
}

// Rows of whole groups (the width a multiple of the group, the frame all there): every kept group is read
// at fixed offsets from its row, with no test per byte.
template <class Group>
bool decimateYuvRows(const SourceImage& image, uint64_t rowStep, uint64_t groupStep, uint8_t* out) {
    if (image.width % Group::kPixels != 0) {
        return false;
    }
    const uint64_t rowBytes = image.width / Group::kPixels * Group::kBytes;
    if (rowBytes * image.height > image.sizeBytes) {
        return false;
    }
    if (rowStep == 1 && groupStep == Group::kPixels) {
        expandAllGroups<Group>(image.bytes, rowBytes * image.height, out);
        return true;
    }
    const uint64_t groups = (image.width + groupStep - 1) / groupStep;
    const uint64_t groupStride = groupStep / Group::kPixels * Group::kBytes;
    const RowPrefetcher prefetcher(image.bytes, image.sizeBytes, rowBytes * rowStep, rowBytes);
    const thumbnail::YuvShuffle shuffle(Group::kLayout, groupStride, groups);
    for (uint64_t y = 0, kept = 0; y < image.height; y += rowStep, ++kept) {
        prefetcher.before(kept);
        const uint8_t* row = image.bytes + y * rowBytes;
        const uint64_t shuffled = shuffle.expand(row, out);
        out += shuffled * Group::kPixels * 3;
        for (uint64_t g = shuffled; g < groups; ++g) {
            Group::expand(row + g * groupStride, out);
            out += Group::kPixels * 3;
        }
    }
    return true;
}

template <class Group>
void decimateYuvGroups(const SourceImage& image, uint64_t rowStep, uint64_t groupStep, uint8_t* out) {
    if (decimateYuvRows<Group>(image, rowStep, groupStep, out)) {
        return;
    }
    // Byte at an offset of the image, or the fallback past its end (the last group of an image whose pixel
    // count is not a multiple of the group).
    const auto byteOr = [&image](uint64_t offset, uint8_t fallback) {
        return offset < image.sizeBytes ? image.bytes[offset] : fallback;
    };
    for (uint64_t y = 0; y < image.height; y += rowStep) {
        const uint64_t rowStart = y * image.width;
        for (uint64_t x = 0; x < image.width; x += groupStep) {
            for (uint64_t column = x; column < x + Group::kPixels; ++column) {
                if (column >= image.width) {
                    *out++ = kNeutralChroma;
                    *out++ = kMissingSample;
                    *out++ = kNeutralChroma;
                    continue;
                }
                const uint64_t pixel = rowStart + column;
                const uint64_t start = pixel / Group::kPixels * Group::kBytes;
                *out++ = byteOr(start + Group::kU, kNeutralChroma);
                *out++ = byteOr(start + Group::kY[pixel % Group::kPixels], kMissingSample);
                *out++ = byteOr(start + Group::kV, kNeutralChroma);
            }
        }
    }
}

template <Storage storage>
void decimateStored(const SourceImage& image, const SourceFormat& format, int32_t e, uint8_t* out) {
    if (format.arrangement == Arrangement::BayerCells) {
        decimateBayerCells<storage>(image, thumbnail::stepOf(e + 1), out);
    } else if (format.channels == 3) {
        decimatePixels<storage, 3>(image, thumbnail::stepOf(e), out);
    } else {
        decimatePixels<storage, 1>(image, thumbnail::stepOf(e), out);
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

    const SourceImage image{static_cast<const uint8_t*>(source), info.byteSize(), info.width, info.height,
                            format->shift};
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
        std::memcpy(out, image.bytes, resultBytes);
    } else if (format->arrangement == Arrangement::Yuv411Groups) {
        decimateYuvGroups<Yuv411>(image, thumbnail::stepOf(e), thumbnail::stepOf(e + 2), out);
    } else if (format->arrangement == Arrangement::Yuv422Groups) {
        decimateYuvGroups<Yuv422>(image, thumbnail::stepOf(e), thumbnail::stepOf(e + 1), out);
    } else if (format->storage == Storage::Byte) {
        decimateStored<Storage::Byte>(image, *format, e, out);
    } else if (format->storage == Storage::Word) {
        decimateStored<Storage::Word>(image, *format, e, out);
    } else {
        decimateStored<Storage::Packed>(image, *format, e, out);
    }
    return result;
}
