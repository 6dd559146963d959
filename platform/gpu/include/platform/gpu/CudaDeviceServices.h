#pragma once
// Device services on the CUDA runtime. Built only when CMake finds nvcc (LUMORA_GPU_HAVE_CUDA).

#include "platform/gpu/DeviceServices.h"

namespace platform::gpu {

// Thin: every call is the runtime call of the same name, and codes pass through unchanged. On a machine
// without the driver the runtime answers every call with its own error, which callers report as usual.
class CudaDeviceServices final : public IDeviceServices {
public:
    Backend backend() const override { return Backend::Cuda; }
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
};

} // namespace platform::gpu
