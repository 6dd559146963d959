/*
 * Builds the encoder task and keeps its "Recording Device" options in step with its server. The
 * constructor adds the parameters and ports from shared definitions, gives codec and resolution
 * their option lists and display-text functions, and then ties the device options to the server's
 * lists. After that, every disk or endpoint row inserted or removed, and every change to a group's
 * members, makes updateRecordingDeviceOptions rebuild the options from the task's current server.
 */
#include "pipeline/NvencTask.h"

#include "devices/EncoderOptions.h"
#include "devices/IDeviceHost.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskParameterDefinitions.h"

#include <QAbstractItemModel>

namespace vela {

NvencTask::NvencTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                     CudaDevice* gpuDevice)
    : ProcessingTask(context, Compression, id, QStringLiteral("NVENC Compression"), true, server, gpuDevice) {
    // With skipSetup the task stays bare: no parameters, ports, option lists or watched lists, and
    // the lookups below are never reached.
    if (skipSetup) {
        return;
    }
    for (const TaskParameterDefinition& definition : pipelineNvencParameterDefinitions()) {
        addParameter(definition);
    }
    addIo(QStringLiteral("InputFrame01"), TaskIoParameter::Frame, TaskIoParameter::In);
    addIo(QStringLiteral("OutputFrame01"), TaskIoParameter::Frame, TaskIoParameter::Out);

    // These lookups are not checked for null; they rely on the definitions added just above
    // containing the codec, resolution and recording-device names.
    TaskParameter* codec = parameterByName(kCodecParameter);
    codec->setOptions(pipelineNvencCodecOptions());
    codec->setOptionStrFunction(codecOptionText);
    TaskParameter* resolution = parameterByName(kOutputResolutionParameter);
    resolution->setOptions(nvencResolutionOptions());
    resolution->setOptionStrFunction(resolutionOptionText);
    parameterByName(kRecordingDeviceParameter)->setOptionStrFunction(recordingDeviceOptionText);

    // The connections only react to later changes, so the update after them fills the options for
    // the devices the server already has.
    watchRecordingDevices(server);
    updateRecordingDeviceOptions();
}

NvencTask::~NvencTask() = default;

void NvencTask::watchRecordingDevices(IDeviceHost* server) {
    // Without a server nothing is watched, but the options are still built once by the call that
    // follows in the constructor.
    if (server == nullptr) {
        return;
    }
    QAbstractItemModel* disks = server->storageDeviceList()->storageDevicesModel();
    QAbstractItemModel* endpoints = server->rtmpEndpointsModel();
    // Only row inserts and removals are followed, so a disk or endpoint row whose data changes in
    // place does not trigger a rebuild.
    connect(disks, &QAbstractItemModel::rowsInserted, this, &NvencTask::updateRecordingDeviceOptions);
    connect(disks, &QAbstractItemModel::rowsRemoved, this, &NvencTask::updateRecordingDeviceOptions);
    connect(server->storageDeviceGroupList(), &StorageDeviceGroupList::groupMembersChanged, this,
            &NvencTask::updateRecordingDeviceOptions);
    connect(endpoints, &QAbstractItemModel::rowsRemoved, this, &NvencTask::updateRecordingDeviceOptions);
    connect(endpoints, &QAbstractItemModel::rowsInserted, this, &NvencTask::updateRecordingDeviceOptions);
}

void NvencTask::updateRecordingDeviceOptions() {
    TaskParameter* device = parameterByName(kRecordingDeviceParameter);
    // Guards a task built with skipSetup, which has no such parameter to refresh.
    if (device == nullptr) {
        return;
    }
    // A server being destroyed reads as null before its lists go, so its teardown never reaches them here.
    refreshRecordingDeviceOptions(*device, server());
}

} // namespace vela
