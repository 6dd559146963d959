#pragma once
// One vertex of the processing pipeline: a stage that runs on one capture server and, where it needs one, on
// one of that server's GPUs (a camera source, an encoder, a GPU plug-in, an RTMP sender, a writer to a disk
// or a storage group), with its typed parameters and its named input and output ports. A QObject without
// parent, owned by the pipeline manager, which creates it through its factory; GUI thread only. Parameters,
// ports and the graph location are its children.

#include "devices/TaskIoParameter.h"
#include "devices/TaskParameter.h"
#include "devices/TaskParameterLists.h"
#include "settings/ApplicationContext.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

namespace vela {

class CudaDevice;
class PointOfInterest;
class IDeviceHost;

class ProcessingTask : public QObject, public TaskParameterLists {
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY aliasChanged)
    Q_PROPERTY(Type type READ type CONSTANT)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(vela::IDeviceHost* server READ server WRITE setServer NOTIFY serverChanged)
    Q_PROPERTY(vela::CudaDevice* gpuDevice READ gpuDevice WRITE setGpuDevice NOTIFY gpuDeviceChanged)
    // List models of the parameters and ports (row item "itemData", `length`, `at(i)`), made and owned by
    // the task, never by QML.
    Q_PROPERTY(QAbstractItemModel* parameters READ parametersModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* inputs READ inputsModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* outputs READ outputsModel CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* dataGraphLocation READ dataGraphLocation CONSTANT)

public:
    // A whole int: QML and callers may name a type that has no task (answered with an error), and that
    // number must still be a value of the enumeration.
    enum Type : int {
        Camera = 0,
        Display = 1, // no task of this kind exists
        Plugin = 2,
        Compression = 3,
        Rtmp = 4,
        DiskSaving = 5,
        DiskSavingGroup = 6,
    };
    Q_ENUM(Type)

    // `context` is copied; `server` and `gpuDevice` are not owned and may be null. A server or GPU that is
    // deleted while the task lives reads as null from then on.
    ProcessingTask(const ApplicationContext& context, Type type, int id, const QString& name, bool available,
                   IDeviceHost* server, CudaDevice* gpuDevice);
    ~ProcessingTask() override;

    const ApplicationContext& context() const { return context_; }
    int id() const { return id_; }
    QString name() const { return name_; }
    QString alias() const { return alias_; }
    Type type() const { return type_; }
    bool available() const { return available_; }
    IDeviceHost* server() const;
    CudaDevice* gpuDevice() const;
    PointOfInterest* dataGraphLocation() const { return dataGraphLocation_; }
    // Each setter stores and signals only a changed value.
    void setAlias(const QString& alias);
    void setServer(IDeviceHost* server);
    void setGpuDevice(CudaDevice* gpuDevice);

    // A parameter made from `definition` becomes a child and the last parameter; it takes over the lookup
    // entry of an earlier parameter of its name.
    TaskParameter* addParameter(const TaskParameterDefinition& definition);
    // A new port of that name and direction, a child and the last of its side; nothing when the side
    // already has a port of that name (then the existing port is answered).
    TaskIoParameter* addIo(const QString& name, TaskIoParameter::IoType type,
                           TaskIoParameter::IoDirection direction);
    // Null for a name the task does not have.
    TaskParameter* parameterByName(const QString& name) const { return parameterLookup_.value(name); }
    TaskIoParameter* ioParameterByName(const QString& name, TaskIoParameter::IoDirection direction) const;

    // {"id", "type", "name", "alias", "dataGraphLocation", "parameters", "inputs", "outputs"}, and "server"
    // ({"ip", "port"}) and "gpuDeviceUuid" (Base64) when the task has them.
    virtual QJsonObject toJson() const;

signals:
    // Declared for QML; the name and availability never change after construction.
    void nameChanged();
    void aliasChanged();
    void availableChanged();
    void serverChanged();
    void gpuDeviceChanged();

private:
    ApplicationContext context_;
    Type type_;
    int id_;
    QString name_;
    QString alias_;
    bool available_;
    QPointer<IDeviceHost> server_;
    QPointer<CudaDevice> gpuDevice_;
    QHash<QString, TaskParameter*> parameterLookup_; // the last parameter of each name
    QHash<QString, TaskIoParameter*> inputLookup_;
    QHash<QString, TaskIoParameter*> outputLookup_;
    PointOfInterest* dataGraphLocation_; // child
};

} // namespace vela
