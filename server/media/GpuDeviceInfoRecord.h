#pragma once
// Provisional home of the GpuDeviceInfo wire record, until the system records of the messaging library
// carry it; then this header gives way to theirs.

#include <cstddef>
#include <cstdint>

// One CUDA device in the system-devices reply (304 bytes, alignment 8).
struct GpuDeviceInfo {
    int32_t id = 0;      // CUDA device index
    char name[256] = {}; // NUL-terminated, at most 255 characters
    int32_t computeMajor = 0;
    int32_t computeMinor = 0;
    uint8_t uuid[16] = {};
    int32_t reserved = -1;    // not filled by the server
    uint64_t freeMemory = 0;  // MiB; 0 when it cannot be read
    uint64_t totalMemory = 0; // MiB
};
static_assert(sizeof(GpuDeviceInfo) == 304);
static_assert(alignof(GpuDeviceInfo) == 8);
static_assert(offsetof(GpuDeviceInfo, name) == 4);
static_assert(offsetof(GpuDeviceInfo, computeMajor) == 260);
static_assert(offsetof(GpuDeviceInfo, computeMinor) == 264);
static_assert(offsetof(GpuDeviceInfo, uuid) == 268);
static_assert(offsetof(GpuDeviceInfo, reserved) == 284);
static_assert(offsetof(GpuDeviceInfo, freeMemory) == 288);
static_assert(offsetof(GpuDeviceInfo, totalMemory) == 296);
