#pragma once
// Byte-shuffle kernels of the CPU decimator (internal to the thumbnail code). Each object is made once per
// image for the layout of its kept samples, holds its shuffle masks, and converts the leading whole steps of
// a row; the rest of the row (and everything on a CPU without SSSE3) is the caller's. No load reaches past
// the row's last kept byte, and every store is of exactly the bytes converted.

#include "media/ThumbnailFormats.h"

#include <array>
#include <cstdint>

namespace thumbnail {

// Kept samples of one row: `count` groups of `channels` samples, group i starting at sample i x stride, in
// the row's storage, 16-bit words reduced by `shift` (the bits above the 8 kept are dropped, not saturated).
// A step takes sixteen, eight or four samples out of a window of 16 or 32 source bytes (32 or 64 for
// words).
class RowShuffle {
public:
    RowShuffle(Storage storage, uint32_t channels, uint64_t stride, uint64_t count, uint8_t shift);

    // Converts the whole steps from the row's start into `out` (borrowed; count x channels bytes). Returns
    // the samples written: a multiple of channels, or when stride == channels (a run of every sample) any
    // count, the next sample being the caller's.
    uint64_t keep(const uint8_t* row, uint8_t* out) const;

private:
    Storage storage_;
    uint8_t shift_;
    bool twoVectors_ = false; // the window spans two 16-byte vectors of source units
    uint32_t outBytes_ = 0;   // 16, 8 or 4 a step
    uint64_t stepUnits_ = 0;  // source units a step moves on: bytes, narrowed samples for words
    uint64_t steps_ = 0;      // whole steps a row; 0: nothing for the shuffles
    alignas(16) std::array<uint8_t, 16> fromFirst_{};
    alignas(16) std::array<uint8_t, 16> fromSecond_{};
};

// A YUV pixel group: `pixels` pixels in `bytes` bytes, the chroma at u and v, pixel k's luma at y[k].
struct YuvGroupLayout {
    uint64_t pixels, bytes, u, v;
    std::array<uint64_t, 4> y;
};

// Kept YUV pixel groups, one every `groupStride` bytes, `groups` of them, every pixel written as U Y V; a
// step is eight pixels (24 bytes) out of a window of 16 or 32 source bytes.
class YuvShuffle {
public:
    YuvShuffle(const YuvGroupLayout& layout, uint64_t groupStride, uint64_t groups);

    // Expands the whole steps from `groups`' start into `out` (borrowed; groups x pixels x 3 bytes); returns
    // the groups done.
    uint64_t expand(const uint8_t* groups, uint8_t* out) const;

private:
    bool twoVectors_ = false;
    uint64_t stepBytes_ = 0;
    uint64_t groupsPerStep_ = 0;
    uint64_t steps_ = 0;
    // Output bytes 0-15 and 16-23, each from the window's first and second vector.
    alignas(16) std::array<std::array<uint8_t, 16>, 4> masks_{};
};

} // namespace thumbnail
