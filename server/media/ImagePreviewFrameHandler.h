#pragma once
// Feeds a camera's live preview from the Dispatcher: at most one frame waits, so the preview never holds the
// camera's buffers back, and each frame it takes goes to the preview callback on the handler's own worker.

#include "frames/ISequentialFrameHandler.h"
#include "tessel/ImagePackets.h"

#include <cstdint>
#include <functional>
#include <string>

class ImagePreviewFrameHandler : public ISequentialFrameHandler {
public:
    // (the handler that calls, the frame borrowed for the call, the boxes to draw or none)
    using PreviewCallback = std::function<void(IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                                               const THUMBNAIL_OVERLAY* overlay)>;

    // cudaDevice: made current on the worker when 0 or more (the camera's GPU frames).
    ImagePreviewFrameHandler(int32_t cameraId, const CameraGeometry* geometry, int32_t cudaDevice,
                             int32_t cpu, PreviewCallback callback);
    ~ImagePreviewFrameHandler() override;

    bool isRecordingHandler() const override { return false; }
    std::string getName() const override { return "ImagePreview"; }

protected:
    // Throws TarnException (GENERAL) "Failed to set cuda device id {} for image preview worker thread. {}".
    void onWorkerStarted() override;
    void processFrame(const Quorvane::CQuorvaneFrame& frame) override;
    void onWorkerFinished() override {}
    // Only into an empty queue: a frame arriving while one waits goes straight back, not counted as bad.
    bool acceptsFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override;

private:
    const int32_t cudaDevice_;
    PreviewCallback callback_;
};
