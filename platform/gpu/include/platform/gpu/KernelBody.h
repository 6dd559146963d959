#pragma once
// Kernel bodies are written once and run by both launchers: nvcc compiles them for the device, g++ for the
// CPU launcher.

#include <cstdint>

#if defined(__CUDACC__)
#define LUMORA_KERNEL_BODY __host__ __device__
#else
#define LUMORA_KERNEL_BODY
#endif

namespace platform::gpu {

struct Dim3 {
    uint32_t x = 1;
    uint32_t y = 1;
    uint32_t z = 1;
};

// Where one thread of a launch stands: its block in the grid, the size of a block, its place in the block.
struct GridIndex {
    Dim3 block;
    Dim3 blockSize;
    Dim3 thread;

    LUMORA_KERNEL_BODY uint32_t globalX() const { return block.x * blockSize.x + thread.x; }
    LUMORA_KERNEL_BODY uint32_t globalY() const { return block.y * blockSize.y + thread.y; }
    LUMORA_KERNEL_BODY uint32_t globalZ() const { return block.z * blockSize.z + thread.z; }
};

// A kernel body is a function LUMORA_KERNEL_BODY void body(GridIndex at, Args... args), launched with
// launchKernel<body>(grid, block, args...) (Launch.h). Arguments are copied, as for a device kernel. Threads
// of a block must not rely on running at the same time: no shared memory, no barriers.

} // namespace platform::gpu
