// The plug-in task of a recording: a fresh instance of the named plug-in, set up with the operator's
// parameter values, run by a PluginFrameHandler that may take over the camera's live preview.

#include "camera/ZytCamera.h"

#include "media/ImagePreviewFrameHandler.h"
#include "media/PluginFrameHandler.h"
#include "media/PluginManager.h"

#include <LmpPlugin/GpuTaskPluginImpl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The operator's value as the plug-in's registry takes it. The wire value holds a text, or an int32 or a
// float in its first four bytes; an options value is the selected index into the plug-in's own option list.
// A type the registry does not know is passed on as text, so the parameter's own type check refuses it.
LmpPlugin::ParameterValue toParameterValue(const LmpPlugin::GpuTaskPluginImpl& registry,
                                           const std::string& name, const PluginParameterValue& parameter) {
    int32_t number = 0;
    std::memcpy(&number, parameter.value, sizeof number);
    switch (static_cast<LmpPlugin::ParameterType>(parameter.type)) {
    case LmpPlugin::ParameterType::Int:
        return number;
    case LmpPlugin::ParameterType::Float: {
        float value = 0;
        std::memcpy(&value, parameter.value, sizeof value);
        return value;
    }
    case LmpPlugin::ParameterType::Options: {
        auto options = std::get<LmpPlugin::Options>(registry.GetParameterValue(name));
        options.selected = number;
        return options;
    }
    case LmpPlugin::ParameterType::Str:
    case LmpPlugin::ParameterType::Path:
    default:
        return tessel::readText(parameter.value);
    }
}

// Whether the plug-in's results can stand in for the camera's own frames in the live preview.
bool feedsPreview(const LmpPlugin::GpuTaskPluginImpl& registry) {
    std::vector<LmpPlugin::IOParameter> outputs;
    registry.GetIO(outputs, LmpPlugin::IODirection::Output);
    if (outputs.empty()) {
        return false;
    }
    const LmpPlugin::IOParameter& first = outputs.front();
    return first.GetType() == LmpPlugin::IOType::BoundingBoxList ||
           (first.GetType() == LmpPlugin::IOType::Frame && first.GetName() == "FrameOutput");
}

} // namespace

std::shared_ptr<IFrameHandler> CZytCamera::makePluginHandler(const tessel::CudaTaskInfo& task,
                                                             const tessel::CommonRecordingInfo&) {
    const PluginTaskSettings& settings = task.settings.plugin;
    const std::string pluginName = tessel::readText(settings.pluginName);
    if (plugins_ == nullptr) {
        throw std::runtime_error(fmt::format("Failed to get plugin '{}': Plugin not loaded", pluginName));
    }
    std::shared_ptr<LmpPlugin::IGpuTaskPlugin> plugin = plugins_->getPlugin(pluginName);
    LmpPlugin::GpuTaskPluginImpl& registry = *plugin->GetImpl();
    for (const PluginParameterValue& parameter : settings.parameters) {
        const std::string name = tessel::readText(parameter.name);
        try {
            registry.SetParameterValue(name, static_cast<LmpPlugin::ParameterType>(parameter.type),
                                       toParameterValue(registry, name, parameter));
        } catch (const std::exception& e) {
            throw std::runtime_error(
                fmt::format("Failed to set parameter '{}' for plugin '{}': {}", name, pluginName, e.what()));
        }
    }

    // The first plug-in task that can show its results takes the preview over; later ones leave it be.
    const bool previewSource = !isPluginTask(previewSource_.load()) && feedsPreview(registry);
    auto handler = std::make_shared<PluginFrameHandler>(
        static_cast<int32_t>(serial_), &geometry_, frameLimit_, settings_.saveCpu, task, std::move(plugin),
        [this](IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
               const THUMBNAIL_OVERLAY* overlay) { previewCallback(source, frame, overlay); });
    {
        std::lock_guard lock(pluginTasksLock_);
        pluginTasks_.push_back(handler);
    }
    if (previewSource) {
        previewSource_.store(handler.get());
    }
    return handler;
}

bool CZytCamera::isPluginTask(const IFrameHandler* handler) {
    std::lock_guard lock(pluginTasksLock_);
    return handler != nullptr && std::any_of(pluginTasks_.begin(), pluginTasks_.end(),
                                             [handler](const auto& task) { return task.get() == handler; });
}

std::optional<int64_t> CZytCamera::pluginProcessingTime() {
    std::lock_guard lock(pluginTasksLock_);
    std::optional<int64_t> time;
    for (const auto& task : pluginTasks_) {
        time = task->getProcessingTime();
    }
    return time;
}

void CZytCamera::releasePluginTasks() {
    // The preview must never point at a handler that is about to go.
    previewSource_.store(previewHandler_.get());
    std::vector<std::shared_ptr<PluginFrameHandler>> released;
    {
        std::lock_guard lock(pluginTasksLock_);
        released.swap(pluginTasks_);
    }
    // Dropped outside the lock: should one of these be a handler's last reference, its plug-in's Stop must
    // not run under the lock the streaming thread takes for every frame.
}
