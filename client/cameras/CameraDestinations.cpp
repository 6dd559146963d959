// Where a camera's recording goes: one storage device (a disk or a group), or up to two GPU tasks of one
// GPU, never both. A change of GPU only takes effect when the camera opens, so the operator's changes mark
// the camera for a reopen when its GPU changes.

#include "cameras/Camera.h"

#include "cameras/CameraHost.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"

#include <vector>

namespace vela {

// Returns at once when the device is already the assigned one, so assigning null while no storage
// device is set leaves the GPU tasks alone. addCudaProcessingTask relies on that to keep the tasks
// it appends to.
void Camera::assignStorageDevice(IStorageDevice* device) {
    if (storageDevice_ == device) {
        return;
    }
    // Any other device first drops every GPU task, with one signal per task removed, so a storage
    // device and GPU tasks are never held together.
    while (!cudaProcessingTasks_.isEmpty()) {
        cudaProcessingTasks_.remove(cudaProcessingTasks_.at(0));
        emit cudaProcessingTasksChanged();
    }
    // The old device's directory signal is cut so that only the current device drives
    // homeDirChanged; UniqueConnection below keeps a repeated connect from firing it twice.
    if (storageDevice_ != nullptr) {
        disconnect(storageDevice_, &IStorageDevice::imageAbsoluteDirChanged, this, &Camera::homeDirChanged);
    }
    storageDevice_ = device;
    if (device != nullptr) {
        connect(device, &IStorageDevice::imageAbsoluteDirChanged, this, &Camera::homeDirChanged,
                Qt::UniqueConnection);
    }
    // The name is mirrored into the info object for saving; no device gives an empty name.
    info_->setStorageDeviceName(device != nullptr ? device->deviceName() : QString());
    emit storageDeviceChanged();
}

// Refuses null, a task already held, a camera that canAddCudaTask refuses, and a task whose GPU
// differs from the first held task's. Example: with tasks on GPU 0 held, a task on GPU 1 is
// ignored without a signal, so all held tasks share one GPU.
void Camera::addCudaProcessingTask(CudaProcessingTask* task) {
    if (task == nullptr || holdsCudaTask(task) || !canAddCudaTask() ||
        (!cudaProcessingTasks_.isEmpty() && cudaProcessingTasks_.at(0)->cudaDevice() != task->cudaDevice())) {
        return;
    }
    // With a storage device set, this clears it. With none set, it returns at once and the tasks
    // already held stay.
    assignStorageDevice(nullptr);
    cudaProcessingTasks_.append(task);
    emit cudaProcessingTasksChanged();
}

bool Camera::holdsCudaTask(const CudaProcessingTask* task) const {
    return cudaProcessingTasks_.contains(task);
}

int Camera::cudaDeviceIndex() const {
    // All held tasks share one GPU, so the first stands for all. The result is -1 with no task, or
    // when that task has no GPU.
    if (cudaProcessingTasks_.isEmpty() || cudaProcessingTasks_.at(0)->cudaDevice() == nullptr) {
        return -1;
    }
    return cudaProcessingTasks_.at(0)->cudaDevice()->id();
}

bool Camera::cudaGpuDirect() const {
    if (cudaProcessingTasks_.isEmpty() || cudaProcessingTasks_.at(0)->cudaDevice() == nullptr) {
        return false;
    }
    return cudaProcessingTasks_.at(0)->cudaDevice()->gpuDirectEnabled();
}

// The assigned device, else the recording device of the first GPU task that is a StorageDevice
// reporting the StorageDevice type; null otherwise.
IStorageDevice* Camera::recordingStorageDevice() const {
    if (storageDevice_ != nullptr) {
        return storageDevice_;
    }
    for (const CudaProcessingTask* task : cudaProcessingTasks_) {
        if (auto* disk = qobject_cast<StorageDevice*>(task->recordingDevice());
            disk != nullptr && disk->getRecordingDeviceType() == IRecordingDevice::StorageDevice) {
            return disk;
        }
    }
    return nullptr;
}

QString Camera::recordingStorageDeviceName() const {
    const IStorageDevice* device = recordingStorageDevice();
    return device != nullptr ? device->deviceName() : QString();
}

// Unlike recordingStorageDevice, any IStorageDevice a task records to counts here. value(0) gives
// an empty string when the device lists no directory for this serial.
QString Camera::homeDir() const {
    IStorageDevice* device = storageDevice_;
    if (device == nullptr) {
        for (const CudaProcessingTask* task : cudaProcessingTasks_) {
            if ((device = qobject_cast<IStorageDevice*>(task->recordingDevice())) != nullptr) {
                break;
            }
        }
    }
    return device != nullptr ? device->recordingDirectories(serialNumber()).value(0) : QString();
}

tessel::RecordingFileExtension Camera::recordingFileExtension() const {
    // A storage device always records raw. With tasks, the first task whose extension is not NONE
    // decides.
    if (storageDevice_ != nullptr) {
        return tessel::EXTENSION_RAW;
    }
    for (const CudaProcessingTask* task : cudaProcessingTasks_) {
        if (task->recordingFileExtension() != tessel::EXTENSION_NONE) {
            return task->recordingFileExtension();
        }
    }
    return tessel::EXTENSION_NONE;
}

// The operator's changes: a camera whose GPU changed must be opened again on the new one.
template <typename Change> void Camera::changeDestination(Change&& change) {
    // The GPU index is compared before and after. Example: tasks on GPU 0 replaced by a storage
    // device go from 0 to -1 and mark a reopen; one storage device replaced by another stays at -1
    // and does not.
    const int gpuBefore = cudaDeviceIndex();
    change();
    if (cudaDeviceIndex() != gpuBefore) {
        setReopenRequired(true);
    }
}

void Camera::userAssignStorageDevice(vela::IStorageDevice* device) {
    changeDestination([&] { assignStorageDevice(device); });
}

void Camera::userUnAssignStorageDevice() {
    // This call does not go through changeDestination, so it never marks a reopen.
    assignStorageDevice(nullptr);
}

void Camera::userAssignCudaProcessingTask(vela::CudaProcessingTask* task) {
    changeDestination([&] {
        // Clearing first lets the new task pass the same-GPU check. If the new task is refused,
        // the camera ends with no tasks.
        while (!cudaProcessingTasks_.isEmpty()) {
            cudaProcessingTasks_.remove(cudaProcessingTasks_.at(0));
            emit cudaProcessingTasksChanged();
        }
        addCudaProcessingTask(task);
    });
}

void Camera::userAddCudaProcessingTask(vela::CudaProcessingTask* task) {
    changeDestination([&] { addCudaProcessingTask(task); });
}

void Camera::userRemoveCudaProcessingTask(vela::CudaProcessingTask* task) {
    changeDestination([&] {
        // Emits even when the task was not held. Removing the last task takes the index to -1,
        // which marks a reopen.
        cudaProcessingTasks_.remove(task);
        emit cudaProcessingTasksChanged();
    });
}

void Camera::userUnAssignCudaProcessingTasks() {
    // A copy, because each removal changes the list being walked.
    const std::vector<CudaProcessingTask*> tasks(cudaProcessingTasks_.begin(), cudaProcessingTasks_.end());
    for (CudaProcessingTask* task : tasks) {
        userRemoveCudaProcessingTask(task);
    }
}

// A device that goes takes no more recordings of this camera.
void Camera::onRecordingDeviceRemoved(IRecordingDevice* device) {
    // Only the directly assigned device is dropped; a device reached through a GPU task is not
    // handled here.
    if (device == nullptr || device != storageDevice_.data()) {
        return;
    }
    sendToLog(LogLevel::Warning, "Recording device {} removed from system. Disconnecting attached camera.",
              device->deviceName());
    assignStorageDevice(nullptr);
}

// A disk that joins a group records only as part of it: the camera lets it go.
void Camera::onGroupMembersChanged() {
    auto* storage = qobject_cast<StorageDevice*>(storageDevice_.data());
    // Only a single disk counts; groups and other devices return at once.
    if (storage == nullptr || storage->getRecordingDeviceType() != IRecordingDevice::StorageDevice ||
        host_->groupContaining(storage) == nullptr) {
        return;
    }
    const StorageDeviceGroup* group = host_->groupContaining(storage);
    sendToLog(LogLevel::Warning, "Recording device {} added to group {}. Disconnecting attached camera.",
              storage->deviceName(), group != nullptr ? group->deviceName() : QString());
    assignStorageDevice(nullptr);
}

// The task is about to be deleted: the camera must not keep its pointer.
void Camera::onCudaProcessingTaskRemoved(CudaProcessingTask* task) {
    // Removal goes through userRemoveCudaProcessingTask, so losing the camera's GPU marks a
    // reopen.
    if (!holdsCudaTask(task)) {
        return;
    }
    sendToLog(LogLevel::Warning,
              "Cuda processing task '{}' removed from system. Disconnecting attached camera.", task->name());
    userRemoveCudaProcessingTask(task);
}

} // namespace vela
