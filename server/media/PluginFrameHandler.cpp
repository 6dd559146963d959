/*
 * Runs one plug-in instance on the frames of a sequential frame handler. The constructor selects
 * the task's GPU device and starts the plug-in on the constructing thread, and onWorkerStarted
 * selects the device again on the worker. processFrame sets each frame as the plug-in's input in
 * its IO registry, runs Process, times it and sends either the plug-in's output frame or the
 * camera frame with boxes to the callback. The destructor stops the worker before it stops the
 * plug-in.
 */
#include "media/PluginFrameHandler.h"

#include "platform/gpu/DeviceServices.h"

#include <LmpPlugin/GpuTaskPluginImpl.h>

#include <bit>
#include <chrono>
#include <fmt/format.h>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace {

constexpr const char* kFrameInput = "FrameInput";
constexpr const char* kFrameOutput = "FrameOutput";

// The plug-in's boxes travel to the client as they are.
static_assert(sizeof(LmpPlugin::IOBoundingBoxList) == sizeof(THUMBNAIL_OVERLAY));

} // namespace

PluginFrameHandler::PluginFrameHandler(int32_t cameraId, const CameraGeometry* geometry, int32_t queueLimit,
                                       int32_t cpu, const tessel::CudaTaskInfo& task,
                                       std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin,
                                       FrameCallback callback)
    : ISequentialFrameHandler(cameraId, geometry, queueLimit, cpu), task_(task),
      name_(tessel::readText(task.settings.plugin.pluginName)), plugin_(std::move(plugin)),
      callback_(std::move(callback)) {
    if (!plugin_) {
        throw std::runtime_error("Failed to start plugin");
    }
    // Start below runs on this thread, so the device must be current here as well as on the
    // worker.
    selectDevice();
    LmpPlugin::FrameFormat format;
    if (geometry != nullptr) {
        format.width = geometry->width;
        format.height = geometry->height;
        // Without geometry the plug-in starts with a default-constructed FrameFormat.
        format.pixelFormat = geometry->pixelFormat.load();
    }
    if (!plugin_->Start(format)) {
        throw std::runtime_error("Failed to start plugin");
    }
}

PluginFrameHandler::~PluginFrameHandler() {
    stop();
    // The worker has ended: nothing else calls into the instance any more.
    plugin_->Stop();
}

void PluginFrameHandler::selectDevice() const {
    auto& devices = platform::gpu::deviceServices();
    if (const auto error = devices.setDevice(task_.cudaDeviceId); error != platform::gpu::GpuError::Success) {
        devices.getLastError();
        throw std::runtime_error(fmt::format("Failed to set cuda device id {} for plugin worker thread. {}",
                                             task_.cudaDeviceId, devices.errorText(error)));
    }
}

void PluginFrameHandler::onWorkerStarted() {
    // The current device is a per-thread setting, so the worker thread has to select it again for
    // itself.
    selectDevice();
}

void PluginFrameHandler::processFrame(const Quorvane::CQuorvaneFrame& frame) {
    LmpPlugin::GpuTaskPluginImpl& registry = *plugin_->GetImpl();
    const auto started = std::chrono::steady_clock::now();
    // Index 0 selects the frame alternative of the IOValue variant.
    registry.SetIOValue(kFrameInput, LmpPlugin::IODirection::Input, LmpPlugin::IOType::Frame,
                        LmpPlugin::IOValue{std::in_place_index<0>, frame});
    if (!plugin_->Process()) {
        throw std::runtime_error("Plugin frame processing failed.");
    }
    // A failed Process throws before this point, so the stored time keeps the last successful
    // value.
    processingTimeUs_.store(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count());

    std::vector<LmpPlugin::IOParameter> outputs;
    registry.GetIO(outputs, LmpPlugin::IODirection::Output);
    // Only the first output is checked. When it is the frame output, that frame replaces the
    // camera's frame and no overlay is sent.
    if (!outputs.empty() && outputs.front().GetType() == LmpPlugin::IOType::Frame &&
        outputs.front().GetName() == kFrameOutput) {
        const LmpPlugin::IOValue value = registry.GetIOValue(kFrameOutput, LmpPlugin::IODirection::Output);
        // std::get throws std::bad_variant_access when the value does not hold a frame.
        callback_(this, std::get<Quorvane::CQuorvaneFrame>(value), nullptr);
        return;
    }
    // With no bounding-box output, the default-constructed list goes out as the overlay.
    LmpPlugin::IOBoundingBoxList boxes;
    // Each output's value is read. When there are several box lists, the last one wins.
    for (const auto& output : outputs) {
        const LmpPlugin::IOValue value =
            registry.GetIOValue(output.GetName(), LmpPlugin::IODirection::Output);
        if (output.GetType() == LmpPlugin::IOType::BoundingBoxList) {
            boxes = std::get<LmpPlugin::IOBoundingBoxList>(value);
        }
    }
    // bit_cast needs equal sizes, which the static_assert above guarantees. The copy lives on this
    // stack frame, so the callback must not keep the pointer.
    const auto overlay = std::bit_cast<THUMBNAIL_OVERLAY>(boxes);
    callback_(this, frame, &overlay);
}
