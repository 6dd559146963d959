#include "servers/CudaDevice.h"

#include "pipeline/CudaProcessingTask.h"

namespace vela {

CudaDevice::CudaDevice(const ApplicationContext& context, const QByteArray& uuid, int id, QObject* parent)
    : QObject(parent), context_(context), uuid_(uuid), id_(id) {}

void CudaDevice::appendTask(CudaProcessingTask* task) {
    if (task == nullptr || tasks_.contains(task)) {
        return;
    }
    task->setParent(this);
    tasks_.append(task);
}

void CudaDevice::updateFromDiscovery(const GpuDeviceInfo&) {
    // HAND-OVER (GPU model): the device's name, memory and NUMA node come from the record once it has them.
}

} // namespace vela
