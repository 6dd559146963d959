/*
 * Holds the process's CUDA driver state. load() runs under a mutex and either copies the emulated
 * driver's entry points or opens the library and resolves five symbols into a local table. That
 * table is copied in only when every symbol resolved, and only then is loaded_ published with
 * release ordering. Each query first checks isLoaded() with acquire ordering; without it, the
 * query logs and reports not-initialized and never reads entryPoints_. Device listing goes through
 * the device services, not the driver entry points. The free functions forward to one
 * function-local static whose kind, emulated or real, is fixed on its first call.
 */
#include "media/CudaDriver.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace {

constexpr const char* kNotInitialized = "Cuda driver not initialized";

// Every entry point or none: the first missing symbol throws, and the caller drops the library.
template <typename Function>
void resolve(const DynamicLibrary& library, const char* name, Function& entryPoint) {
    // The cast takes the symbol's type on trust. A missing name makes getSymbol throw, which
    // leaves entryPoint unassigned and reaches load's catch.
    entryPoint = reinterpret_cast<Function>(library.getSymbol(name));
}

} // namespace

CudaDriverAccess::CudaDriverAccess(std::filesystem::path libraryName, platform::gpu::IDeviceServices& devices)
    : libraryName_(std::move(libraryName)), devices_(devices) {}

CudaDriverAccess::CudaDriverAccess(std::filesystem::path libraryName, platform::gpu::IDeviceServices& devices,
                                   const platform::gpu::DriverEntryPoints& inProcessDriver)
    : libraryName_(std::move(libraryName)), devices_(devices), inProcessDriver_(&inProcessDriver) {}

bool CudaDriverAccess::load() {
    // The mutex makes the check of loaded_ and the later store one step, so a second concurrent
    // caller sees true and returns false.
    std::lock_guard lock(loadMutex_);
    spdlog::debug("Loading library {}", libraryName_.string());
    if (loaded_.load(std::memory_order_acquire)) {
        spdlog::error("Cuda driver already initialized");
        return false;
    }
    if (inProcessDriver_ != nullptr) {
        // The emulated path opens no library, so library_ stays null for the life of this object.
        entryPoints_ = *inProcessDriver_;
        loaded_.store(true, std::memory_order_release);
        spdlog::info("GPU emulation: the CUDA driver runs inside this process in place of {}",
                     libraryName_.string());
        return true;
    }
    try {
        library_ = std::make_unique<DynamicLibrary>(libraryName_);
        // Resolving into a local means a throw partway leaves entryPoints_ as it was, never half
        // filled.
        platform::gpu::DriverEntryPoints resolved;
        resolve(*library_, "cuCtxGetCurrent", resolved.cuCtxGetCurrent);
        resolve(*library_, "cuDeviceGet", resolved.cuDeviceGet);
        resolve(*library_, "cuDevicePrimaryCtxGetState", resolved.cuDevicePrimaryCtxGetState);
        resolve(*library_, "cuGetErrorString", resolved.cuGetErrorString);
        resolve(*library_, "cuInit", resolved.cuInit);
        entryPoints_ = resolved;
    } catch (const std::exception& e) {
        // Unloads the library. loaded_ is still false, so a later load() may try again.
        library_.reset();
        entryPoints_ = {};
        spdlog::warn("Failed initializing cuda driver library '{}'. {}", libraryName_.string(), e.what());
        return false;
    }
    // The release store pairs with the acquire load in isLoaded: any thread that sees true also
    // sees the entry points written above.
    loaded_.store(true, std::memory_order_release);
    return true;
}

bool CudaDriverAccess::isLoaded() const {
    return loaded_.load(std::memory_order_acquire);
}

CudaDriverResult CudaDriverAccess::getCurrentContext(CudaContext& context) const {
    if (!isLoaded()) {
        spdlog::error(kNotInitialized);
        return kCudaDriverNotInitialized;
    }
    return entryPoints_.cuCtxGetCurrent(&context);
}

