// The server list's operations on all cameras or on chosen ones: open, close and restart, live streams and
// thumbnails, stream settings, parameter broadcasts, look-up tables, firmware and camera description files.

#include "servers/ServerList.h"

#include "cameras/DisplayGroup.h"
#include "cameras/DisplayGroupList.h"
#include "servers/Server.h"

#include <fmt/format.h>

namespace vela {

namespace {

// Null entries from the view are dropped here, so the per-server calls below never receive a null
// camera.
std::vector<Camera*> toVector(const QList<Camera*>& cameras) {
    std::vector<Camera*> list;
    for (Camera* camera : cameras) {
        if (camera != nullptr) {
            list.push_back(camera);
        }
    }
    return list;
}

} // namespace

// Each camera is enabled on its own; cameras are taken from allCameras at call time, so none are
// skipped or visited twice.
void ServerList::userOpenAllCameras() {
    for (Camera* camera : allCameras()) {
        camera->userEnable();
    }
}

void ServerList::userCloseAllCameras() {
    for (Camera* camera : allCameras()) {
        camera->userDisable();
    }
}

void ServerList::userRestartAllCameras() {
    for (Camera* camera : allCameras()) {
        camera->restart();
    }
}

void ServerList::startAllLiveStreams() {
    for (Camera* camera : allCameras()) {
        camera->startStreaming();
    }
}

// Unlike the start, the stop is grouped by server: each server gets one call with its own cameras.
// forEachServerWith also calls servers holding no cameras, with an empty list.
void ServerList::stopAllLiveStreams() {
    const std::vector<Camera*> cameras = allCameras();
    forEachServerWith(cameras,
                      [](Server* server, const std::vector<Camera*>& own) { server->stopLiveStreams(own); });
}

void ServerList::updateAllThumbnails() {
    for (Camera* camera : allCameras()) {
        camera->refreshThumbnail();
    }
}

void ServerList::refreshNewThumbnails() {
    for (Camera* camera : allCameras()) {
        camera->refreshNewThumbnail();
    }
}

void ServerList::resetAllThumbnails() {
    for (Camera* camera : allCameras()) {
        camera->resetThumbnail();
    }
}

void ServerList::showAutoAlgorithmRegions(bool show) {
    for (Camera* camera : allCameras()) {
        camera->setShowAutoAlgorithmRegion(show);
    }
}

// Error reset is left to each server for all its cameras, so no camera list is built here.
void ServerList::userResetAllCamerasErrors() {
    for (Server* server : servers_) {
        server->resetAllCamerasErrors();
    }
}

// serverCameraGroups leaves out servers holding none of the chosen cameras, so they get no restart
// request at all.
void ServerList::userRestartCameras(QList<vela::Camera*> cams) {
    for (const auto& [server, own] : serverCameraGroups(toVector(cams))) {
        server->restartCameras(own);
    }
}

// Firmware images and camera description files share one server call, told apart by the image
// kind.
void ServerList::userUpdateFirmware(QUrl fileUrl, QList<vela::Camera*> cams) {
    for (const auto& [server, own] : serverCameraGroups(toVector(cams))) {
        server->updateCameraFirmware(own, tessel::FIRMWARE_IMAGE, fileUrl);
    }
}

void ServerList::userUpdateXML(QUrl fileUrl, QList<vela::Camera*> cams) {
    for (const auto& [server, own] : serverCameraGroups(toVector(cams))) {
        server->updateCameraFirmware(own, tessel::FIRMWARE_XML, fileUrl);
    }
}

void ServerList::userLoadXML(QUrl fileUrl, QList<vela::Camera*> cams) {
    for (const auto& [server, own] : serverCameraGroups(toVector(cams))) {
        server->loadXmlToCameras(own, fileUrl);
    }
}

// Every server is called, also with an empty list when it holds none of `cameras`.
void ServerList::applyStreamSetting(const std::vector<Camera*>& cameras, Camera::StreamSetting setting) {
    forEachServerWith(cameras, [setting](Server* server, const std::vector<Camera*>& own) {
        server->applyStreamSettingToCameras(own, setting);
    });
}

void ServerList::applyStreamSettingToAll(vela::Camera::StreamSetting setting) {
    applyStreamSetting(allCameras(), setting);
}

void ServerList::applyStreamSettingToSerials(QStringList serials, vela::Camera::StreamSetting setting) {
    applyStreamSetting(camerasFromSerials(serials), setting);
}

// A null group yields an empty list, yet each server still gets a call with no cameras.
void ServerList::applyStreamSettingToGroup(vela::DisplayGroup* group, vela::Camera::StreamSetting setting) {
    std::vector<Camera*> cameras;
    if (group != nullptr) {
        cameras.assign(group->cameraList().begin(), group->cameraList().end());
    }
    applyStreamSetting(cameras, setting);
}

// A single parameter goes through the list path as a one-element list.
void ServerList::broadcastParameter(vela::Camera* cam, tessel::CAMERA_PARAMETER parameter,
                                    vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    broadcastParameterList(cam, {parameter}, broadcastType);
}

void ServerList::broadcastParameterList(vela::Camera* cam, QList<tessel::CAMERA_PARAMETER> parameters,
                                        vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    switch (broadcastType) {
    // Only the open cameras of each server get the parameters; a server with none open is still
    // called with an empty list.
    case CQmlCameraParameter::ALL_BROADCAST:
        for (Server* server : servers_) {
            std::vector<Camera*> open;
            for (Camera* camera : server->cameraList()) {
                if (camera->status()->isOpen()) {
                    open.push_back(camera);
                }
            }
            server->broadcastParameterList(open, parameters);
        }
        return;
    // The group is looked up from `cam`; a camera joins a server's list only when its host is that
    // server. With no group found, every server gets an empty list.
    case CQmlCameraParameter::GROUP_BROADCAST: {
        const DisplayGroup* group = displayGroups_->getGroupForCamera(cam);
        for (Server* server : servers_) {
            std::vector<Camera*> members;
            if (group != nullptr) {
                for (Camera* camera : group->cameraList()) {
                    if (camera->host() == server) {
                        members.push_back(camera);
                    }
                }
            }
            server->broadcastParameterList(members, parameters);
        }
        return;
    }
    // Any other broadcast type sends nothing.
    default:
        return;
    }
}

// Each server gets its own copy of the full table.
void ServerList::applyLutToAllCameras(std::vector<uint> entries) {
    for (Server* server : servers_) {
        server->applyLutToAllCameras(entries);
    }
}

// The camera is matched by serial id, and the server receives its own camera object, not
// necessarily the one passed in. The search stops at the first server that has it.
void ServerList::applyLutToCamera(vela::Camera* camera, std::vector<uint> entries) {
    if (camera == nullptr) {
        return;
    }
    for (Server* server : servers_) {
        if (Camera* own = server->findCamera(camera->serialId()); own != nullptr) {
            server->applyLutToCamera(own, entries);
            return;
        }
    }
    log(LogLevel::Warning,
        fmt::format("Camera {} is on no server of the system; its look-up table was not sent.",
                    camera->serialNumber()));
}

// The same pipeline text goes to each server in list order.
void ServerList::startPipelineOnServers(const QByteArray& pipelineJson) {
    for (Server* server : servers_) {
        server->startPipeline(pipelineJson);
    }
}

} // namespace vela
