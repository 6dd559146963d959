#pragma once
// The pipeline stages where frames leave it: an RTMP sender, and writers to one disk or to a storage group
// of the task's server. Each takes one frame input. GUI thread only.

#include "pipeline/ProcessingTask.h"

namespace vela {

class StorageDevice;
class StorageDeviceGroup;

class RtmpTask : public ProcessingTask {
    Q_OBJECT

public:
    // With its "URL" parameter; it runs on no GPU.
    RtmpTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server);
};

class DiskSavingTask : public ProcessingTask {
    Q_OBJECT
    Q_PROPERTY(vela::StorageDevice* storageDevice READ storageDevice CONSTANT)

public:
    // `storageDevice` is not owned (and may be null); once deleted it reads as null.
    DiskSavingTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                   StorageDevice* storageDevice);
    StorageDevice* storageDevice() const;

private:
    QPointer<StorageDevice> storageDevice_;
};

class DiskSavingGroupTask : public ProcessingTask {
    Q_OBJECT
    Q_PROPERTY(vela::StorageDeviceGroup* storageDeviceGroup READ storageDeviceGroup CONSTANT)

public:
    // `storageDeviceGroup` is not owned (and may be null); once deleted it reads as null.
    DiskSavingGroupTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                        StorageDeviceGroup* storageDeviceGroup);
    StorageDeviceGroup* storageDeviceGroup() const;

private:
    QPointer<StorageDeviceGroup> storageDeviceGroup_;
};

} // namespace vela
