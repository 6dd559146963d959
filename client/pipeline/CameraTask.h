#pragma once
// The source of a pipeline: the frames of one camera, on the camera's server. GUI thread only.

#include "pipeline/ProcessingTask.h"

namespace vela {

class Camera;

class CameraTask : public ProcessingTask {
    Q_OBJECT
    Q_PROPERTY(vela::Camera* camera READ camera CONSTANT)

public:
    // Named "Camera " and the camera's 8-digit serial number, available with a camera; "Camera Task" and
    // unavailable without one. `camera` is not owned; once deleted it reads as null.
    CameraTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
               CudaDevice* gpuDevice, vela::Camera* camera);

    vela::Camera* camera() const;

private:
    QPointer<vela::Camera> camera_;
};

} // namespace vela
