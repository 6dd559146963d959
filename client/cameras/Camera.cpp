#include "cameras/Camera.h"

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "pipeline/CudaProcessingTask.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include <algorithm>

namespace vela {

Camera::Camera(const ApplicationContext& context, tessel::serial_id_t serialId, Server* server)
    : QObject(server), context_(context), server_(server), serialId_(serialId),
      info_(new CameraInfo(serialId, this)), status_(new CameraStatus(context, *this, this)) {
    ServerStatus* serverStatus = server->status();
    connect(status_, &CameraStatus::stateChanged, serverStatus, &ServerStatus::openCameraCountChanged);
    connect(status_, &CameraStatus::droppedFrameCountChanged, serverStatus,
            &ServerStatus::droppedFramesTotalChanged);
    connect(status_, &CameraStatus::missedSaveCountChanged, serverStatus,
            &ServerStatus::missedSaveTotalChanged);
    connect(status_, &CameraStatus::streamingStatusChanged, serverStatus, &ServerStatus::findStreamingStatus);

    // The connection belongs to the server's client on the same thread; this client uses it only in its
    // slots, which run on that thread while the server's client exists.
    auto* client = new RemoteCameraClient(serialId, server->client()->requestReplyClient());
    client->moveToThread(server->clientThread());
    connect(server->clientThread(), &QThread::finished, client, &QObject::deleteLater);
    connect(this, &Camera::closeRequestSend, client, &RemoteCameraClient::closeRequest);
    client_ = client;
}

Camera::~Camera() {
    if (client_ != nullptr) {
        client_->deleteLater();
    }
}

RemoteCameraClient* Camera::requestClient() const {
    return client_;
}

QString Camera::serialNumber() const {
    return QStringLiteral("%1").arg(serialId_, 8, 10, QLatin1Char('0'));
}

void Camera::assignStorageDevice(IStorageDevice* device) {
    if (storageDevice_ == device) {
        return;
    }
    storageDevice_ = device;
    if (!cudaTasks_.empty()) {
        cudaTasks_.clear();
        emit cudaProcessingTasksChanged();
    }
    emit storageDeviceChanged();
}

void Camera::addCudaProcessingTask(CudaProcessingTask* task) {
    if (task == nullptr || std::find(cudaTasks_.begin(), cudaTasks_.end(), task) != cudaTasks_.end() ||
        static_cast<int>(cudaTasks_.size()) >= kMaxCudaTasks ||
        (!cudaTasks_.empty() && cudaTasks_.front()->cudaDevice() != task->cudaDevice())) {
        return;
    }
    cudaTasks_.push_back(task);
    emit cudaProcessingTasksChanged();
}

QString Camera::logServerAddress() const {
    return server_->info()->ip();
}

bool Camera::isReadyToOpen() const {
    return info_->isDiscovered() && status_->isClosed() && enabled_;
}

void Camera::userEnable() {
    enabled_ = true;
}

void Camera::userDisable() {
    enabled_ = false;
    if (status_->isOpenedOrOpening()) {
        close();
    }
}

void Camera::close() {
    if (!status_->isClosed()) {
        emit closeRequestSend();
        status_->setState(CameraStatus::CameraClosed);
        status_->resetCounters();
        status_->setThumbnailActive(false);
    }
    status_->setReopenRequired(false);
}

} // namespace vela
