#pragma once
// Small kernel bodies the launcher tests run on every backend.

#include "platform/gpu/KernelBody.h"

#include <cstdint>

namespace example_kernels {

using platform::gpu::Dim3;
using platform::gpu::GridIndex;

// out = scale * in + row number, over a width x height image; the grid may overhang the image.
LUMORA_KERNEL_BODY inline void scaleAddRow(GridIndex at, float* out, const float* in, float scale,
                                           uint32_t width, uint32_t height) {
    const uint32_t x = at.globalX();
    const uint32_t y = at.globalY();
    if (x >= width || y >= height) {
        return;
    }
    out[y * width + x] = scale * in[y * width + x] + static_cast<float>(y);
}

// Counts how often each (block, thread) pair of the launch runs; every pair has its own slot.
LUMORA_KERNEL_BODY inline void countVisits(GridIndex at, uint32_t* visits, Dim3 grid) {
    const uint64_t block = (uint64_t{at.block.z} * grid.y + at.block.y) * grid.x + at.block.x;
    const uint64_t thread =
        (uint64_t{at.thread.z} * at.blockSize.y + at.thread.y) * at.blockSize.x + at.thread.x;
    const uint64_t threadsPerBlock = uint64_t{at.blockSize.x} * at.blockSize.y * at.blockSize.z;
    visits[block * threadsPerBlock + thread] += 1;
}

} // namespace example_kernels
