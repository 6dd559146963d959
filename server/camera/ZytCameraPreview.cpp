// Live preview set-up: the preview handler on the camera's Dispatcher and the processor that sends its
// thumbnails to the client.

#include "camera/ZytCamera.h"
#include "files/FrameFiles.h"
#include "frames/TarnException.h"
#include "media/ImagePreviewFrameHandler.h"
#include "media/ImagePreviewProcessor.h"
#include "tessel/Protocol.h"

#include <Quorvane/ZytTypes.h>

#include <exception>

// Needs a Streaming camera and a maxFrameRate of at least 1, answering PERMISSION or INVALID
// otherwise. A preview already running is stopped first, and if that stop fails its code is
// returned as it is. On success it returns 0. If any step throws, stopPreviewHandler tears down
// whatever was built, and the exception's code is returned, or GENERAL for one that is not a
// TarnException.
int32_t CZytCamera::startImagePreview(const std::string& peerAddress, uint16_t udpPort,
                                      int32_t decimationExponent, int32_t maxFrameRate) {
    if (state_ != Streaming) {
        return tessel::PERMISSION;
    }
    if (maxFrameRate < 1) {
        return tessel::INVALID;
    }
    if (previewActive_) {
        if (const int32_t r = stopImagePreview(); r != 0) {
            log(spdlog::level::warn, "Problem stopping thumbnail ({}). Cannot restart.",
                tessel::errorName(r));
            return r;
        }
    }
    try {
        ImagePreviewSettings settings;
        settings.maxFps = maxFrameRate;
        settings.cameraFps = geometry_.frameRate;
        settings.exponent = decimationExponent;
        settings.cudaDevice = gpuId_;
        settings.useGpu = gpuOn_ ? 1 : 0;
        // The byte limit is sized for the largest frame the camera can deliver, at its maximum
        // width and height in RGB12 packed.
        settings.maxBytes =
            GeneralUtility::FrameSizeInBytes(geometry_.maxWidth, geometry_.maxHeight, GVSP_PIX_RGB12_PACKED);
        settings.peerAddress = peerAddress;
        settings.port = udpPort;
        {
            // The processor is built outside the lock and only published under it, because
            // previewCallback reads previewProcessor_ under previewLock_ from the frame handlers'
            // threads.
            auto processor =
                std::make_shared<ImagePreviewProcessor>(geometry_.maxWidth, geometry_.maxHeight, settings);
            std::lock_guard lock(previewLock_);
            previewProcessor_ = std::move(processor);
        }
        previewHandler_ = std::make_shared<ImagePreviewFrameHandler>(
            static_cast<int32_t>(serial_), &geometry_, gpuId_, settings_.thumbnailCpu,
            [this](IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                   const THUMBNAIL_OVERLAY* overlay) { previewCallback(source, frame, overlay); });
        IFrameHandler* none = nullptr;
        // The preview handler claims the preview source only when no handler holds it, so a
        // plug-in task that already feeds the preview keeps it.
        previewSource_.compare_exchange_strong(none, previewHandler_.get());
        dispatcher_.addHandler(previewHandler_, nullptr);
        previewHandler_->start();
        previewActive_ = true;
        return 0;
    } catch (const TarnException& e) {
        stopPreviewHandler();
        log(spdlog::level::err, "Error trying to start image preview frame handler: {}", e.what());
        return e.code;
    } catch (const std::exception& e) {
        stopPreviewHandler();
        log(spdlog::level::err, "Error trying to start image preview frame handler std::exception: {}",
            e.what());
        return tessel::GENERAL;
    }
}

// Allowed in any state other than Closed or Updating, and it returns 0 even when no preview was
// running.
int32_t CZytCamera::stopImagePreview() {
    const CameraState state = state_;
    if (state == Closed || state == Updating) {
        return tessel::PERMISSION;
    }
    stopPreviewHandler();
    return 0;
}

void CZytCamera::stopPreviewHandler() {
    if (previewHandler_) {
        IFrameHandler* handler = previewHandler_.get();
        // The preview source is cleared only if it still points at this handler; a plug-in task
        // that holds it keeps it.
        previewSource_.compare_exchange_strong(handler, nullptr);
        // Not under the preview lock: stopping lets the worker finish its frames, which takes that lock.
        previewHandler_->stop();
        dispatcher_.removeHandler(previewHandler_);
        previewHandler_.reset();
    }
    // The flag is cleared even when there was no handler. The processor goes last, under the lock,
    // so a callback that is sending a thumbnail finishes before the processor is dropped.
    previewActive_ = false;
    std::lock_guard lock(previewLock_);
    previewProcessor_.reset();
}

std::optional<ImagePreviewSettings> CZytCamera::previewSettings() {
    std::lock_guard lock(previewLock_);
    if (!previewProcessor_) {
        return std::nullopt;
    }
    return previewProcessor_->settings();
}

// Only frames from the current preview source are shown. The processor's isPreviewDue check
// throttles them to the configured frame rate.
void CZytCamera::previewCallback(IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                                 const THUMBNAIL_OVERLAY* overlay) {
    if (source != previewSource_.load()) {
        return;
    }
    std::lock_guard lock(previewLock_);
    if (previewProcessor_ && previewProcessor_->isPreviewDue()) {
        previewProcessor_->sendPreview(frame, overlay);
    }
}
