#pragma once
// Row maps of sensors that read their lines out of order: for source row y of an image of `rows` rows, the
// row it belongs to in image order. Shared by the device kernels and the host.

#include "platform/gpu/KernelBody.h"

#include <cstdint>

namespace line_reorder {

// Interleaved halves, shuffled within blocks of 16 rows.
struct ConvertRowSrcToDest_GSPINT4521 {
    LUMORA_KERNEL_BODY static uint32_t destinationRow(uint32_t y, uint32_t rows) {
        constexpr uint32_t kTable[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
        const uint32_t h = y >> 1;
        const uint32_t b = (h & 0xFFF0u) + kTable[h & 15u];
        return (y & 1u) != 0 ? b : rows - 1 - b;
    }
    // The map is a permutation only for whole blocks of 32 rows.
    LUMORA_KERNEL_BODY static bool supports(uint32_t rows) { return rows > 0 && rows % 32 == 0; }
};

// The same sensor with binning on.
struct ConvertRowSrcToDest_GSPINT4521_bin {
    LUMORA_KERNEL_BODY static uint32_t destinationRow(uint32_t y, uint32_t rows) {
        constexpr uint32_t kTable[16] = {0, 4, 2, 6, 8, 12, 10, 14, 1, 5, 3, 7, 9, 13, 11, 15};
        const uint32_t h = y >> 1;
        const uint32_t v = (h & ~1u) | (y & 1u);
        const uint32_t b = (v & 0xFFF0u) + kTable[v & 15u];
        return (y & 2u) != 0 ? b : rows - 1 - b;
    }
    LUMORA_KERNEL_BODY static bool supports(uint32_t rows) { return rows > 0 && rows % 32 == 0; }
};

// Odd rows fill the bottom half from the last row upwards, even rows the top half from its middle upwards.
struct ConvertRowSrcToDest_IMX661 {
    LUMORA_KERNEL_BODY static uint32_t destinationRow(uint32_t y, uint32_t rows) {
        const uint32_t h = y >> 1;
        return rows - 1 - (h + ((y & 1u) != 0 ? 0u : rows >> 1));
    }
    LUMORA_KERNEL_BODY static bool supports(uint32_t rows) { return rows > 0 && rows % 2 == 0; }
};

// One thread per byte: every byte of source row y moves to the same place of its destination row.
template <typename RowMap>
LUMORA_KERNEL_BODY void lineReorder_kernel(platform::gpu::GridIndex at, const uint8_t* src, uint8_t* dst,
                                           uint32_t rowBytes, uint32_t rows) {
    const uint32_t x = at.globalX();
    const uint32_t y = at.block.y;
    if (y >= rows || x >= rowBytes) {
        return;
    }
    dst[static_cast<uint64_t>(RowMap::destinationRow(y, rows)) * rowBytes + x] =
        src[static_cast<uint64_t>(y) * rowBytes + x];
}

} // namespace line_reorder
