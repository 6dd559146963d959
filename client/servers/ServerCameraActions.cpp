// The operator's camera actions on a server: adopting discovered cameras, removing one, and opening or
// closing every camera of the server.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"

namespace vela {

void Server::userAddCameraToSystem(vela::DiscoveredCamera cam) {
    // The discovery reply may still list a camera adopted since; adopting it twice would make two objects
    // for one device.
    if (hasCamera(cam.serial())) {
        return;
    }
    discoveredDevices_->removeCamera(cam.serial());
    addDiscoveredCamera(cam.record());
}

void Server::userAddAllCameras() {
    // A copy: each adoption shrinks the discovered list.
    const QList<DiscoveredCamera> discovered = discoveredDevices_->cameras();
    for (const DiscoveredCamera& camera : discovered) {
        userAddCameraToSystem(camera);
    }
}

void Server::userRemoveCameraFromSystem(vela::Camera* cam) {
    if (cam == nullptr || !cameras_.contains(cam)) {
        return;
    }
    if (cam->status()->isUpdating()) {
        log(LogLevel::Warning, "Camera {} is updating cannot be removed", cam->serialId());
        return;
    }
    cam->close();
    emit removeCameraRequestSend(cam->serialId());
    // The adapter keeps plain pointers to its cameras: it lets go before the camera is deleted.
    while (Nic* nic = nicHoldingCamera(cam)) {
        nic->removeCamera(cam);
    }
    cameras_.remove(cam);
    emit camerasRemovedFromSystem({cam});
    // Deferred, so that views still bound to the camera let go of it first.
    cam->deleteLater();
}

void Server::userOpenAllCameras() {
    for (Camera* camera : cameraList()) {
        camera->userEnable();
    }
}

void Server::userCloseAllCameras() {
    // Disabled, not only closed: an enabled camera that discovery still reports is opened again at once.
    for (Camera* camera : cameraList()) {
        camera->userDisable();
    }
}

} // namespace vela
