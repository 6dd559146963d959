/*
 * Runs the preview on the sequential worker with a queue limit of 2, selecting the GPU first when
 * one is given. Each processed frame goes to the callback without an overlay. A new frame is
 * admitted only when nothing is queued.
 */
#include "media/ImagePreviewFrameHandler.h"

#include "frames/TarnException.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

#include <fmt/format.h>

namespace {
constexpr int32_t kPreviewQueueLimit = 2;
}

ImagePreviewFrameHandler::ImagePreviewFrameHandler(int32_t cameraId, const CameraGeometry* geometry,
                                                   int32_t cudaDevice, int32_t cpu, PreviewCallback callback)
    : ISequentialFrameHandler(cameraId, geometry, kPreviewQueueLimit, cpu), cudaDevice_(cudaDevice),
      callback_(std::move(callback)) {}

ImagePreviewFrameHandler::~ImagePreviewFrameHandler() {
    stop();
}

void ImagePreviewFrameHandler::onWorkerStarted() {
    // A negative device means host frames, so no device is selected.
    if (cudaDevice_ < 0) {
        return;
    }
    auto& devices = platform::gpu::deviceServices();
    if (const auto error = devices.setDevice(cudaDevice_); error != platform::gpu::GpuError::Success) {
        devices.getLastError();
        throw TarnException(fmt::format("Failed to set cuda device id {} for image preview worker thread. {}",
                                        cudaDevice_, devices.errorText(error)),
                            tessel::GENERAL);
    }
}

void ImagePreviewFrameHandler::processFrame(const Quorvane::CQuorvaneFrame& frame) {
    // An empty callback drops the frame silently.
    if (callback_) {
        callback_(this, frame, nullptr);
    }
}

bool ImagePreviewFrameHandler::acceptsFrame(const Quorvane::CQuorvaneFrame&, FrameLossInfo) {
    // Any queued frame causes the new one to be refused, whatever its loss information.
    return queuedFrameCount() == 0;
}
