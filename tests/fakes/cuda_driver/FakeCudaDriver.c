/* Test double of the CUDA driver library: the entry points the server resolves, with the driver's C
   signatures. Built once complete and once without each entry point (FAKE_CUDA_DRIVER_WITHOUT_<name>). */

#include <stddef.h>

typedef int CUresult;
typedef int CUdevice;
typedef struct CUctx_st* CUcontext;

enum { kSuccess = 0, kInvalidValue = 1, kInvalidDevice = 101 };

static char fakeContext;

/* Lets a test compare what the server reads with what the driver handed out. */
void* fake_cuda_driver_context(void) {
    return &fakeContext;
}

#ifndef FAKE_CUDA_DRIVER_WITHOUT_cuCtxGetCurrent
CUresult cuCtxGetCurrent(CUcontext* context) {
    if (context == NULL) {
        return kInvalidValue;
    }
    *context = (CUcontext)(void*)&fakeContext;
    return kSuccess;
}
#endif

#ifndef FAKE_CUDA_DRIVER_WITHOUT_cuDeviceGet
CUresult cuDeviceGet(CUdevice* device, int ordinal) {
    if (device == NULL) {
        return kInvalidValue;
    }
    if (ordinal != 0) {
        return kInvalidDevice;
    }
    *device = 0;
    return kSuccess;
}
#endif

#ifndef FAKE_CUDA_DRIVER_WITHOUT_cuDevicePrimaryCtxGetState
CUresult cuDevicePrimaryCtxGetState(CUdevice device, unsigned int* flags, int* active) {
    if (flags == NULL || active == NULL) {
        return kInvalidValue;
    }
    *flags = 0;
    *active = device == 0;
    return kSuccess;
}
#endif

#ifndef FAKE_CUDA_DRIVER_WITHOUT_cuGetErrorString
CUresult cuGetErrorString(CUresult error, const char** text) {
    if (text == NULL) {
        return kInvalidValue;
    }
    switch (error) {
    case 0:
        *text = "no error";
        return kSuccess;
    case 1:
        *text = "invalid argument";
        return kSuccess;
    case 3:
        *text = "initialization error";
        return kSuccess;
    default:
        *text = NULL;
        return kInvalidValue;
    }
}
#endif

#ifndef FAKE_CUDA_DRIVER_WITHOUT_cuInit
CUresult cuInit(unsigned int flags) {
    return flags == 0 ? kSuccess : kInvalidValue;
}
#endif
