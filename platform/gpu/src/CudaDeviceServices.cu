#include "platform/gpu/CudaDeviceServices.h"

#include <algorithm>
#include <cstring>
#include <cuda_runtime.h>

namespace platform::gpu {

namespace {

static_assert(static_cast<int>(GpuError::Success) == cudaSuccess);
static_assert(static_cast<int>(GpuError::InvalidValue) == cudaErrorInvalidValue);
static_assert(static_cast<int>(GpuError::MemoryAllocation) == cudaErrorMemoryAllocation);
static_assert(static_cast<int>(GpuError::InitializationError) == cudaErrorInitializationError);
static_assert(static_cast<int>(GpuError::InvalidConfiguration) == cudaErrorInvalidConfiguration);
static_assert(static_cast<int>(GpuError::InvalidDeviceFunction) == cudaErrorInvalidDeviceFunction);
static_assert(static_cast<int>(GpuError::NoDevice) == cudaErrorNoDevice);
static_assert(static_cast<int>(GpuError::InvalidDevice) == cudaErrorInvalidDevice);
static_assert(static_cast<int>(CopyKind::HostToHost) == cudaMemcpyHostToHost);
static_assert(static_cast<int>(CopyKind::HostToDevice) == cudaMemcpyHostToDevice);
static_assert(static_cast<int>(CopyKind::DeviceToHost) == cudaMemcpyDeviceToHost);
static_assert(static_cast<int>(CopyKind::DeviceToDevice) == cudaMemcpyDeviceToDevice);
static_assert(static_cast<int>(CopyKind::Default) == cudaMemcpyDefault);

GpuError toGpuError(cudaError_t error) {
    return static_cast<GpuError>(error);
}

} // namespace

GpuError CudaDeviceServices::getDeviceCount(int32_t& count) {
    int value = 0;
    const auto error = cudaGetDeviceCount(&value);
    count = error == cudaSuccess ? value : 0;
    return toGpuError(error);
}

GpuError CudaDeviceServices::setDevice(int32_t device) {
    return toGpuError(cudaSetDevice(device));
}

GpuError CudaDeviceServices::getDevice(int32_t& device) {
    int value = 0;
    const auto error = cudaGetDevice(&value);
    device = value;
    return toGpuError(error);
}

GpuError CudaDeviceServices::getDeviceProperties(int32_t device, DeviceProperties& properties) {
    cudaDeviceProp prop{};
    const auto error = cudaGetDeviceProperties(&prop, device);
    if (error != cudaSuccess) {
        return toGpuError(error);
    }
    properties.name.assign(prop.name, strnlen(prop.name, sizeof(prop.name)));
    properties.computeMajor = prop.major;
    properties.computeMinor = prop.minor;
    static_assert(sizeof(prop.uuid.bytes) == std::tuple_size_v<decltype(properties.uuid)>);
    std::memcpy(properties.uuid.data(), prop.uuid.bytes, properties.uuid.size());
    properties.totalMemoryBytes = prop.totalGlobalMem;
    return GpuError::Success;
}

GpuError CudaDeviceServices::getMemoryInfo(uint64_t& freeBytes, uint64_t& totalBytes) {
    std::size_t freeValue = 0;
    std::size_t totalValue = 0;
    const auto error = cudaMemGetInfo(&freeValue, &totalValue);
    freeBytes = error == cudaSuccess ? freeValue : 0;
    totalBytes = error == cudaSuccess ? totalValue : 0;
    return toGpuError(error);
}

GpuError CudaDeviceServices::allocateDevice(void*& pointer, std::size_t sizeBytes) {
    pointer = nullptr;
    return toGpuError(cudaMalloc(&pointer, sizeBytes));
}

GpuError CudaDeviceServices::freeDevice(void* pointer) {
    return toGpuError(cudaFree(pointer));
}

GpuError CudaDeviceServices::allocatePinnedHost(void*& pointer, std::size_t sizeBytes) {
    pointer = nullptr;
    return toGpuError(cudaMallocHost(&pointer, sizeBytes));
}

GpuError CudaDeviceServices::freePinnedHost(void* pointer) {
    return toGpuError(cudaFreeHost(pointer));
}

GpuError CudaDeviceServices::copy(void* destination, const void* source, std::size_t sizeBytes,
                                  CopyKind kind) {
    return toGpuError(cudaMemcpy(destination, source, sizeBytes, static_cast<cudaMemcpyKind>(kind)));
}

GpuError CudaDeviceServices::fill(void* destination, int value, std::size_t sizeBytes) {
    return toGpuError(cudaMemset(destination, value, sizeBytes));
}

GpuError CudaDeviceServices::synchronize() {
    return toGpuError(cudaDeviceSynchronize());
}

GpuError CudaDeviceServices::getLastError() {
    return toGpuError(cudaGetLastError());
}

GpuError CudaDeviceServices::peekAtLastError() {
    return toGpuError(cudaPeekAtLastError());
}

std::string CudaDeviceServices::errorText(GpuError error) const {
    return cudaGetErrorString(static_cast<cudaError_t>(error));
}

} // namespace platform::gpu
