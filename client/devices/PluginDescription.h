#pragma once
// How a GPU task plug-in's description becomes the parameters and ports of a task that runs it: used by the
// GPU plug-in task and by the pipeline's plug-in task, which read the description the same way.

#include "devices/TaskIoParameter.h"
#include "devices/TaskParameter.h"

#include "tessel/SystemRecords.h"

#include <optional>

namespace vela {

// The definition a parameter description gives (name, tooltip, type and default by the plug-in kind); none
// for a kind the client does not know.
std::optional<TaskParameterDefinition> pluginParameterDefinition(const PluginParameterInfo& description);
// For an options parameter: the options 0 .. count-1 and the description's texts for them (a value that is
// not an integer shows the first text). The text function keeps its own copy of the texts.
void applyPluginOptions(TaskParameter& parameter, const PluginParameterInfo& description);
// Frame (0) and bounding-box list (1) are the port kinds a task knows.
bool isKnownPluginIoType(int32_t type);
QString pluginText(const char (&field)[256]);

// Adds to `task` the description's parameters, then its inputs, then its outputs, in description order,
// skipping kinds the client does not know. Task has addParameter(TaskParameterDefinition) returning the
// parameter, and addIo(name, IoType, IoDirection).
template <typename Task> void addPluginDescription(Task& task, const tessel::PluginInfo& info) {
    for (const PluginParameterInfo& description : info.parameters) {
        if (const auto definition = pluginParameterDefinition(description)) {
            if (TaskParameter* parameter = task.addParameter(*definition)) {
                applyPluginOptions(*parameter, description);
            }
        }
    }
    const auto addPorts = [&task](const auto& ports, TaskIoParameter::IoDirection direction) {
        for (const PluginIoParameterInfo& port : ports) {
            if (isKnownPluginIoType(port.type)) {
                task.addIo(pluginText(port.name), static_cast<TaskIoParameter::IoType>(port.type), direction);
            }
        }
    };
    addPorts(info.inputs, TaskIoParameter::In);
    addPorts(info.outputs, TaskIoParameter::Out);
}

} // namespace vela