std::string CudaDriverAccess::errorText(CudaDriverResult code) const {
    const char* text = nullptr;
    if (!isLoaded()) {
        spdlog::error(kNotInitialized);
    } else if (entryPoints_.cuGetErrorString(code, &text) != platform::gpu::kDriverSuccess) {
        text = nullptr;
    }
    return fmt::format("{} : {}", text != nullptr ? text : "", code);
}

bool CudaDriverAccess::listDevices(std::vector<GpuDeviceInfo>& devices) const {
    using platform::gpu::GpuError;
    devices.clear();
    if (!isLoaded()) {
        spdlog::error(kNotInitialized);
        return false;
    }
    int32_t count = 0;
    if (const auto error = devices_.getDeviceCount(count); error != GpuError::Success) {
        spdlog::error("Failed to get cuda device count. {}", devices_.errorText(error));
        return false;
    }
    for (int32_t index = 0; index < count; ++index) {
        // A device that cannot be made current is skipped, so ids may have gaps: with device 1
        // failing, the list holds ids 0 and 2.
        if (const auto error = devices_.setDevice(index); error != GpuError::Success) {
            spdlog::debug("Failed to set cuda device as active. Skipping device {}. {}", index,
                          devices_.errorText(error));
            continue;
        }
        platform::gpu::DeviceProperties properties;
        if (const auto error = devices_.getDeviceProperties(index, properties); error != GpuError::Success) {
            spdlog::debug("Failed to get cuda device properties. Skipping device {}. {}", index,
                          devices_.errorText(error));
            continue;
        }
        GpuDeviceInfo info;
        info.id = index;
        // Leaves room for the terminator, so a name longer than the array keeps its first
        // sizeof(name) - 1 bytes.
        const std::size_t nameLength = std::min(properties.name.size(), sizeof(info.name) - 1);
        std::memcpy(info.name, properties.name.data(), nameLength);
        info.name[nameLength] = '\0';
        info.computeMajor = properties.computeMajor;
        info.computeMinor = properties.computeMinor;
        std::memcpy(info.uuid, properties.uuid.data(), sizeof(info.uuid));
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        // getMemoryInfo takes no index and reports on the current device, which is why setDevice
        // ran first for this index.
        if (devices_.getMemoryInfo(freeBytes, totalBytes) == GpuError::Success) {
            // Shifting by 20 gives whole MiB, rounded down: 8589934592 bytes becomes 8192. On
            // failure these fields keep GpuDeviceInfo's defaults.
            info.freeMemory = freeBytes >> 20;
            info.totalMemory = totalBytes >> 20;
        } else {
            spdlog::debug("Failed to get cuda memory info");
        }
        devices.push_back(info);
    }
    return true;
}

CudaDriverAccess& cudaDriverAccess() {
    // The language initialises a function-local static once, even when several threads make the
    // first call at the same time.
    static CudaDriverAccess access = [] {
        auto& devices = platform::gpu::deviceServices();
        if (platform::gpu::gpuEmulationRequested()) {
            return CudaDriverAccess(kCudaDriverLibraryName, devices,
                                    platform::gpu::emulatedDriverEntryPoints());
        }
        return CudaDriverAccess(kCudaDriverLibraryName, devices);
    }();
    return access;
}

bool loadCudaDriver() {
    return cudaDriverAccess().load();
}

bool isCudaDriverLoaded() {
    return cudaDriverAccess().isLoaded();
}

CudaDriverResult getCurrentCudaContext(CudaContext& context) {
    return cudaDriverAccess().getCurrentContext(context);
}

std::string cudaDriverErrorText(CudaDriverResult code) {
    return cudaDriverAccess().errorText(code);
}

bool listCudaDevices(std::vector<GpuDeviceInfo>& devices) {
    return cudaDriverAccess().listDevices(devices);
}
