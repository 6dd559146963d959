/*
 * Maps the row index at which a sensor sends a line to the image row it belongs in. DestinationRow
 * gives -1 for an order or height that Supports rejects, and for a y past the last row.
 */
#include "Quorvane/QuorvaneFrame.h"

namespace Quorvane {

namespace {

// Row position within a block of 16 rows, in the order the GSPINT4521 sensor reads them.
constexpr uint32_t kShuffle[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
constexpr uint32_t kShuffleBinned[16] = {0, 4, 2, 6, 8, 12, 10, 14, 1, 5, 3, 7, 9, 13, 11, 15};

} // namespace

bool CQuorvaneLineReorder::Supports(ZYT_LINE_ORDER order, uint32_t rows) {
    switch (order) {
    case ZYT_LINE_ORDER_NATURAL:
        return true;
    case ZYT_LINE_ORDER_GSPINT4521:
    case ZYT_LINE_ORDER_GSPINT4521_BIN:
        return rows > 0 && rows % 32 == 0;
    case ZYT_LINE_ORDER_IMX661:
        return rows > 0 && rows % 2 == 0;
    default:
        return false;
    }
}

int64_t CQuorvaneLineReorder::DestinationRow(ZYT_LINE_ORDER order, uint32_t y, uint32_t rows) {
    if (!Supports(order, rows) || y >= rows) {
        return -1;
    }
    const uint32_t h = y >> 1;
    switch (order) {
    case ZYT_LINE_ORDER_GSPINT4521: {
        const uint32_t b = (h & 0xFFF0u) + kShuffle[h & 15u];
        // Even source rows count up from the bottom and odd ones down from the top: y=0 lands on
        // rows-1, y=1 on 0, and y=2 (h=1, kShuffle[1]=4) on rows-5.
        return (y & 1u) != 0 ? b : rows - 1 - b;
    }
    case ZYT_LINE_ORDER_GSPINT4521_BIN: {
        const uint32_t v = (h & ~1u) | (y & 1u);
        const uint32_t b = (v & 0xFFF0u) + kShuffleBinned[v & 15u];
        return (y & 2u) != 0 ? b : rows - 1 - b;
    }
    case ZYT_LINE_ORDER_IMX661:
        // Odd rows fill the bottom half and even rows the top half: for 4 rows, y=0..3 land on 1,
        // 3, 0, 2.
        return rows - 1 - (h + ((y & 1u) != 0 ? 0 : rows >> 1));
    default:
        return y;
    }
}

} // namespace Quorvane
