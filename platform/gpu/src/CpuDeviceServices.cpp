/*
 * Implements the CPU backend's device services on host memory. The per-thread state, last error
 * and current device, lives in thread_local variables shared by every instance and by
 * setCpuLastError. Each instance keeps its own allocation tables under its mutex. Most calls first
 * check for the emulated device through requireDevice, and failures go through fail so they also
 * become the thread's last error. Device allocations are charged against a fixed budget so running
 * out behaves like a full card, while pinned allocations are only tracked.
 */
#include "platform/gpu/CpuDeviceServices.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::gpu {

namespace {

// thread_local, so an error on one thread never shows in another thread's getLastError.
thread_local GpuError tLastError = GpuError::Success;
// Starts at 0 on every thread, the only ordinal the emulated device accepts.
thread_local int32_t tCurrentDevice = 0;

// Fixed bytes, so every run and every instance reports the same device identity.
constexpr std::array<uint8_t, 16> kEmulatedUuid = {0x4c, 0x75, 0x6d, 0x6f, 0x72, 0x61, 0x45, 0x6d,
                                                   0x75, 0x6c, 0x61, 0x74, 0x65, 0x64, 0x00, 0x01};

// posix_memalign wants a size it can round to the alignment without overflow.
void* alignedAllocate(std::size_t sizeBytes) {
    // Refuses sizes within one alignment of the maximum, such as SIZE_MAX - 100, which would
    // overflow when rounded up.
    if (sizeBytes > std::numeric_limits<std::size_t>::max() - kEmulatedAlignmentBytes) {
        return nullptr;
    }
    void* pointer = nullptr;
    // Returns nonzero on failure; its memory is released with std::free, as freeDevice,
    // freePinnedHost and the destructor do.
    if (posix_memalign(&pointer, kEmulatedAlignmentBytes, sizeBytes) != 0) {
        return nullptr;
    }
    return pointer;
}

} // namespace

void setCpuLastError(GpuError error) {
    tLastError = error;
}

CpuDeviceServices::CpuDeviceServices(bool withEmulatedDevice, uint64_t deviceMemoryBytes)
    : hasDevice_(withEmulatedDevice), deviceMemoryBytes_(deviceMemoryBytes) {}

CpuDeviceServices::~CpuDeviceServices() {
    // Frees every block still listed in the tables, so pointers handed out by this instance become
    // invalid with it.
    for (const auto& [pointer, size] : deviceAllocations_) {
        std::free(pointer);
    }
    for (const auto& [pointer, size] : pinnedAllocations_) {
        std::free(pointer);
    }
}

// const yet records the error, which works because the last error is thread-local state rather
// than a member.
GpuError CpuDeviceServices::fail(GpuError error) const {
    tLastError = error;
    return error;
}

GpuError CpuDeviceServices::requireDevice() const {
    // Without the emulated device every guarded call fails here with NoDevice and records it.
    return hasDevice_ ? GpuError::Success : fail(GpuError::NoDevice);
}

GpuError CpuDeviceServices::getDeviceCount(int32_t& count) {
    // The count is set before the check, so without the device it is 0 alongside NoDevice, as the
    // interface requires.
    count = hasDevice_ ? 1 : 0;
    return requireDevice();
}

GpuError CpuDeviceServices::setDevice(int32_t device) {
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    if (device != 0) {
        return fail(GpuError::InvalidDevice);
    }
    tCurrentDevice = device;
    return GpuError::Success;
}

GpuError CpuDeviceServices::getDevice(int32_t& device) {
    // Reports the thread's ordinal even when the result is NoDevice.
    device = tCurrentDevice;
    return requireDevice();
}

GpuError CpuDeviceServices::getDeviceProperties(int32_t device, DeviceProperties& properties) {
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    if (device != 0) {
        return fail(GpuError::InvalidDevice);
    }
    properties = DeviceProperties{.name = kEmulatedDeviceName,
                                  .computeMajor = kEmulatedComputeMajor,
                                  .computeMinor = kEmulatedComputeMinor,
                                  .uuid = kEmulatedUuid,
                                  .totalMemoryBytes = deviceMemoryBytes_};
    return GpuError::Success;
}

GpuError CpuDeviceServices::getMemoryInfo(uint64_t& freeBytes, uint64_t& totalBytes) {
    freeBytes = 0;
    totalBytes = 0;
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    std::lock_guard lock(mutex_);
    // Cannot go below zero, since allocateDevice never lets in-use bytes pass the budget; pinned
    // memory is not counted here.
    freeBytes = deviceMemoryBytes_ - deviceBytesInUse_;
    totalBytes = deviceMemoryBytes_;
    return GpuError::Success;
}

GpuError CpuDeviceServices::allocateDevice(void*& pointer, std::size_t sizeBytes) {
    pointer = nullptr;
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    // A zero size leaves pointer null and records no error.
    if (sizeBytes == 0) {
        return GpuError::Success; // as the runtime: success without memory
    }
    std::lock_guard lock(mutex_);
    // Subtracting first avoids overflowing in-use plus size. Example: with an 8 GiB budget and 6
    // GiB in use, 2 GiB remain, so a 3 GiB request fails with MemoryAllocation before any host
    // memory is taken.
    if (sizeBytes > deviceMemoryBytes_ - deviceBytesInUse_) {
        return fail(GpuError::MemoryAllocation);
    }
    // Allocated under the lock so the budget check and the charge cannot interleave with another
    // thread's allocation.
    pointer = alignedAllocate(sizeBytes);
    if (pointer == nullptr) {
        return fail(GpuError::MemoryAllocation);
    }
    deviceAllocations_.emplace(pointer, sizeBytes);
    deviceBytesInUse_ += sizeBytes;
    return GpuError::Success;
}

