/*
 * Translates the GError values reported by Aravis calls into the SDK's ZYT_ERROR codes.
 * codeOfError only classifies an error. raiseIf classifies it, builds the message, frees the error
 * and throws, so node callbacks fail the same way as the rest of the SDK.
 */
#pragma once
// Aravis failures as the SDK's codes.

#include "Quorvane/QuorvaneGenICam.h"

#include <arv.h>
#include <string>

namespace Quorvane::detail {

inline ZYT_ERROR codeOfError(const GError* error) {
    if (error == nullptr) {
        return ZYT_SUCCESS;
    }
    // GenICam node errors: a bad value, unknown entry or wrong length all become out of range, so
    // callers see one code for a rejected value.
    if (error->domain == arv_gc_error_quark()) {
        switch (error->code) {
        case ARV_GC_ERROR_OUT_OF_RANGE:
        case ARV_GC_ERROR_ENUM_ENTRY_NOT_FOUND:
        case ARV_GC_ERROR_INVALID_LENGTH:
            return ZYT_ERR_OUT_OF_RANGE;
        case ARV_GC_ERROR_READ_ONLY:
            return ZYT_ERR_NOT_WRITABLE;
        case ARV_GC_ERROR_NODE_NOT_FOUND:
            return ZYT_ERR_NODE_NOT_FOUND;
        default:
            return ZYT_ERR_GENERAL;
        }
    }
    if (error->domain == arv_device_error_quark()) {
        switch (error->code) {
        case ARV_DEVICE_ERROR_NOT_CONNECTED:
            return ZYT_ERR_NOT_CONNECTED;
        case ARV_DEVICE_ERROR_NOT_FOUND:
            return ZYT_ERR_DEVICE_NOT_FOUND;
        case ARV_DEVICE_ERROR_NOT_CONTROLLER:
            return ZYT_ERR_ACCESS_DENIED;
        case ARV_DEVICE_ERROR_TIMEOUT:
            return ZYT_ERR_TIMEOUT;
        default:
            return ZYT_ERR_GENERAL;
        }
    }
    return ZYT_ERR_GENERAL;
}

// Raises the error as CQuorvaneException (and frees it); nothing when there is none.
inline void raiseIf(GError* error, const char* what) {
    if (error == nullptr) {
        return;
    }
    const ZYT_ERROR code = codeOfError(error);
    const std::string message = std::string(what) + ": " + error->message;
    // The message is built before the free, because error->message belongs to the GError.
    g_error_free(error);
    throw CQuorvaneException(code, message);
}

} // namespace Quorvane::detail
