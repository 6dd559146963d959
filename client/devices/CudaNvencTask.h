#pragma once
// The GPU encoder task: encodes a recording camera's frames to H.264 or H.265 on its GPU and sends the
// stream to a disk of the server (as files) or to an RTMP endpoint. Its recording-device choice follows the
// server's disks, storage groups and RTMP endpoints for the task's whole life: a disk in a group is never
// offered (a compressed stream is not split across drives), and a device that disappears or joins a group
// leaves the task without one. GUI thread only.

#include "devices/CudaProcessingTask.h"

#include "tessel/Enums.h"

#include <QPointer>

namespace vela {

class StorageDeviceGroupList;
class StorageDeviceList;

class CudaNvencTask : public CudaProcessingTask {
    Q_OBJECT

public:
    // `device` and `server` are not owned. While the server or its device lists are being destroyed the
    // options are no longer rebuilt.
    CudaNvencTask(CudaDevice* device, IDeviceHost* server);
    ~CudaNvencTask() override;
    // An encoder task from its JSON object, its options built from the server's current devices.
    static CudaNvencTask* fromJson(const QJsonObject& object, CudaDevice* device, IDeviceHost* server);

    int bitrate() const;
    tessel::NvencCodec codec() const;
    int resolutionDecimation() const;
    int outputFramerate() const;
    // The IRecordingDevice::Type of the last device set; 0 until one is set, kept when it is cleared.
    int recordingDeviceType() const { return recordingDeviceType_; }

    IRecordingDevice* recordingDevice() const override;
    // None for an RTMP stream; h264 or h265 by the codec otherwise.
    tessel::RecordingFileExtension recordingFileExtension() const override;
    // A disk, an RTMP endpoint or none becomes the task's device; a storage group is ignored.
    Q_INVOKABLE void userAssignRecordingDevice(vela::IRecordingDevice* recordingDevice) override;
    QJsonObject toJson() const override;

    // Rebuilds the device options (none, the disks in no group, the endpoints) and keeps the chosen device
    // when it is still offered, else sets none.
    void updateRecordingDeviceOptions();

private:
    void initEditableParameters();
    void setRecordingDevice(IRecordingDevice* device);

    // Cleared as soon as each begins to go away, so a signal raised during a server's teardown (a group
    // losing a member whose disk list is deleted) never reaches a half-destroyed list.
    QPointer<IDeviceHost> server_;
    QPointer<StorageDeviceList> storageDevices_;
    QPointer<StorageDeviceGroupList> storageGroups_;
    int recordingDeviceType_ = 0;
};

} // namespace vela
