#pragma once
// One named input or output port of a processing task: camera frames or lists of labelled boxes. Lives on
// the GUI thread; a child of the task that made it. Name, kind and direction never change.

#include "platform/graph/ObjectList.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vela {

class TaskIoParameter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(IoType type READ type CONSTANT)
    Q_PROPERTY(IoDirection direction READ direction CONSTANT)

public:
    enum IoType {
        Frame = 0,
        BoundingBoxList = 1,
    };
    Q_ENUM(IoType)
    enum IoDirection {
        In = 0,
        Out = 1,
    };
    Q_ENUM(IoDirection)

    TaskIoParameter(const QString& name, IoType type, IoDirection direction, QObject* parent = nullptr);

    // A port from {"name", "type", "direction"}; null for an empty name, a "type" that is not a number, or a
    // type or direction other than 0 and 1. A missing "direction" reads as In.
    static TaskIoParameter* fromJson(const QJsonObject& object, QObject* parent);
    // {"name", "type"}: the direction is the list the port is written in.
    virtual QJsonObject toJson() const;

    QString name() const { return name_; }
    IoType type() const { return type_; }
    IoDirection direction() const { return direction_; }

private:
    QString name_;
    IoType type_;
    IoDirection direction_;
};

// Each port's JSON, in order.
QJsonArray portsToJson(const platform::graph::ObjectList<TaskIoParameter>& ports);

} // namespace vela
