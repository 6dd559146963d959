#pragma once
// What the server asks of a GPU, behind one interface with a CUDA and a CPU backend.

#include "platform/gpu/GpuError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gpu {

enum class Backend {
    Cpu,  // host memory; one emulated device when LUMORA_GPU_EMULATION=1, otherwise no device
    Cuda, // the CUDA runtime (only in builds where CMake found nvcc)
};

// The runtime's copy directions (same values).
enum class CopyKind : int32_t {
    HostToHost = 0,
    HostToDevice = 1,
    DeviceToHost = 2,
    DeviceToDevice = 3,
    Default = 4,
};

struct DeviceProperties {
    std::string name;
    int32_t computeMajor = 0;
    int32_t computeMinor = 0;
    std::array<uint8_t, 16> uuid{};
    uint64_t totalMemoryBytes = 0;
};

// Mirrors the CUDA runtime: the current device and the last error belong to the calling thread, and every
// failing call also becomes the calling thread's last error. Calls may come from any thread.
class IDeviceServices {
public:
    virtual ~IDeviceServices() = default;

    virtual Backend backend() const = 0;

    // count is 0 whenever the result is not Success.
    virtual GpuError getDeviceCount(int32_t& count) = 0;
    virtual GpuError setDevice(int32_t device) = 0;
    virtual GpuError getDevice(int32_t& device) = 0;
    virtual GpuError getDeviceProperties(int32_t device, DeviceProperties& properties) = 0;
    // Of the calling thread's current device.
    virtual GpuError getMemoryInfo(uint64_t& freeBytes, uint64_t& totalBytes) = 0;

    // Device memory on the current device; freed with freeDevice from any thread.
    virtual GpuError allocateDevice(void*& pointer, std::size_t sizeBytes) = 0;
    virtual GpuError freeDevice(void* pointer) = 0;
    // Page-locked host memory; freed with freePinnedHost.
    virtual GpuError allocatePinnedHost(void*& pointer, std::size_t sizeBytes) = 0;
    virtual GpuError freePinnedHost(void* pointer) = 0;

    virtual GpuError copy(void* destination, const void* source, std::size_t sizeBytes, CopyKind kind) = 0;
    virtual GpuError fill(void* destination, int value, std::size_t sizeBytes) = 0;
    // Waits for all work queued on the current device.
    virtual GpuError synchronize() = 0;

    // The calling thread's last error; getLastError also resets it to Success.
    virtual GpuError getLastError() = 0;
    virtual GpuError peekAtLastError() = 0;
    virtual std::string errorText(GpuError error) const = 0;
};

// True when the environment asks for the emulated device (LUMORA_GPU_EMULATION=1). Read once per process.
bool gpuEmulationRequested();

// The process-wide services, chosen at first use: the CPU backend with its emulated device when emulation is
// requested, else the CUDA backend when it was built, else the CPU backend without devices (the machine has
// no GPU). Never destroyed, so buffers released during static destruction can still be freed.
IDeviceServices& deviceServices();

// The same choice as deviceServices() makes, as a fresh object (tests, tools).
std::unique_ptr<IDeviceServices> createDeviceServices(bool emulation);

const char* backendName(Backend backend);

} // namespace platform::gpu
