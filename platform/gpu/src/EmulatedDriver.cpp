/*
 * Supplies a table of driver entry points that act as if one device, ordinal 0, exists with its
 * primary context always active, and no real driver underneath. Each function checks its output
 * pointers first, failing with kDriverInvalidValue on null, then checks its device argument.
 * emulatedDriverEntryPoints builds the table once and returns the same reference on every call.
 */
#include "platform/gpu/DriverEntryPoints.h"

namespace platform::gpu {

namespace {

// Any stable address serves as the emulated device's context.
char gEmulatedContext = 0;

DriverResult emulatedCtxGetCurrent(DriverContext* context) {
    if (context == nullptr) {
        return kDriverInvalidValue;
    }
    *context = reinterpret_cast<DriverContext>(&gEmulatedContext);
    return kDriverSuccess;
}

DriverResult emulatedDeviceGet(int32_t* device, int32_t ordinal) {
    if (device == nullptr) {
        return kDriverInvalidValue;
    }
    // Only ordinal 0 exists: ordinal 1, for example, gives kDriverInvalidDevice and leaves *device
    // unchanged.
    if (ordinal != 0) {
        return kDriverInvalidDevice;
    }
    *device = 0;
    return kDriverSuccess;
}

DriverResult emulatedDevicePrimaryCtxGetState(int32_t device, uint32_t* flags, int32_t* active) {
    if (flags == nullptr || active == nullptr) {
        return kDriverInvalidValue;
    }
    if (device != 0) {
        return kDriverInvalidDevice;
    }
    *flags = 0;
    *active = 1;
    return kDriverSuccess;
}

DriverResult emulatedGetErrorString(DriverResult error, const char** text) {
    if (text == nullptr) {
        return kDriverInvalidValue;
    }
    switch (error) {
    case 0:
        *text = "no error";
        return kDriverSuccess;
    case 1:
        *text = "invalid argument";
        return kDriverSuccess;
    case 2:
        *text = "out of memory";
        return kDriverSuccess;
    case 3:
        *text = "initialization error";
        return kDriverSuccess;
    case 100:
        *text = "no CUDA-capable device is detected";
        return kDriverSuccess;
    case 101:
        *text = "invalid device ordinal";
        return kDriverSuccess;
    case 201:
        *text = "invalid device context";
        return kDriverSuccess;
    // Codes outside this list get no text: *text is set to null and the call fails.
    default:
        *text = nullptr;
        return kDriverInvalidValue;
    }
}

DriverResult emulatedInit(uint32_t flags) {
    // Any nonzero flags value is rejected.
    return flags == 0 ? kDriverSuccess : kDriverInvalidValue;
}

} // namespace

const DriverEntryPoints& emulatedDriverEntryPoints() {
    static const DriverEntryPoints entryPoints{
        .cuCtxGetCurrent = emulatedCtxGetCurrent,
        .cuDeviceGet = emulatedDeviceGet,
        .cuDevicePrimaryCtxGetState = emulatedDevicePrimaryCtxGetState,
        .cuGetErrorString = emulatedGetErrorString,
        .cuInit = emulatedInit,
    };
    return entryPoints;
}

} // namespace platform::gpu
