#pragma once
// How each camera format is laid out for decimation (internal to the thumbnail code).

#include <cstdint>

namespace thumbnail {

// Where the kept samples sit: single pixels, 2 x 2 Bayer cells, or YUV pixel groups of four or two.
enum class Arrangement { Pixels, BayerCells, Yuv411Groups, Yuv422Groups };
// How one sample is stored: a byte, a little-endian 16-bit word (reduced to 8 bits by `shift`), or two
// samples in three bytes whose bytes 0 and 2 hold the top 8 bits of the first and the second.
enum class Storage { Byte, Word, Packed };

struct SourceFormat {
    uint32_t code;
    Arrangement arrangement;
    Storage storage;
    uint8_t channels; // samples per pixel: 3 for RGB, BGR and YUV 4:4:4, else 1
    uint8_t shift;    // bits dropped from a 16-bit word
    uint32_t thumbnailFormat;
};

// Exponents are held at this: a step above any 32-bit side keeps only the first position, which is what every
// larger exponent keeps too, and no shift comes near the width of the type.
inline constexpr int32_t kLargestExponent = 40;
inline uint64_t stepOf(int32_t exponent) {
    return uint64_t{1} << exponent;
}

// Nothing for a format a thumbnail cannot be made from.
const SourceFormat* findSourceFormat(uint32_t code);

} // namespace thumbnail
