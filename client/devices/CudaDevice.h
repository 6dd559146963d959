#pragma once
// One GPU of a capture server adopted into the system, identified by its 16 UUID bytes: its identity and
// memory from the server's device discovery, the operator's alias and GPUDirect choice, its places in the
// two graph views, and the GPU processing tasks that run on it. Lives on the GUI thread; a child of its
// server. The tasks are its children and leave through its task list.

#include "devices/CudaProcessingTask.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/SystemRecords.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <vector>

namespace vela {

class Plugin;
class PointOfInterest;
class IDeviceHost;

class CudaDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY aliasChanged)
    Q_PROPERTY(int id READ id NOTIFY idChanged)
    Q_PROPERTY(int freeMemMB READ freeMemMB NOTIFY freeMemChanged)
    Q_PROPERTY(int totalMemMB READ totalMemMB NOTIFY totalMemChanged)
    Q_PROPERTY(int numaNode READ numaNode NOTIFY numaNodeChanged)
    Q_PROPERTY(
        bool gpuDirectEnabled READ gpuDirectEnabled WRITE setGpuDirectEnabled NOTIFY gpuDirectEnabledChanged)
    Q_PROPERTY(QAbstractItemModel* tasks READ tasksModel CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* sysGraphLocation READ sysGraphLocation CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* dataGraphLocation READ dataGraphLocation CONSTANT)

public:
    static constexpr const char* kUnknownName = "Unknown GPU Device";

    // Named "Unknown GPU Device" with index -1 and no memory until the first discovery update.
    CudaDevice(const ApplicationContext& context, const QByteArray& uuid, IDeviceHost* server);
    // Takes every task out of the list and announces it with taskRemoved, in list order.
    ~CudaDevice() override;

    // A device from one element of a server's "cudaDevices" array, with its tasks (no taskAdded).
    static CudaDevice* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                IDeviceHost* server);
    QJsonObject toJson() const;

    const ApplicationContext& context() const { return context_; }
    IDeviceHost* server() const { return server_; }
    QByteArray uuid() const { return uuid_; }
    QString name() const { return name_; }
    QString alias() const { return alias_; }
    // Stores and signals only a changed text.
    void setAlias(const QString& alias);
    int id() const { return id_; }
    int freeMemMB() const { return freeMemMB_; }
    int totalMemMB() const { return totalMemMB_; }
    int numaNode() const { return numaNode_; }
    bool gpuDirectEnabled() const { return gpuDirectEnabled_; }
    // Stores and signals with the device's index only a changed value.
    void setGpuDirectEnabled(bool enabled);
    PointOfInterest* sysGraphLocation() const { return sysGraphLocation_; }
    PointOfInterest* dataGraphLocation() const { return dataGraphLocation_; }

    // In list order; a copy, so the caller may add or remove tasks while walking it.
    std::vector<CudaProcessingTask*> taskList() const { return {tasks_.begin(), tasks_.end()}; }
    // Made on first use and kept by the device.
    QAbstractItemModel* tasksModel();
    // The task becomes a child and the last task, without taskAdded (as when reading the system file).
    void appendTask(CudaProcessingTask* task);

    // Index, name, NUMA node and memory from a discovery record of this GPU; each is announced, changed or
    // not. The UUID stays.
    void updateFromDiscovery(const GpuDeviceInfo& record);

    // An encoder task for Nvenc; nothing for any other type (plug-in tasks come from addPluginTask).
    Q_INVOKABLE void addTask(vela::CudaProcessingTask::Type type);
    // A task running `plugin`; nothing for a null plug-in.
    Q_INVOKABLE void addPluginTask(vela::Plugin* plugin);
    // Takes the task out of the list, deletes it later and announces it; a task not in the list is left
    // alone.
    Q_INVOKABLE void removeTask(vela::CudaProcessingTask* task);

signals:
    void nameChanged();
    void aliasChanged();
    void idChanged();
    void freeMemChanged();
    void totalMemChanged();
    void numaNodeChanged();
    void gpuDirectEnabledChanged(int id);
    void taskAdded(vela::CudaProcessingTask* task);
    void taskRemoved(vela::CudaProcessingTask* task);

private:
    void addNewTask(CudaProcessingTask* task);

    ApplicationContext context_;
    IDeviceHost* server_;
    QByteArray uuid_;
    QString name_ = QString::fromLatin1(kUnknownName);
    QString alias_;
    int id_ = -1;
    int freeMemMB_ = 0;
    int totalMemMB_ = 0;
    bool gpuDirectEnabled_ = true;
    int numaNode_ = -1;
    platform::graph::ObjectList<CudaProcessingTask> tasks_;
    PointOfInterest* sysGraphLocation_;  // child
    PointOfInterest* dataGraphLocation_; // child
};

// One object per device, in list order.
QJsonArray cudaDevicesToJson(const std::vector<CudaDevice*>& devices);

} // namespace vela
