#pragma once
// 128-bit intermediate products for tick and period arithmetic that would overflow 64 bits.

#include <cstdint>

namespace Quorvane::detail {

__extension__ typedef unsigned __int128 WideUint;

// a x b / c without overflow of the product.
inline uint64_t mulDiv(uint64_t a, uint64_t b, uint64_t c) {
    return static_cast<uint64_t>(static_cast<WideUint>(a) * b / c);
}

} // namespace Quorvane::detail
