/*
 * Chooses and holds the process-wide device services: the environment variable
 * LUMORA_GPU_EMULATION set to exactly "1" selects the emulated CPU backend, otherwise CUDA when
 * built with it, else a plain CPU backend. deviceServices creates the instance on its first call
 * and logs which backend it got.
 */
#include "platform/gpu/DeviceServices.h"

#include "platform/gpu/CpuDeviceServices.h"
#if LUMORA_GPU_HAVE_CUDA
#include "platform/gpu/CudaDeviceServices.h"
#endif

#include <cstdlib>
#include <spdlog/spdlog.h>
#include <string_view>

namespace platform::gpu {

bool gpuEmulationRequested() {
    // Read once per process, so later changes to the environment are not seen. Any value but
    // exactly "1", such as "true" or "01", leaves emulation off.
    static const bool requested = [] {
        const char* value = std::getenv("LUMORA_GPU_EMULATION");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return requested;
}

std::unique_ptr<IDeviceServices> createDeviceServices(bool emulation) {
    if (emulation) {
        return std::make_unique<CpuDeviceServices>(true);
    }
#if LUMORA_GPU_HAVE_CUDA
    return std::make_unique<CudaDeviceServices>();
#else
    // Without CUDA in the build, the CPU backend is made with false, unlike the emulated case
    // above.
    return std::make_unique<CpuDeviceServices>(false);
#endif
}

IDeviceServices& deviceServices() {
    // Deliberately leaked: buffers owned by other static objects may be freed after main returns.
    static IDeviceServices* const services = [] {
        const bool emulation = gpuEmulationRequested();
        auto created = createDeviceServices(emulation);
        if (emulation) {
            spdlog::info("GPU emulation is on: one emulated device '{}' on host memory", kEmulatedDeviceName);
        } else {
            spdlog::debug("GPU device services: {} backend", backendName(created->backend()));
        }
        return created.release();
    }();
    return *services;
}

const char* backendName(Backend backend) {
    switch (backend) {
    case Backend::Cpu:
        return "CPU";
    case Backend::Cuda:
        return "CUDA";
    }
    return "unknown";
}

} // namespace platform::gpu
