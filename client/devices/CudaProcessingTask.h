#pragma once
// One GPU processing task of a server's GPU: an encoder (CudaNvencTask) or a GPU task plug-in
// (CudaPluginTask) run for every camera assigned to it while the camera records. Lives on the GUI thread; a
// child of its GPU, whose task list deletes it. Its parameters and ports are its children.

#include "devices/TaskIoParameter.h"
#include "devices/TaskParameter.h"
#include "devices/TaskParameterLists.h"

#include "tessel/Enums.h"
#include "tessel/RecordingRecords.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <vector>

namespace vela {

class CudaDevice;
class IRecordingDevice;
class IDeviceHost;

class CudaProcessingTask : public QObject, public TaskParameterLists {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY aliasChanged)
    Q_PROPERTY(Type type READ type CONSTANT)
    Q_PROPERTY(bool hasOutput READ hasOutput CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(vela::CudaDevice* cudaDevice READ cudaDevice CONSTANT)
    // List models of the parameters and ports (row item "itemData", `length`, `at(i)`), made and owned by
    // the task, never by QML.
    Q_PROPERTY(QAbstractItemModel* parameters READ parametersModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* inputs READ inputsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* outputs READ outputsModel CONSTANT)
    Q_PROPERTY(vela::IRecordingDevice* recordingDevice READ recordingDevice NOTIFY recordingDeviceChanged)

public:
    enum Type {
        Nvenc = 0,
        Plugin = 1,
    };
    Q_ENUM(Type)

    // A task from one element of a GPU's "tasks" array: an encoder task for "type" 0 (on `device` of
    // `server`), a plug-in task for 1, null for any other type.
    static CudaProcessingTask* fromJson(const QJsonObject& object, CudaDevice* device, IDeviceHost* server);

    QString name() const { return name_; }
    QString alias() const { return alias_; }
    // Stores and signals only a changed text.
    void setAlias(const QString& alias);
    Type type() const { return type_; }
    bool hasOutput() const { return hasOutput_; }
    bool available() const { return available_; }
    // Stores and always signals.
    void setAvailable(bool available);
    // The GPU the task runs on; not owned.
    CudaDevice* cudaDevice() const { return device_; }

    // A parameter made from `definition`, or one already made, becomes a child and the last parameter; a
    // later parameter of a name takes that name's lookup entry.
    TaskParameter* addParameter(const TaskParameterDefinition& definition);
    void addParameter(TaskParameter* parameter);
    // A port as a child: In is appended to the inputs, Out to the outputs (each side's lookup keeps the
    // first port of a name).
    TaskIoParameter* addIo(const QString& name, TaskIoParameter::IoType type,
                           TaskIoParameter::IoDirection direction);
    // Only for names the task made; null otherwise.
    TaskParameter* parameterByName(const QString& name) const { return parameterLookup_.value(name); }
    TaskIoParameter* ioParameterByName(const QString& name, TaskIoParameter::IoDirection direction) const;

    // The task's position among all GPU tasks of its server, GPU by GPU; -1 when the server has none.
    int serverTaskIndex() const;
    // One record per parameter in order for the start-recording request; a BOOL parameter has none.
    std::vector<PluginParameterValueInfo> toTaskInfo() const;

    // The target of the task's output; null without one.
    virtual IRecordingDevice* recordingDevice() const { return nullptr; }
    // The kind of files the task writes; none when it writes none.
    virtual tessel::RecordingFileExtension recordingFileExtension() const { return tessel::EXTENSION_NONE; }
    // Tasks without output take no recording device.
    Q_INVOKABLE virtual void userAssignRecordingDevice(vela::IRecordingDevice* recordingDevice);
    // {"name", "type", "alias"} and what the kind of task adds.
    virtual QJsonObject toJson() const;

signals:
    void nameChanged();
    void aliasChanged();
    void availableChanged();
    void recordingDeviceChanged();

protected:
    CudaProcessingTask(Type type, const QString& name, bool hasOutput, bool available, CudaDevice* device);

    // The device's context log, at debug level; nothing without a device.
    void logDebug(const QString& message) const;

private:
    QString name_;
    QString alias_;
    Type type_;
    bool hasOutput_;
    bool available_;
    CudaDevice* device_;
    QHash<QString, TaskParameter*> parameterLookup_; // the last parameter of each name
    QHash<QString, TaskIoParameter*> inputLookup_;   // the first input of each name
    QHash<QString, TaskIoParameter*> outputLookup_;  // the first output of each name
};

} // namespace vela
