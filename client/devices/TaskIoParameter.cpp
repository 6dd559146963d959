#include "devices/TaskIoParameter.h"

namespace vela {

namespace {

// Both enumerations hold 0 and 1.
bool isKnown(int value) {
    return value == 0 || value == 1;
}

} // namespace

TaskIoParameter::TaskIoParameter(const QString& name, IoType type, IoDirection direction, QObject* parent)
    : QObject(parent), name_(name), type_(type), direction_(direction) {}

TaskIoParameter* TaskIoParameter::fromJson(const QJsonObject& object, QObject* parent) {
    const QString name = object.value(QLatin1String("name")).toString();
    const QJsonValue type = object.value(QLatin1String("type"));
    const int direction = object.value(QLatin1String("direction")).toInt();
    // A kind or direction this client does not know would give a port no view or task can use.
    if (name.isEmpty() || !type.isDouble() || !isKnown(type.toInt()) || !isKnown(direction)) {
        return nullptr;
    }
    return new TaskIoParameter(name, static_cast<IoType>(type.toInt()), static_cast<IoDirection>(direction),
                               parent);
}

QJsonObject TaskIoParameter::toJson() const {
    return {{QLatin1String("name"), name_}, {QLatin1String("type"), static_cast<int>(type_)}};
}

QJsonArray portsToJson(const platform::graph::ObjectList<TaskIoParameter>& ports) {
    QJsonArray array;
    for (const TaskIoParameter* port : ports) {
        array.append(port->toJson());
    }
    return array;
}

} // namespace vela
