#pragma once
// Runs one GPU task plug-in instance on a camera's frames during a recording. Each frame goes through the
// plug-in on the handler's worker; what the plug-in made of it goes to the camera's frame callback: the
// plug-in's own frame when its first output is "FrameOutput", otherwise the camera's frame with the boxes of
// the plug-in's last bounding-box output.

#include "frames/ISequentialFrameHandler.h"
#include "tessel/ImagePackets.h"
#include "tessel/Records.h"

#include <LmpPlugin/IGpuTaskPlugin.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PluginFrameHandler : public ISequentialFrameHandler {
public:
    // (this handler, the frame borrowed for the call, the boxes to draw or null for none). Worker thread.
    using FrameCallback = std::function<void(IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                                             const THUMBNAIL_OVERLAY* overlay)>;

    // Makes the task's GPU device current on the calling thread and starts the plug-in with the camera's
    // current image format. Throws std::runtime_error "Failed to set cuda device id {} for plugin worker
    // thread. {}" or "Failed to start plugin"; the instance is then released without a Stop.
    // plugin: shared with whoever made it; this handler is its only user from Start to Stop.
    PluginFrameHandler(int32_t cameraId, const CameraGeometry* geometry, int32_t queueLimit, int32_t cpu,
                       const tessel::CudaTaskInfo& task, std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin,
                       FrameCallback callback);
    // Stops the worker (queued frames are processed first), then stops the plug-in.
    ~PluginFrameHandler() override;

    bool isRecordingHandler() const override { return false; }
    // The task's plug-in name.
    std::string getName() const override { return name_; }

    // Microseconds the last successful frame took to go into the plug-in and through Process; 0 before the
    // first. Any thread.
    int64_t getProcessingTime() const { return processingTimeUs_.load(); }

protected:
    void onWorkerStarted() override;
    void processFrame(const Quorvane::CQuorvaneFrame& frame) override;
    void onWorkerFinished() override {}
    // The queue limit is the only throttle: a slow plug-in costs frames at a full queue, never camera time.
    bool acceptsFrame(const Quorvane::CQuorvaneFrame&, FrameLossInfo) override { return true; }

private:
    void selectDevice() const;

    const tessel::CudaTaskInfo task_;
    const std::string name_;
    std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin_;
    FrameCallback callback_;
    std::atomic<int64_t> processingTimeUs_{0};
};
