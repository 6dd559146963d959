#include "pipeline/CameraTask.h"

#include "cameras/Camera.h"

namespace vela {

namespace {

QString taskName(const vela::Camera* camera) {
    // The serial number, not the operator's display name: it is what the servers know the camera by.
    return camera != nullptr ? QStringLiteral("Camera ") + camera->serialNumber()
                             : QStringLiteral("Camera Task");
}

} // namespace

CameraTask::CameraTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                       CudaDevice* gpuDevice, vela::Camera* camera)
    : ProcessingTask(context, Camera, id, taskName(camera), camera != nullptr, server, gpuDevice),
      camera_(camera) {
    if (!skipSetup) {
        addIo(QStringLiteral("OutputFrame01"), TaskIoParameter::Frame, TaskIoParameter::Out);
    }
}

vela::Camera* CameraTask::camera() const {
    return camera_;
}

} // namespace vela
