#pragma once
// The CUDA driver entry points the server resolves by name, in the driver library's C signatures.

#include <cstdint>

struct CUctx_st; // the driver's context; opaque here, the same type the driver's own header names

namespace platform::gpu {

using DriverResult = int32_t; // the driver's result codes
using DriverContext = CUctx_st*;

inline constexpr DriverResult kDriverSuccess = 0;
inline constexpr DriverResult kDriverInvalidValue = 1;
inline constexpr DriverResult kDriverNotInitialized = 3;
inline constexpr DriverResult kDriverInvalidDevice = 101;

// One table filled at load; the driver access resolves every entry or none.
struct DriverEntryPoints {
    DriverResult (*cuCtxGetCurrent)(DriverContext* context) = nullptr;
    DriverResult (*cuDeviceGet)(int32_t* device, int32_t ordinal) = nullptr;
    DriverResult (*cuDevicePrimaryCtxGetState)(int32_t device, uint32_t* flags, int32_t* active) = nullptr;
    DriverResult (*cuGetErrorString)(DriverResult error, const char** text) = nullptr;
    DriverResult (*cuInit)(uint32_t flags) = nullptr;
};

// The driver of the emulated device, living in this process: one device (ordinal 0) whose primary context
// is always active and current, and the driver's texts for the codes the emulation produces.
const DriverEntryPoints& emulatedDriverEntryPoints();

} // namespace platform::gpu
