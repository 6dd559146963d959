#pragma once
// The pipeline's encoder: H.264 or H.265 on a GPU of the task's server, sent to a disk of that server that
// belongs to no storage group, or to one of its RTMP endpoints. Its "Recording Device" options follow the
// disks, groups and endpoints of the server it was made for. GUI thread only.

#include "pipeline/ProcessingTask.h"

namespace vela {

class NvencTask : public ProcessingTask {
    Q_OBJECT

public:
    // Without `skipSetup`: bit rate, codec, recording device and output resolution, one frame input and one
    // frame output, and the device options watched on `server`'s disk, group and endpoint lists. The
    // factory never makes one without a server.
    NvencTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
              CudaDevice* gpuDevice);
    ~NvencTask() override;

    // Rebuilds "Recording Device"'s options from the task's current server (none, its ungrouped disks, its
    // endpoints) and keeps the chosen device when it is still offered, else chooses none. The value is
    // written every time.
    void updateRecordingDeviceOptions();

private:
    void watchRecordingDevices(IDeviceHost* server);
};

} // namespace vela
