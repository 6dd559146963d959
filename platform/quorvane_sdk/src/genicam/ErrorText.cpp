/*
 * Maps each ZYT_ERROR code to a short fixed English description, which the GenICam node handle
 * puts into the messages of the exceptions it throws. Every result is a string literal with static
 * storage, so callers may keep the pointer without copying or freeing it.
 */
#include "Quorvane/ZytTypes.h"

const char* ZYT_ErrorText(ZYT_ERROR code) {
    switch (code) {
    case ZYT_SUCCESS:
        return "success";
    case ZYT_ERR_GENERAL:
        return "general failure";
    case ZYT_ERR_INVALID_ARGUMENT:
        return "invalid argument";
    case ZYT_ERR_NOT_CONNECTED:
        return "camera not connected";
    case ZYT_ERR_ALREADY_CONNECTED:
        return "camera already connected";
    case ZYT_ERR_DEVICE_NOT_FOUND:
        return "device not found";
    case ZYT_ERR_ACCESS_DENIED:
        return "device controlled by another application";
    case ZYT_ERR_NODE_NOT_FOUND:
        return "no such node";
    case ZYT_ERR_NOT_WRITABLE:
        return "node not writable";
    case ZYT_ERR_NOT_READABLE:
        return "node not readable";
    case ZYT_ERR_TYPE_MISMATCH:
        return "node of another type";
    case ZYT_ERR_TIMEOUT:
        return "time-out";
    case ZYT_ERR_OUT_OF_MEMORY:
        return "out of memory";
    case ZYT_ERR_WRONG_SUBNET:
        return "device in another subnet";
    case ZYT_ERR_OUT_OF_RANGE:
        return "value out of range";
    case ZYT_ERR_STREAM_NOT_OPEN:
        return "stream not open";
    case ZYT_ERR_STREAM_ALREADY_OPEN:
        return "stream already open";
    case ZYT_ERR_BUSY:
        return "device busy";
    case ZYT_ERR_NOT_SUPPORTED:
        return "not supported";
    case ZYT_ERR_FILE:
        return "file error";
    case ZYT_ERR_BUFFER_TOO_SMALL:
        return "buffer too small";
    case ZYT_ERR_INVALID_BUFFER:
        return "invalid buffer";
    case ZYT_ERR_UPDATE_FAILED:
        return "update failed";
    case ZYT_ERR_INCOMPLETE_FRAME:
        return "frame incomplete";
    case ZYT_ERR_DEVICE_LOST:
        return "device lost";
    // Any code not listed above, including an integer cast to ZYT_ERROR that matches no
    // enumerator, gets this generic text rather than a null pointer, so callers can always format
    // the result directly.
    default:
        return "unknown error";
    }
}
