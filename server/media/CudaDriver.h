#pragma once
// The CUDA driver library, loaded by name at run time so that a machine without it still runs (without GPU
// features), and the GPU list of the system-devices report.

#include "media/DynamicLibrary.h"
#include "platform/gpu/DeviceServices.h"
#include "platform/gpu/DriverEntryPoints.h"
#include "tessel/SystemRecords.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kCudaDriverLibraryName = "libcuda.so.1";

using CudaDriverResult = platform::gpu::DriverResult;
using CudaContext = platform::gpu::DriverContext;
inline constexpr CudaDriverResult kCudaDriverNotInitialized = platform::gpu::kDriverNotInitialized;

// The driver state: the library and its entry points, resolved all or none. Loaded once; afterwards only
// read, from any thread. The process has one (cudaDriverAccess); tests make their own.
class CudaDriverAccess {
public:
    // Loads the driver from the named library; device queries go to `devices`, which must outlive this.
    CudaDriverAccess(std::filesystem::path libraryName, platform::gpu::IDeviceServices& devices);
    // Takes the entry points from this process instead (the emulated device's driver); nothing is loaded.
    CudaDriverAccess(std::filesystem::path libraryName, platform::gpu::IDeviceServices& devices,
                     const platform::gpu::DriverEntryPoints& inProcessDriver);

    CudaDriverAccess(const CudaDriverAccess&) = delete;
    CudaDriverAccess& operator=(const CudaDriverAccess&) = delete;

    // False when it was loaded before (logged as an error) or the library or an entry point is missing
    // (logged as a warning, and nothing stays loaded).
    bool load();
    bool isLoaded() const;
    // The calling thread's current context; kCudaDriverNotInitialized when not loaded.
    CudaDriverResult getCurrentContext(CudaContext& context) const;
    // "<driver's text> : <code>"; the text part is empty when not loaded or the driver has no text.
    std::string errorText(CudaDriverResult code) const;
    // Empties the list, then one record per device that can be made current and described, keeping device
    // indices. False when not loaded or the devices cannot be counted. Leaves the last listed device current
    // on the calling thread.
    bool listDevices(std::vector<GpuDeviceInfo>& devices) const;

private:
    const std::filesystem::path libraryName_;
    platform::gpu::IDeviceServices& devices_;
    const platform::gpu::DriverEntryPoints* inProcessDriver_ = nullptr;
    std::mutex loadMutex_;
    std::atomic<bool> loaded_{false}; // set after the entry points, which are read only when it is
    std::unique_ptr<DynamicLibrary> library_;
    platform::gpu::DriverEntryPoints entryPoints_;
};

// The process's driver access: kCudaDriverLibraryName on the process's device services, or the emulated
// driver when GPU emulation is on. Created on first use, destroyed at exit.
CudaDriverAccess& cudaDriverAccess();

// The same operations on the process's driver access.
bool loadCudaDriver();
bool isCudaDriverLoaded();
CudaDriverResult getCurrentCudaContext(CudaContext& context);
std::string cudaDriverErrorText(CudaDriverResult code);
bool listCudaDevices(std::vector<GpuDeviceInfo>& devices);
