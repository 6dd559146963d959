/*
 * Derives the Dispatcher's per-buffer key and writes handler log lines with the camera and handler
 * prefix.
 */
#include "frames/IFrameHandler.h"

#include <spdlog/spdlog.h>

uint64_t frameBufferKey(const Quorvane::CQuorvaneFrame& frame) {
    const void* handle = frame.GetBufferHandle();
    // Falls back to the image address when the frame has no handle.
    const void* key = handle != nullptr ? handle : static_cast<const void*>(frame.GetImage());
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
}

void IFrameHandler::logMessage(spdlog::level::level_enum level, const std::string& message) const {
    spdlog::log(level, "[{}] Frame handler '{}'. {}", cameraId_, getName(), message);
}