GpuError CpuDeviceServices::freeDevice(void* pointer) {
    // No device check: freeing null succeeds even without the emulated device.
    if (pointer == nullptr) {
        return GpuError::Success;
    }
    std::lock_guard lock(mutex_);
    const auto found = deviceAllocations_.find(pointer);
    // A pointer that did not come from this instance's allocateDevice, or one freed twice, is
    // refused with InvalidValue and never passed to free.
    if (found == deviceAllocations_.end()) {
        return fail(GpuError::InvalidValue);
    }
    deviceBytesInUse_ -= found->second;
    deviceAllocations_.erase(found);
    std::free(pointer);
    return GpuError::Success;
}

GpuError CpuDeviceServices::allocatePinnedHost(void*& pointer, std::size_t sizeBytes) {
    pointer = nullptr;
    // The runtime needs a working device for page-locked memory too.
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    if (sizeBytes == 0) {
        return GpuError::Success;
    }
    // Not locked for real: the emulation must not depend on RLIMIT_MEMLOCK.
    pointer = alignedAllocate(sizeBytes);
    if (pointer == nullptr) {
        return fail(GpuError::MemoryAllocation);
    }
    // Pinned memory has no budget to check, so only the table update is done under the lock.
    std::lock_guard lock(mutex_);
    pinnedAllocations_.emplace(pointer, sizeBytes);
    pinnedBytesInUse_ += sizeBytes;
    return GpuError::Success;
}

GpuError CpuDeviceServices::freePinnedHost(void* pointer) {
    if (pointer == nullptr) {
        return GpuError::Success;
    }
    std::lock_guard lock(mutex_);
    const auto found = pinnedAllocations_.find(pointer);
    if (found == pinnedAllocations_.end()) {
        return fail(GpuError::InvalidValue);
    }
    pinnedBytesInUse_ -= found->second;
    pinnedAllocations_.erase(found);
    std::free(pointer);
    return GpuError::Success;
}

GpuError CpuDeviceServices::copy(void* destination, const void* source, std::size_t sizeBytes,
                                 CopyKind kind) {
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    // The separate check below zero is needed because an enum class compares by its signed value,
    // so a negative kind is never above Default. The kind is only range-checked; every direction
    // is the same memmove.
    if (static_cast<int32_t>(kind) < 0 || kind > CopyKind::Default) {
        return fail(GpuError::InvalidValue);
    }
    // Zero bytes succeed even with null pointers.
    if (sizeBytes == 0) {
        return GpuError::Success;
    }
    if (destination == nullptr || source == nullptr) {
        return fail(GpuError::InvalidValue);
    }
    // memmove, so overlapping ranges copy correctly.
    std::memmove(destination, source, sizeBytes);
    return GpuError::Success;
}

GpuError CpuDeviceServices::fill(void* destination, int value, std::size_t sizeBytes) {
    if (const auto error = requireDevice(); error != GpuError::Success) {
        return error;
    }
    if (sizeBytes == 0) {
        return GpuError::Success;
    }
    if (destination == nullptr) {
        return fail(GpuError::InvalidValue);
    }
    // As with memset, each byte takes the low byte of value.
    std::memset(destination, value, sizeBytes);
    return GpuError::Success;
}

// Every call completes before returning, so only the device check remains.
GpuError CpuDeviceServices::synchronize() {
    return requireDevice();
}

GpuError CpuDeviceServices::getLastError() {
    // Read, then reset, so a second call returns Success until another failure.
    const auto error = tLastError;
    tLastError = GpuError::Success;
    return error;
}

GpuError CpuDeviceServices::peekAtLastError() {
    return tLastError;
}

std::string CpuDeviceServices::errorText(GpuError error) const {
    // Texts for the named codes; any other value, such as a plain number carried in a GpuError,
    // falls through to the text after the switch.
    switch (error) {
    case GpuError::Success:
        return "no error";
    case GpuError::InvalidValue:
        return "invalid argument";
    case GpuError::MemoryAllocation:
        return "out of memory";
    case GpuError::InitializationError:
        return "initialization error";
    case GpuError::InvalidConfiguration:
        return "invalid configuration argument";
    case GpuError::InvalidDeviceFunction:
        return "invalid device function";
    case GpuError::NoDevice:
        return "no CUDA-capable device is detected";
    case GpuError::InvalidDevice:
        return "invalid device ordinal";
    }
    return "unrecognized error code";
}

uint64_t CpuDeviceServices::deviceBytesInUse() const {
    // Locked so the count is read consistently with the tables.
    std::lock_guard lock(mutex_);
    return deviceBytesInUse_;
}

uint64_t CpuDeviceServices::pinnedHostBytesInUse() const {
    std::lock_guard lock(mutex_);
    return pinnedBytesInUse_;
}

} // namespace platform::gpu
