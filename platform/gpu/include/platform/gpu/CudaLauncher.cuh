#pragma once
// Runs a kernel body on the current CUDA device. Only nvcc compiles this.

#if !defined(__CUDACC__)
#error "CudaLauncher.cuh belongs in .cu files compiled by nvcc"
#endif

#include "platform/gpu/GpuError.h"
#include "platform/gpu/KernelBody.h"

#include <cuda_runtime.h>

namespace platform::gpu {

template <auto Body, typename... Args> __global__ void kernelEntry(Args... args) {
    const GridIndex at{.block = {blockIdx.x, blockIdx.y, blockIdx.z},
                       .blockSize = {blockDim.x, blockDim.y, blockDim.z},
                       .thread = {threadIdx.x, threadIdx.y, threadIdx.z}};
    Body(at, args...);
}

// Queues the kernel on the stream and returns without waiting; the result is the launch's own error (the
// runtime also keeps it as the calling thread's last error).
template <auto Body, typename... Args>
GpuError launchOnCuda(Dim3 grid, Dim3 block, cudaStream_t stream, Args... args) {
    kernelEntry<Body, Args...>
        <<<dim3(grid.x, grid.y, grid.z), dim3(block.x, block.y, block.z), 0, stream>>>(args...);
    return static_cast<GpuError>(cudaPeekAtLastError());
}

} // namespace platform::gpu
