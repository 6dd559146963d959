#pragma once
// Device services on host memory: the machine without a GPU, or one emulated device.

#include "platform/gpu/DeviceServices.h"

#include <mutex>
#include <unordered_map>

namespace platform::gpu {

inline constexpr const char* kEmulatedDeviceName = "Emulated GPU";
inline constexpr int32_t kEmulatedComputeMajor = 7;
inline constexpr int32_t kEmulatedComputeMinor = 5;
// Allocations are counted against this, so "out of memory" happens as on a real card; pages are only
// touched when written.
inline constexpr uint64_t kEmulatedDeviceMemoryBytes = 8ull << 30;
inline constexpr std::size_t kEmulatedAlignmentBytes = 4096;

// Without the emulated device every device call answers NoDevice, as the runtime does on a machine without
// a GPU. With it: device 0, "device" memory is host memory (so kernels run by the CPU launcher reach it),
// copies are plain memory copies, and everything completes before the call returns.
//
// The current device and the last error are per thread and shared by every CPU backend object in the
// process, like the runtime's state, so the CPU launcher can record its failures without an object.
class CpuDeviceServices final : public IDeviceServices {
public:
    explicit CpuDeviceServices(bool withEmulatedDevice,
                               uint64_t deviceMemoryBytes = kEmulatedDeviceMemoryBytes);
    // Frees whatever is still allocated.
    ~CpuDeviceServices() override;

    CpuDeviceServices(const CpuDeviceServices&) = delete;
    CpuDeviceServices& operator=(const CpuDeviceServices&) = delete;

    Backend backend() const override { return Backend::Cpu; }
    GpuError getDeviceCount(int32_t& count) override;
    GpuError setDevice(int32_t device) override;
    GpuError getDevice(int32_t& device) override;
    GpuError getDeviceProperties(int32_t device, DeviceProperties& properties) override;
    GpuError getMemoryInfo(uint64_t& freeBytes, uint64_t& totalBytes) override;
    GpuError allocateDevice(void*& pointer, std::size_t sizeBytes) override;
    GpuError freeDevice(void* pointer) override;
    GpuError allocatePinnedHost(void*& pointer, std::size_t sizeBytes) override;
    GpuError freePinnedHost(void* pointer) override;
    GpuError copy(void* destination, const void* source, std::size_t sizeBytes, CopyKind kind) override;
    GpuError fill(void* destination, int value, std::size_t sizeBytes) override;
    GpuError synchronize() override;
    GpuError getLastError() override;
    GpuError peekAtLastError() override;
    std::string errorText(GpuError error) const override;

    bool hasEmulatedDevice() const { return hasDevice_; }
    // Bytes held right now (leak checks in tests).
    uint64_t deviceBytesInUse() const;
    uint64_t pinnedHostBytesInUse() const;

private:
    GpuError fail(GpuError error) const;
    GpuError requireDevice() const;

    const bool hasDevice_;
    const uint64_t deviceMemoryBytes_;
    mutable std::mutex mutex_; // guards the allocation tables
    std::unordered_map<void*, std::size_t> deviceAllocations_;
    std::unordered_map<void*, std::size_t> pinnedAllocations_;
    uint64_t deviceBytesInUse_ = 0;
    uint64_t pinnedBytesInUse_ = 0;
};

// Records an error as the calling thread's last error of the CPU backend (the CPU launcher's failures).
void setCpuLastError(GpuError error);

} // namespace platform::gpu
