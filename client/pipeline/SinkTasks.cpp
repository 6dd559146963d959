/*
 * Builds the sink stages. Each constructor passes its fixed type and display name to
 * ProcessingTask, with available true and no GPU. Unless skipSetup is set, it then adds the frame
 * input, and the RTMP sender adds its parameters first. The disk writers keep their storage target
 * as a guarded pointer, which the getters return.
 */
#include "pipeline/SinkTasks.h"

#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/TaskParameterDefinitions.h"

namespace vela {

namespace {

// One name shared by the single frame input of all three sinks.
const QString kFrameInput = QStringLiteral("InputFrame01");

} // namespace

RtmpTask::RtmpTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server)
    : ProcessingTask(context, Rtmp, id, QStringLiteral("RTMP Endpoint"), true, server, nullptr) {
    // With skipSetup the task is built with no parameters and no ports at all.
    if (!skipSetup) {
        // Parameters are added in the definitions' order, which becomes their list order.
        for (const TaskParameterDefinition& definition : rtmpTaskParameterDefinitions()) {
            addParameter(definition);
        }
        addIo(kFrameInput, TaskIoParameter::Frame, TaskIoParameter::In);
    }
}

DiskSavingTask::DiskSavingTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                               StorageDevice* storageDevice)
    : ProcessingTask(context, DiskSaving, id, QStringLiteral("Disk Saving"), true, server, nullptr),
      storageDevice_(storageDevice) {
    if (!skipSetup) {
        addIo(kFrameInput, TaskIoParameter::Frame, TaskIoParameter::In);
    }
}

StorageDevice* DiskSavingTask::storageDevice() const {
    return storageDevice_;
}

DiskSavingGroupTask::DiskSavingGroupTask(const ApplicationContext& context, bool skipSetup, int id,
                                         IDeviceHost* server, StorageDeviceGroup* storageDeviceGroup)
    : ProcessingTask(context, DiskSavingGroup, id, QStringLiteral("Disk Saving Group"), true, server,
                     nullptr),
      storageDeviceGroup_(storageDeviceGroup) {
    if (!skipSetup) {
        addIo(kFrameInput, TaskIoParameter::Frame, TaskIoParameter::In);
    }
}

StorageDeviceGroup* DiskSavingGroupTask::storageDeviceGroup() const {
    return storageDeviceGroup_;
}

} // namespace vela
