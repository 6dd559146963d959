/*
 * Builds a plug-in GPU task in one of two ways: from a loaded plug-in, whose description supplies
 * the parameters, or from a saved JSON object, whose parameters and ports are rebuilt one element
 * at a time. toJson writes them back under the same keys. Every plug-in task is made without
 * output and hands its parameters and ports to the base task, which owns them.
 */
#include "devices/CudaPluginTask.h"

#include "devices/Plugin.h"
#include "devices/PluginDescription.h"

#include <QJsonArray>

#include <memory>

namespace vela {

CudaPluginTask::CudaPluginTask(const QString& name, bool available, CudaDevice* device)
    : CudaProcessingTask(Plugin, name, false, available, device) {}

CudaPluginTask::CudaPluginTask(const vela::Plugin& plugin, CudaDevice* device)
    : CudaPluginTask(plugin.name(), plugin.isAvailable(), device) {
    addPluginDescription(*this, plugin.info());
}

CudaPluginTask* CudaPluginTask::fromJson(const QJsonObject& object, CudaDevice* device) {
    // A task read from JSON starts unavailable. Elements that fail to parse are logged and
    // skipped, so the task may end with fewer parameters or ports than the file lists.
    auto* task = new CudaPluginTask(object.value(QLatin1String("name")).toString(), false, device);
    for (const QJsonValue& element : object.value(QLatin1String("pluginParameters")).toArray()) {
        if (TaskParameter* parameter = TaskParameterBuilder(element.toObject(), task)) {
            task->addParameter(parameter);
        } else {
            task->logDebug(QStringLiteral("Failed to parse parameter for plugin ") + task->name());
        }
    }
    const auto readPorts = [task](const QJsonValue& ports, TaskIoParameter::IoDirection direction) {
        for (const QJsonValue& element : ports.toArray()) {
            // Only the name and kind count: the list says which side the port is on.
            std::unique_ptr<TaskIoParameter> port(TaskIoParameter::fromJson(element.toObject(), nullptr));
            if (port) {
                task->addIo(port->name(), port->type(), direction);
            } else {
                task->logDebug(QStringLiteral("Failed to parse io parameter for plugin ") + task->name());
            }
        }
    };
    readPorts(object.value(QLatin1String("pluginInputs")), TaskIoParameter::In);
    readPorts(object.value(QLatin1String("pluginOutputs")), TaskIoParameter::Out);
    return task;
}

QJsonObject CudaPluginTask::toJson() const {
    QJsonObject object = CudaProcessingTask::toJson();
    QJsonArray parameters;
    for (const TaskParameter* parameter : parameterList()) {
        parameters.append(parameter->toJson());
    }
    object.insert(QLatin1String("pluginParameters"), parameters);
    object.insert(QLatin1String("pluginInputs"), portsToJson(inputList()));
    object.insert(QLatin1String("pluginOutputs"), portsToJson(outputList()));
    return object;
}

} // namespace vela
