#pragma once
// GPU memory and page-locked host memory in shared owners that free it with the matching call.

#include "platform/gpu/GpuError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The text of a failed GPU call for an exception; the thread's pending error is taken with it, since left
// pending it would also fail the thread's next launch check.
std::string takeGpuErrorText(platform::gpu::GpuError error);

// Frees device memory through the process's device services; any thread may drop the last owner.
struct CudaPtrDeleter {
    void operator()(uint8_t* pointer) const noexcept;
};

// Frees page-locked host memory through the process's device services.
struct CudaHostPtrDeleter {
    void operator()(uint8_t* pointer) const noexcept;
};

// sizeBytes of device memory on the calling thread's current device (no device is selected here).
// Throws TarnException (GENERAL) "Failed to allocate cuda buffer of size {}. {}".
std::shared_ptr<uint8_t> allocateCudaBuffer(std::size_t sizeBytes);

// sizeBytes of page-locked host memory (default allocation flags).
// Throws TarnException (GENERAL) "Failed to allocate page-locked host buffer of size {}. {}".
std::shared_ptr<uint8_t> allocatePinnedHostBuffer(std::size_t sizeBytes);
