#pragma once
// Launches a kernel body on whatever the process-wide device services are.

#include "platform/gpu/CpuLauncher.h"
#include "platform/gpu/DeviceServices.h"

#if LUMORA_GPU_HAVE_CUDA
#if !defined(__CUDACC__)
// The CUDA backend may be the one running, and only nvcc can put a body on the device.
#error "In builds with the CUDA backend, files that launch kernels are .cu files compiled by nvcc"
#endif
#include "platform/gpu/CudaLauncher.cuh"
#endif

namespace platform::gpu {

// On the CUDA backend: queued on the default stream, not waited for. On the CPU backend: run before the call
// returns; without the emulated device it fails with NoDevice, as a launch on a machine without a GPU does.
// Either way a failure is also the calling thread's last error.
template <auto Body, typename... Args> GpuError launchKernel(Dim3 grid, Dim3 block, Args... args) {
    IDeviceServices& services = deviceServices();
#if LUMORA_GPU_HAVE_CUDA
    if (services.backend() == Backend::Cuda) {
        return launchOnCuda<Body>(grid, block, cudaStream_t{}, args...);
    }
#endif
    int32_t deviceCount = 0;
    if (const auto error = services.getDeviceCount(deviceCount); error != GpuError::Success) {
        return error;
    }
    return launchOnCpu<Body>(grid, block, args...);
}

} // namespace platform::gpu
