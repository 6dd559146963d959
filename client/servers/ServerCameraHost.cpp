// The server object as its cameras' host: the request thread and connection a camera's request client
// shares, the wiring of a new camera to the server, and the server's address and settings a camera's
// requests carry; and as its devices' and tasks' host (IDeviceHost).

#include "servers/Server.h"

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/CudaProcessingTask.h"
#include "devices/IRecordingDevice.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceGroupList.h"
#include "servers/ExportServer.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

namespace vela {

CRequestReplyClient* Server::cameraConnection() {
    return client_->requestReplyClient();
}

void Server::attachCamera(Camera* camera, RemoteCameraClient* client) {
    connect(client, &RemoteCameraClient::requestStarted, this, &Server::requestStarted);
    connect(client, &RemoteCameraClient::requestEnded, this, &Server::requestEnded);
    // The connection is the server's: a camera request that finds it broken ends the server's session as the
    // server's own requests do. While cameras update the server sends no poll of its own, so this is the only
    // way it learns of the loss then.
    connect(client, &RemoteCameraClient::connectionLost, this, &Server::serverLostRemoteConnection);

    connect(this, &Server::recordingDeviceRemovedFromSystem, camera, &Camera::onRecordingDeviceRemoved);
    connect(this, &Server::cudaProcessingTaskRemovedFromSystem, camera, &Camera::onCudaProcessingTaskRemoved);
    connect(storageDeviceGroupList_, &StorageDeviceGroupList::groupMembersChanged, camera,
            &Camera::onGroupMembersChanged);

    CameraStatus* cameraStatus = camera->status();
    connect(cameraStatus, &CameraStatus::droppedFrameCountChanged, status_,
            &ServerStatus::droppedFramesTotalChanged);
    connect(cameraStatus, &CameraStatus::missedSaveCountChanged, status_,
            &ServerStatus::missedSaveTotalChanged);
    connect(cameraStatus, &CameraStatus::stateChanged, status_, &ServerStatus::openCameraCountChanged);
    connect(cameraStatus, &CameraStatus::streamingStatusChanged, status_, &ServerStatus::findStreamingStatus);

    connect(camera, &Camera::broadcastParameter, this, &Server::forwardBroadcastParameter);
    connect(camera, &Camera::broadcastParameterList, this, &Server::forwardBroadcastParameterList);
}

QString Server::hostIp() const {
    return info_->ip();
}

int Server::hostPort() const {
    return info_->port();
}

QHostAddress Server::hostAddress() const {
    return info_->hostAddress();
}

bool Server::hostConnected() const {
    return status_->isConnected();
}

bool Server::hostDirectIO() const {
    return info_->isDirectIO();
}

int Server::hostRingBufferFactor() const {
    return info_->mellanoxRingbuffFactor();
}

int Server::hostFrameOffset() const {
    return info_->frameOffset();
}

int Server::hostPtpSyncThresholdUs() const {
    return info_->ptpSyncThreshUs();
}

bool Server::hostAutoMount() const {
    return info_->autoMount();
}

QString Server::hostRootDir() const {
    return info_->rootDir();
}

QList<RtmpEndpoint*> Server::hostRtmpEndpoints() const {
    QList<RtmpEndpoint*> endpoints;
    for (RtmpEndpoint* endpoint : rtmpEndpoints_) {
        endpoints << endpoint;
    }
    return endpoints;
}

bool Server::deleteHostDirectories(const QStringList& paths) {
    return exportServer_->deleteDirectories(paths);
}

} // namespace vela
