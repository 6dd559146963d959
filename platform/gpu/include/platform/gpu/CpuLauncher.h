#pragma once
// Runs a kernel body over its grid on the calling thread.

#include "platform/gpu/CpuDeviceServices.h"
#include "platform/gpu/KernelBody.h"

namespace platform::gpu {

// The limits of the devices this system targets; a grid outside them fails on the CPU as on the device.
inline constexpr uint64_t kMaxThreadsPerBlock = 1024;
inline constexpr Dim3 kMaxBlockSize{1024, 1024, 64};
inline constexpr Dim3 kMaxGridSize{0x7FFFFFFFu, 65535, 65535};

constexpr GpuError validateLaunch(Dim3 grid, Dim3 block) {
    const bool anyZero =
        grid.x == 0 || grid.y == 0 || grid.z == 0 || block.x == 0 || block.y == 0 || block.z == 0;
    if (anyZero || grid.x > kMaxGridSize.x || grid.y > kMaxGridSize.y || grid.z > kMaxGridSize.z ||
        block.x > kMaxBlockSize.x || block.y > kMaxBlockSize.y || block.z > kMaxBlockSize.z ||
        uint64_t{block.x} * block.y * block.z > kMaxThreadsPerBlock) {
        return GpuError::InvalidConfiguration;
    }
    return GpuError::Success;
}

// Calls Body once for every thread of every block, in order, before returning. A grid outside the limits
// runs nothing and becomes the calling thread's last error (InvalidConfiguration), where the code that checks
// a launch reads it, as after a failed device launch.
template <auto Body, typename... Args> GpuError launchOnCpu(Dim3 grid, Dim3 block, Args... args) {
    if (const auto error = validateLaunch(grid, block); error != GpuError::Success) {
        setCpuLastError(error);
        return error;
    }
    GridIndex at{.blockSize = block};
    for (at.block.z = 0; at.block.z < grid.z; ++at.block.z) {
        for (at.block.y = 0; at.block.y < grid.y; ++at.block.y) {
            for (at.block.x = 0; at.block.x < grid.x; ++at.block.x) {
                for (at.thread.z = 0; at.thread.z < block.z; ++at.thread.z) {
                    for (at.thread.y = 0; at.thread.y < block.y; ++at.thread.y) {
                        for (at.thread.x = 0; at.thread.x < block.x; ++at.thread.x) {
                            Body(at, args...);
                        }
                    }
                }
            }
        }
    }
    return GpuError::Success;
}

} // namespace platform::gpu
