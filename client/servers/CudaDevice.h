#pragma once
// One GPU of a capture server in the system, identified by its UUID bytes, with the GPU processing tasks
// the operator put on it. Lives on the GUI thread; a child of its server. The tasks are its children.

#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/SystemRecords.h"

#include <QByteArray>
#include <QObject>

namespace vela {

class CudaProcessingTask;

class CudaDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)

public:
    CudaDevice(const ApplicationContext& context, const QByteArray& uuid, int id, QObject* parent = nullptr);

    QByteArray uuid() const { return uuid_; }
    int id() const { return id_; }
    // In the order added.
    const platform::graph::ObjectList<CudaProcessingTask>& taskList() const { return tasks_; }
    // The task becomes a child of this device.
    void appendTask(CudaProcessingTask* task);
    // Takes name, id, memory and NUMA node from a discovery record of this GPU.
    void updateFromDiscovery(const GpuDeviceInfo& record);

signals:
    void taskRemoved(vela::CudaProcessingTask* task);
    void gpuDirectEnabledChanged(int deviceId);

private:
    ApplicationContext context_;
    QByteArray uuid_;
    int id_;
    platform::graph::ObjectList<CudaProcessingTask> tasks_;
};

} // namespace vela
