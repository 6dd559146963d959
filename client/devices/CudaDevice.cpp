/*
 * Implements the adopted GPU: reading and writing its JSON, taking discovery updates, and keeping
 * its task list. Tasks read by fromJson enter through appendTask without taskAdded. addTask and
 * addPluginTask go through addNewTask, which appends and then emits taskAdded. removeTask and the
 * destructor take a task out of the list, schedule its deletion and then emit taskRemoved.
 */
#include "devices/CudaDevice.h"

#include "devices/CudaNvencTask.h"
#include "devices/CudaPluginTask.h"
#include "devices/IDeviceHost.h"
#include "devices/PointOfInterest.h"

#include "platform/graph/ObjectListModel.h"
#include "tessel/TextField.h"

#include <algorithm>
#include <limits>

namespace vela {

namespace {

// Megabytes reported as 64-bit numbers, shown as int.
int megabytes(uint64_t value) {
    // Clamps instead of wrapping: 5,000,000,000 becomes 2,147,483,647, while 24,576 stays 24,576.
    return static_cast<int>(std::min<uint64_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

CudaDevice::CudaDevice(const ApplicationContext& context, const QByteArray& uuid, IDeviceHost* server)
    : QObject(server), context_(context), server_(server), uuid_(uuid),
      sysGraphLocation_(new PointOfInterest(this)), dataGraphLocation_(new PointOfInterest(this)) {}

CudaDevice::~CudaDevice() {
    // Walks a copy, because tasks_.remove changes the list during the loop.
    for (CudaProcessingTask* task : taskList()) {
        tasks_.remove(task);
        task->deleteLater();
        emit taskRemoved(task);
    }
}

CudaDevice* CudaDevice::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                 IDeviceHost* server) {
    // A missing "uuid" key yields an empty UUID.
    const QByteArray uuid = QByteArray::fromBase64(object.value(QLatin1String("uuid")).toString().toLatin1());
    auto* device = new CudaDevice(context, uuid, server);
    device->setAlias(object.value(QLatin1String("alias")).toString());
    device->sysGraphLocation_->fromJson(object.value(QLatin1String("sysGraphLocation")).toObject());
    device->dataGraphLocation_->fromJson(object.value(QLatin1String("dataGraphLocation")).toObject());
    const QJsonValue gpuDirect = object.value(QLatin1String("enableGpuDirect"));
    // A missing or non-boolean value turns GPUDirect on, the same as a new device.
    device->setGpuDirectEnabled(gpuDirect.isBool() ? gpuDirect.toBool() : true);
    for (const QJsonValue& element : object.value(QLatin1String("tasks")).toArray()) {
        // An element that yields no task is skipped, and the other tasks are still read.
        if (CudaProcessingTask* task = CudaProcessingTask::fromJson(element.toObject(), device, server)) {
            device->appendTask(task);
        }
    }
    return device;
}

QJsonObject CudaDevice::toJson() const {
    QJsonArray tasks;
    for (const CudaProcessingTask* task : tasks_) {
        tasks.append(task->toJson());
    }
    // The UUID is written as base64, the form fromJson decodes.
    return {{QLatin1String("uuid"), QString::fromLatin1(uuid_.toBase64())},
            {QLatin1String("alias"), alias_},
            {QLatin1String("sysGraphLocation"), sysGraphLocation_->toJson()},
            {QLatin1String("dataGraphLocation"), dataGraphLocation_->toJson()},
            {QLatin1String("enableGpuDirect"), gpuDirectEnabled_},
            {QLatin1String("tasks"), tasks}};
}

void CudaDevice::setAlias(const QString& alias) {
    if (alias_ != alias) {
        alias_ = alias;
        emit aliasChanged();
    }
}

void CudaDevice::setGpuDirectEnabled(bool enabled) {
    if (gpuDirectEnabled_ != enabled) {
        gpuDirectEnabled_ = enabled;
        // The signal carries the discovery index, which is -1 before the first discovery update.
        emit gpuDirectEnabledChanged(id_);
    }
}

QAbstractItemModel* CudaDevice::tasksModel() {
    return tasks_.model();
}

void CudaDevice::appendTask(CudaProcessingTask* task) {
    // A null task and one already listed are ignored, so a task cannot appear twice.
    if (task == nullptr || tasks_.contains(task)) {
        return;
    }
    // Reparenting first makes the device own the task before it appears in the list and model.
    task->setParent(this);
    tasks_.append(task);
}

void CudaDevice::updateFromDiscovery(const GpuDeviceInfo& record) {
    id_ = record.id;
    name_ = QString::fromStdString(tessel::readText(record.name));
    // The record's NUMA node field; -1 when the server does not know it.
    numaNode_ = record.reserved;
    freeMemMB_ = megabytes(record.freeMemory);
    totalMemMB_ = megabytes(record.totalMemory);
    emit nameChanged();
    emit idChanged();
    emit freeMemChanged();
    emit totalMemChanged();
    emit numaNodeChanged();
}

void CudaDevice::addTask(vela::CudaProcessingTask::Type type) {
    if (type == CudaProcessingTask::Nvenc) {
        addNewTask(new CudaNvencTask(this, server_));
    }
}

void CudaDevice::addPluginTask(vela::Plugin* plugin) {
    if (plugin != nullptr) {
        addNewTask(new CudaPluginTask(*plugin, this));
    }
}

void CudaDevice::addNewTask(CudaProcessingTask* task) {
    appendTask(task);
    // Emitted after appending, so receivers already find the task in taskList.
    emit taskAdded(task);
}

void CudaDevice::removeTask(vela::CudaProcessingTask* task) {
    // tasks_.remove returns false for a task that is not listed, and such a task is neither
    // deleted nor announced.
    if (task == nullptr || !tasks_.remove(task)) {
        return;
    }
    // Deferred deletion keeps the pointer valid for the taskRemoved receivers, and the task is
    // already out of the list when they see it.
    task->deleteLater();
    emit taskRemoved(task);
}

QJsonArray cudaDevicesToJson(const std::vector<CudaDevice*>& devices) {
    QJsonArray array;
    for (const CudaDevice* device : devices) {
        array.append(device->toJson());
    }
    return array;
}

} // namespace vela
