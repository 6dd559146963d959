/*
 * Implements the pipeline vertex. The constructor keeps the host and GPU as guarded pointers and
 * makes the graph location a child. addParameter and addIo create child parameters and ports,
 * record each one in a name lookup, and append it to the inherited lists that back the list
 * models. toJson writes the identity, the alias and the location, then the server and GPU when
 * present, and last the parameter, input and output lists.
 */
#include "pipeline/ProcessingTask.h"

#include "devices/CudaDevice.h"
#include "devices/IDeviceHost.h"
#include "devices/PointOfInterest.h"

#include <QJsonArray>

namespace vela {

ProcessingTask::ProcessingTask(const ApplicationContext& context, Type type, int id, const QString& name,
                               bool available, IDeviceHost* server, CudaDevice* gpuDevice)
    : context_(context), type_(type), id_(id), name_(name), available_(available), server_(server),
      gpuDevice_(gpuDevice), dataGraphLocation_(new PointOfInterest(this)) {}

// Nothing to release by hand: the location, parameters and ports are QObject children, and the
// QPointer members own nothing.
ProcessingTask::~ProcessingTask() = default;

IDeviceHost* ProcessingTask::server() const {
    return server_;
}

CudaDevice* ProcessingTask::gpuDevice() const {
    return gpuDevice_;
}

void ProcessingTask::setAlias(const QString& alias) {
    if (alias_ != alias) {
        alias_ = alias;
        emit aliasChanged();
    }
}

void ProcessingTask::setServer(IDeviceHost* server) {
    // A deleted server already reads as null here, so setServer(nullptr) after the server is gone
    // emits no serverChanged.
    if (server_ != server) {
        server_ = server;
        emit serverChanged();
    }
}

void ProcessingTask::setGpuDevice(CudaDevice* gpuDevice) {
    if (gpuDevice_ != gpuDevice) {
        gpuDevice_ = gpuDevice;
        emit gpuDeviceChanged();
    }
}

TaskParameter* ProcessingTask::addParameter(const TaskParameterDefinition& definition) {
    auto* parameter = new TaskParameter(definition.name, definition.type, definition.tooltip,
                                        definition.defaultValue, this);
    // The insert replaces any earlier entry of the same name, but appendParameter still keeps the
    // earlier parameter in the list. Adding "URL" twice gives two list rows, and
    // parameterByName("URL") finds the second.
    parameterLookup_.insert(parameter->name(), parameter);
    appendParameter(parameter);
    return parameter;
}

TaskIoParameter* ProcessingTask::addIo(const QString& name, TaskIoParameter::IoType type,
                                       TaskIoParameter::IoDirection direction) {
    // This is a reference, so the insert below fills the chosen direction's map. Inputs and
    // outputs have separate names, so an input and an output may share one.
    QHash<QString, TaskIoParameter*>& lookup =
        direction == TaskIoParameter::In ? inputLookup_ : outputLookup_;
    // value() yields null for an absent name. A repeat call returns the first port as it is, even
    // when it asks for another IoType.
    if (TaskIoParameter* existing = lookup.value(name)) {
        return existing;
    }
    auto* port = new TaskIoParameter(name, type, direction, this);
    lookup.insert(name, port);
    if (direction == TaskIoParameter::In) {
        appendInput(port);
    } else {
        appendOutput(port);
    }
    return port;
}

TaskIoParameter* ProcessingTask::ioParameterByName(const QString& name,
                                                   TaskIoParameter::IoDirection direction) const {
    return direction == TaskIoParameter::In ? inputLookup_.value(name) : outputLookup_.value(name);
}

QJsonObject ProcessingTask::toJson() const {
    // The type is stored as its int value, so an Rtmp task writes 4.
    QJsonObject object{{QLatin1String("id"), id_},
                       {QLatin1String("type"), static_cast<int>(type_)},
                       {QLatin1String("name"), name_},
                       {QLatin1String("alias"), alias_},
                       {QLatin1String("dataGraphLocation"), dataGraphLocation_->toJson()}};
    if (server_ != nullptr) {
        object.insert(QLatin1String("server"), QJsonObject{{QLatin1String("ip"), server_->hostIp()},
                                                           {QLatin1String("port"), server_->hostPort()}});
    }
    if (gpuDevice_ != nullptr) {
        // Base64 output is plain ASCII, so reading it as Latin-1 keeps it exact.
        object.insert(QLatin1String("gpuDeviceUuid"), QString::fromLatin1(gpuDevice_->uuid().toBase64()));
    }
    QJsonArray parameters;
    for (const TaskParameter* parameter : parameterList()) {
        // A later parameter of the same name is the one the name finds.
        parameters.append(parameterByName(parameter->name())->toJson());
    }
    object.insert(QLatin1String("parameters"), parameters);
    object.insert(QLatin1String("inputs"), portsToJson(inputList()));
    object.insert(QLatin1String("outputs"), portsToJson(outputList()));
    return object;
}

} // namespace vela
