/*
 * Builds a plug-in's GPU task from the plug-in's description or from saved JSON, and writes it
 * back to JSON. Description fields are 256-byte arrays: numbers are read from their first bytes
 * and text through readText. Parameters come first, then input ports, then output ports. toJson
 * writes under the same keys that fromJson reads.
 */
#include "pipeline/CudaPluginTask.h"

#include "pipeline/Plugin.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QStringList>

#include <cstring>
#include <memory>

namespace vela {

namespace {

template <typename Number> Number numberIn(const char (&field)[256]) {
    Number number{};
    // Copies the first sizeof(Number) bytes as they lie, in host byte order; memcpy avoids
    // alignment and aliasing limits on the char array.
    std::memcpy(&number, field, sizeof number);
    return number;
}

QString textIn(const char (&field)[256]) {
    return QString::fromStdString(tessel::readText(field));
}

// The parameter a plug-in's parameter description gives, or null for a kind the client does not know.
TaskParameter* parameterFrom(const PluginParameterInfo& description, QObject* parent) {
    const QString name = textIn(description.name);
    const QString tooltip = textIn(description.tooltip);
    // Type codes: 0 string, 1 int32, 2 float, 3 file path, 4 options.
    switch (description.type) {
    case 0:
        return new TaskParameter(name, TaskParameter::STRING, tooltip, textIn(description.value), parent);
    case 1:
        return new TaskParameter(name, TaskParameter::INT32, tooltip, numberIn<int32_t>(description.value),
                                 parent);
    case 2:
        return new TaskParameter(name, TaskParameter::FLOAT32, tooltip, numberIn<float>(description.value),
                                 parent);
    case 3:
        return new TaskParameter(name, TaskParameter::FILEPATH, tooltip, textIn(description.value), parent);
    case 4: {
        auto* parameter = new TaskParameter(name, TaskParameter::OPTIONS, tooltip,
                                            QVariant(numberIn<int32_t>(description.value)), parent);
        // Options are the indices 0 to n-1 in the order of the texts; with "low" and "high",
        // option 1 shows "high". An index out of range shows an empty string (QList::value).
        QList<int> options;
        QStringList texts;
        for (const auto& text : description.options) {
            options.append(texts.size());
            texts.append(textIn(text));
        }
        parameter->setOptions(options);
        parameter->setOptionStrFunction(
            [texts](const QVariant& option) { return texts.value(option.toInt()); });
        return parameter;
    }
    default:
        return nullptr;
    }
}

// Only these two kinds become ports; a port of any other kind is skipped without a message.
bool isKnownIoKind(int32_t kind) {
    return kind == TaskIoParameter::Frame || kind == TaskIoParameter::BoundingBoxList;
}

template <typename Ports> QJsonArray portsToJson(const Ports& ports) {
    QJsonArray array;
    for (const TaskIoParameter* port : ports) {
        array.append(port->toJson());
    }
    return array;
}

} // namespace

CudaPluginTask::CudaPluginTask(const QString& name, bool available, CudaDevice* device)
    : CudaProcessingTask(Plugin, name, false, available, device) {}

CudaPluginTask::CudaPluginTask(const vela::Plugin& plugin, CudaDevice* device)
    : CudaPluginTask(plugin.name(), plugin.isAvailable(), device) {
    // Parameters, inputs and outputs keep the order the description lists them in.
    const tessel::PluginInfo& info = plugin.info();
    for (const PluginParameterInfo& description : info.parameters) {
        addParameter(parameterFrom(description, this));
    }
    for (const PluginIoParameterInfo& input : info.inputs) {
        if (isKnownIoKind(input.type)) {
            addIo(textIn(input.name), static_cast<TaskIoParameter::IoType>(input.type), TaskIoParameter::In);
        }
    }
    for (const PluginIoParameterInfo& output : info.outputs) {
        if (isKnownIoKind(output.type)) {
            addIo(textIn(output.name), static_cast<TaskIoParameter::IoType>(output.type),
                  TaskIoParameter::Out);
        }
    }
}

CudaPluginTask* CudaPluginTask::fromJson(const QJsonObject& object, CudaDevice* device) {
    // Built as unavailable whatever was saved; only the name, parameters and ports are read back.
    auto* task = new CudaPluginTask(object.value(QLatin1String("name")).toString(), false, device);
    for (const QJsonValue& element : object.value(QLatin1String("pluginParameters")).toArray()) {
        // An element the builder cannot parse is logged and skipped; the rest are still read.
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
    // Inputs are added before outputs, the order toJson writes them in.
    readPorts(object.value(QLatin1String("pluginInputs")), TaskIoParameter::In);
    readPorts(object.value(QLatin1String("pluginOutputs")), TaskIoParameter::Out);
    return task;
}

QJsonObject CudaPluginTask::toJson() const {
    // Starts from the base task's JSON, then adds the parameters and both port lists.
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
