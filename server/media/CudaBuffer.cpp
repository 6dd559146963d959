/*
 * Allocates device memory and page-locked host memory through the platform's device services and
 * hands each block out in a shared_ptr whose deleter frees it the matching way. Failed allocations
 * throw TarnException with GENERAL, naming the requested size and the device's error text. Failed
 * frees are only logged, since the deleters are noexcept.
 */
#include "media/CudaBuffer.h"

#include "frames/TarnException.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

using platform::gpu::GpuError;

// Calls getLastError and discards its result before turning error into text; both allocation
// failures below are reported through here.
std::string takeGpuErrorText(GpuError error) {
    auto& devices = platform::gpu::deviceServices();
    devices.getLastError();
    return devices.errorText(error);
}

// A free that fails cannot throw from a noexcept deleter, so the error is logged and the pointer
// is dropped.
void CudaPtrDeleter::operator()(uint8_t* pointer) const noexcept {
    auto& devices = platform::gpu::deviceServices();
    if (const auto error = devices.freeDevice(pointer); error != GpuError::Success) {
        spdlog::error("Failed to free cuda buffer. {}", devices.errorText(error));
    }
}

void CudaHostPtrDeleter::operator()(uint8_t* pointer) const noexcept {
    auto& devices = platform::gpu::deviceServices();
    if (const auto error = devices.freePinnedHost(pointer); error != GpuError::Success) {
        spdlog::error("Failed to free page-locked host buffer. {}", devices.errorText(error));
    }
}

std::shared_ptr<uint8_t> allocateCudaBuffer(std::size_t sizeBytes) {
    void* pointer = nullptr;
    if (const auto error = platform::gpu::deviceServices().allocateDevice(pointer, sizeBytes);
        error != GpuError::Success) {
        throw TarnException(
            fmt::format("Failed to allocate cuda buffer of size {}. {}", sizeBytes, takeGpuErrorText(error)),
            tessel::GENERAL);
    }
    // If the owner itself cannot be made, shared_ptr hands the memory to the deleter before throwing.
    return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(pointer), CudaPtrDeleter{});
}

// Same pattern as allocateCudaBuffer, but for host memory freed by CudaHostPtrDeleter.
std::shared_ptr<uint8_t> allocatePinnedHostBuffer(std::size_t sizeBytes) {
    void* pointer = nullptr;
    if (const auto error = platform::gpu::deviceServices().allocatePinnedHost(pointer, sizeBytes);
        error != GpuError::Success) {
        throw TarnException(fmt::format("Failed to allocate page-locked host buffer of size {}. {}",
                                        sizeBytes, takeGpuErrorText(error)),
                            tessel::GENERAL);
    }
    return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(pointer), CudaHostPtrDeleter{});
}
