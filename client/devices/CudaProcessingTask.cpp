/*
 * Holds what every GPU task kind shares: name, alias, availability, the device it runs on, and its
 * parameters and ports. Each parameter and port is kept both in order through the list base and in
 * a name lookup. fromJson dispatches on the stored type to that kind's own reader and then applies
 * the alias, and toJson writes the same three keys back. toTaskInfo turns the ordered parameters
 * into fixed-size records for the server, using copyUtf8 for texts and copyNumber for numbers.
 */
#include "devices/CudaProcessingTask.h"

#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaPluginTask.h"
#include "devices/IDeviceHost.h"
#include "log/LogMessageList.h"

#include "tessel/TextField.h"

#include <cstring>

namespace vela {

namespace {

// The UTF-8 text cut to at most N-1 bytes at a character boundary, so the server never sees half a
// character, and zero-filled to the end of the field.
template <std::size_t N> void copyUtf8(const QString& text, char (&field)[N]) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > static_cast<int>(N - 1)) {
        int length = static_cast<int>(N - 1);
        // bytes.at(length) is the first byte that would be cut; while it is a continuation byte,
        // the cut moves back one byte so the whole character goes. With N 4 and "ab" followed by a
        // two-byte character, byte 3 is a continuation byte, so length falls to 2 and the field
        // holds "ab".
        while (length > 0 && (static_cast<unsigned char>(bytes.at(length)) & 0xC0U) == 0x80U) {
            --length;
        }
        bytes.truncate(length);
    }
    GeneralUtility::CopyStringToCharArray(bytes.constData(), field);
}

template <typename Number> void copyNumber(Number number, char (&field)[256]) {
    static_assert(sizeof(Number) <= sizeof field);
    // The number's bytes are copied in host byte order to the start of the value field; the
    // remaining bytes of the field are not written.
    std::memcpy(field, &number, sizeof number);
}

} // namespace

CudaProcessingTask::CudaProcessingTask(Type type, const QString& name, bool hasOutput, bool available,
                                       CudaDevice* device)
    : name_(name), type_(type), hasOutput_(hasOutput), available_(available), device_(device) {}

CudaProcessingTask* CudaProcessingTask::fromJson(const QJsonObject& object, CudaDevice* device,
                                                 IDeviceHost* server) {
    CudaProcessingTask* task = nullptr;
    switch (object.value(QLatin1String("type")).toInt()) {
    case Nvenc:
        task = CudaNvencTask::fromJson(object, device, server);
        break;
    case Plugin:
        task = CudaPluginTask::fromJson(object, device);
        break;
    default:
        return nullptr;
    }
    // The alias is applied after the kind's reader returns, so it goes through setAlias and its
    // change signal.
    task->setAlias(object.value(QLatin1String("alias")).toString());
    return task;
}

void CudaProcessingTask::setAlias(const QString& alias) {
    if (alias_ != alias) {
        alias_ = alias;
        emit aliasChanged();
    }
}

void CudaProcessingTask::setAvailable(bool available) {
    available_ = available;
    emit availableChanged();
}

TaskParameter* CudaProcessingTask::addParameter(const TaskParameterDefinition& definition) {
    auto* parameter = new TaskParameter(definition.name, definition.type, definition.tooltip,
                                        definition.defaultValue, this);
    addParameter(parameter);
    return parameter;
}

void CudaProcessingTask::addParameter(TaskParameter* parameter) {
    if (parameter == nullptr) {
        return;
    }
    parameter->setParent(this);
    // QHash::insert replaces an existing key, so a later parameter of the same name takes over the
    // lookup while both stay in the ordered list.
    parameterLookup_.insert(parameter->name(), parameter);
    appendParameter(parameter);
}

TaskIoParameter* CudaProcessingTask::addIo(const QString& name, TaskIoParameter::IoType type,
                                           TaskIoParameter::IoDirection direction) {
    // A direction that is neither In nor Out still makes a child port, but that port joins neither
    // list nor lookup.
    auto* port = new TaskIoParameter(name, type, direction, this);
    if (direction == TaskIoParameter::In) {
        appendInput(port);
        if (!inputLookup_.contains(name)) {
            inputLookup_.insert(name, port);
        }
    } else if (direction == TaskIoParameter::Out) {
        appendOutput(port);
        if (!outputLookup_.contains(name)) {
            outputLookup_.insert(name, port);
        }
    }
    return port;
}

TaskIoParameter* CudaProcessingTask::ioParameterByName(const QString& name,
                                                       TaskIoParameter::IoDirection direction) const {
    // Every direction other than In reads the output lookup.
    return direction == TaskIoParameter::In ? inputLookup_.value(name) : outputLookup_.value(name);
}

int CudaProcessingTask::serverTaskIndex() const {
    // Without a device or a server no index can be asked for, so -1 is returned, as for a task its
    // server does not hold.
    if (device_ == nullptr || device_->server() == nullptr) {
        return -1;
    }
    return device_->server()->gpuTaskIndex(this);
}

std::vector<PluginParameterValueInfo> CudaProcessingTask::toTaskInfo() const {
    std::vector<PluginParameterValueInfo> records;
    for (const TaskParameter* parameter : parameterList()) {
        PluginParameterValueInfo record;
        copyUtf8(parameter->name(), record.name);
        // The record type numbers follow the cases below: 0 string, 1 int32, 2 float32, 3 file
        // path, 4 option. An OPTIONS value is sent as its option converted to int.
        switch (parameter->type()) {
        case TaskParameter::STRING:
            record.type = 0;
            copyUtf8(parameter->valStr(), record.value);
            break;
        case TaskParameter::INT32:
            record.type = 1;
            copyNumber(int32_t{parameter->valInt()}, record.value);
            break;
        case TaskParameter::FLOAT32:
            record.type = 2;
            copyNumber(parameter->valFloat(), record.value);
            break;
        case TaskParameter::FILEPATH:
            record.type = 3;
            copyUtf8(parameter->valFilePathStr(), record.value);
            break;
        case TaskParameter::OPTIONS:
            record.type = 4;
            copyNumber(int32_t{parameter->valOption().toInt()}, record.value);
            break;
        case TaskParameter::BOOL:
        default:
            // The plug-in interface has no bool kind.
            logDebug(QStringLiteral("Unimplemented TaskParameter type ") +
                     QString::number(static_cast<int>(parameter->type())));
            // continue skips push_back, so a BOOL parameter leaves no record and every later
            // record sits one position earlier than its parameter.
            continue;
        }
        records.push_back(record);
    }
    return records;
}

void CudaProcessingTask::userAssignRecordingDevice(vela::IRecordingDevice* /*recordingDevice*/) {}

QJsonObject CudaProcessingTask::toJson() const {
    // type is written as its int value, the number fromJson switches on.
    return {{QLatin1String("name"), name_},
            {QLatin1String("type"), static_cast<int>(type_)},
            {QLatin1String("alias"), alias_}};
}

void CudaProcessingTask::logDebug(const QString& message) const {
    // Messages are dropped without a device, or when its context has no log list.
    if (device_ != nullptr && device_->context().logList != nullptr) {
        device_->context().logList->addLog(LogLevel::Debug, message);
    }
}

} // namespace vela
