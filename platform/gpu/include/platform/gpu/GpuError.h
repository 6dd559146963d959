#pragma once
// Result codes of the device services.

#include <cstdint>

namespace platform::gpu {

// The values are the CUDA runtime's own, so the CUDA backend passes its codes through unchanged (codes not
// named here travel as their plain value) and a log line reads the same on every backend.
enum class GpuError : int32_t {
    Success = 0,
    InvalidValue = 1,
    MemoryAllocation = 2,
    InitializationError = 3,
    InvalidConfiguration = 9,
    InvalidDeviceFunction = 98,
    NoDevice = 100,
    InvalidDevice = 101,
};

} // namespace platform::gpu
