// The camera's construction and wiring to its request client and server, its lifecycle (enable, disable,
// restart, close), its parameter poll, its recording destinations and its log lines.

#include "cameras/Camera.h"

#include "RemoteCameraClient.h"
#include "RemoteServerClient.h"
#include "cameras/CameraHost.h"
#include "cameras/CameraLog.h"
#include "devices/CudaProcessingTask.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "log/LogMessageList.h"

#include "platform/graph/ObjectListModel.h"

#include <QThread>

#include <algorithm>

namespace vela {

// The camera's parent is the host's camera parent. The info, status, parameter list and poll timer
// are its children and are deleted with it.
Camera::Camera(const ApplicationContext& context, tessel::serial_id_t serialId, CameraHost* host)
    : QObject(host->cameraParent()), context_(context), host_(host), info_(new CameraInfo(serialId, this)),
      status_(new CameraStatus(context, *this, this)), qmlParamerterList_(new CameraParameterList(this)),
      pollTimer_(new QTimer(this)) {
    pollTimer_->setInterval(kPollIntervalMs);

    // The connection belongs to the server's client on the same thread; this client uses it only in its
    // slots, which run on that thread while the server's client exists. The thread's end deletes it.
    auto* client = new RemoteCameraClient(serialId, host->cameraConnection());
    client->moveToThread(host->cameraRequestThread());
    connect(host->cameraRequestThread(), &QThread::finished, client, &QObject::deleteLater);
    client_ = client;

    host->attachCamera(this, client);
    connect(status_, &CameraStatus::cameraClosed, this, &Camera::cameraClosed);

    wireRequests(client);
    wireReplies(client);

    // Every change of the decimation factor resets the thumbnail. Every storage device change is
    // also signalled as a home directory change.
    connect(this, &Camera::thumbnailDecimationFactorChanged, this, &Camera::resetThumbnail);
    connect(this, &Camera::storageDeviceChanged, this, &Camera::homeDirChanged);
    connect(pollTimer_, &QTimer::timeout, this, &Camera::pollNodes);
    // The poll timer runs only while the camera is selected, so only a selected camera polls its
    // parameters.
    connect(this, &Camera::isSelectedChanged, this, [this] {
        if (isSelected_) {
            pollTimer_->start();
        } else {
            pollTimer_->stop();
        }
    });

    // Every reopenRequiredChanged runs restart, whatever the new value is.
    connect(status_, &CameraStatus::reopenRequiredChanged, this, &Camera::restart);
    // A reopen request from the info raises the flag only while the camera is open. On a closed
    // camera it clears the flag.
    connect(info_, &CameraInfo::reopenRequired, this,
            [this] { status_->setReopenRequired(status_->isOpen()); });
    // Views bound to reorderLines see a change at once rather than on their next read.
    connect(info_, &CameraInfo::reorderLinesChanged, this, &Camera::reorderLinesChanged);
}

// The client is not deleted here while its thread runs a request for it: deleteLater runs on that thread
// once the request has returned. Answers still queued for this camera die with it.
Camera::~Camera() {
    // deleteLater queues the deletion on the client's own thread, so it never runs while that
    // thread is inside one of the client's slots.
    if (client_ != nullptr) {
        client_->deleteLater();
    }
}

// Every request crosses to the request thread as a queued call, executed there in emission order.
void Camera::wireRequests(RemoteCameraClient* client) {
    connect(this, &Camera::openRequestSend, client, &RemoteCameraClient::openRequest);
    connect(this, &Camera::injectedOpenResponseSend, client, &RemoteCameraClient::openResonseHandler);
    connect(this, &Camera::unOpenedforceIpRequestSend, client, &RemoteCameraClient::forceUnopenedIpRequest);
    connect(this, &Camera::forceRebootRequestSend, client, &RemoteCameraClient::forceCameraRebootRequest);
    connect(this, &Camera::closeRequestSend, client, &RemoteCameraClient::closeRequest);
    connect(this, &Camera::pollForUpdateCompletionRequestSend, client,
            &RemoteCameraClient::pollForUpdateCompletionRequest);
    connect(this, &Camera::startStreamingRequestSend, client, &RemoteCameraClient::startStreamingRequest);
    connect(this, &Camera::stopStreamingRequestSend, client, &RemoteCameraClient::stopStreamingRequest);
    connect(this, &Camera::stopThumbnailRequestSend, client, &RemoteCameraClient::stopThumbnailRequest);
    connect(this, &Camera::startThumbnailRequestSend, client, &RemoteCameraClient::startThumbnailRequest);
    connect(this, &Camera::setParameterRequestSend, client, &RemoteCameraClient::setParameterRequest);
    connect(this, &Camera::setParameterListRequestSend, client, &RemoteCameraClient::setParameterListRequest);
    connect(this, &Camera::getParameterRequestSend, client, &RemoteCameraClient::getParameterRequest);
    connect(this, &Camera::getParameterListRequestSend, client, &RemoteCameraClient::getParameterListRequest);
    // The link carries the broadcast type as its own enumeration of the same values.
    connect(this, &Camera::fullParameterListRequestSend, client,
            [client](CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
                // The static_cast depends on the two enumerations having the same values.
                client->fullParameterListRequest(static_cast<ParameterBroadcast>(broadcastType));
            });
    connect(this, &Camera::startRecordingRequestSend, client, &RemoteCameraClient::startRecordingRequest);
    connect(this, &Camera::stopRecordingRequestSend, client, &RemoteCameraClient::stopRecordingRequest);
    connect(this, &Camera::getRecordingProgressUpdateRequestSend, client,
            &RemoteCameraClient::getRecordingProgressUpdateRequest);
    connect(this, &Camera::getCapsRequestSend, client, &RemoteCameraClient::getCapsRequest);
    connect(this, &Camera::getCurrentTimestampRequestSend, client,
            &RemoteCameraClient::getCurrentTimestampRequest);
}

// Every answer crosses back as a queued call, so the reply slots run on the GUI thread.
void Camera::wireReplies(RemoteCameraClient* client) {
    connect(client, &RemoteCameraClient::openReply, this, &Camera::openReplyRecv);
    connect(client, &RemoteCameraClient::closeReply, this, &Camera::closeReplyRecv);
    connect(client, &RemoteCameraClient::forceUnopenedIpReply, this, &Camera::unOpenedForceIpReplyRecv);
    connect(client, &RemoteCameraClient::forceCameraRebootReply, this, &Camera::forceRebootReplyRecv);
    connect(client, &RemoteCameraClient::pollForUpdateCompletionReply, this,
            &Camera::pollForUpdateCompletionReplyRecv);
    connect(client, &RemoteCameraClient::startStreamingReply, this, &Camera::startStreamingReplyRecv);
    connect(client, &RemoteCameraClient::stopStreamingReply, this, &Camera::stopStreamingReplyRecv);
    connect(client, &RemoteCameraClient::startThumbnailReply, this, &Camera::startThumbnailReplyRecv);
    connect(client, &RemoteCameraClient::stopThumbnailReply, this, &Camera::stopThumbnailReplyRecv);
    connect(client, &RemoteCameraClient::setParameterReply, this, &Camera::setParameterReplyRecv);
    connect(client, &RemoteCameraClient::setParameterListReply, this, &Camera::setParameterListReplyRecv);
    connect(client, &RemoteCameraClient::getParameterReply, this, &Camera::getParameterReplyRecv);
    connect(client, &RemoteCameraClient::getParameterListReply, this, &Camera::getParameterListReplyRecv);
    connect(client, &RemoteCameraClient::fullParameterListReply, this,
            [this](QList<tessel::CAMERA_PARAMETER> parameters, ParameterBroadcast broadcastType) {
                // This converts back to the QML enumeration with the same cast, before the
                // GUI-thread handler runs.
                fullParameterListReplyRecv(parameters,
                                           static_cast<CQmlCameraParameter::BROADCAST_TYPE>(broadcastType));
            });
    connect(client, &RemoteCameraClient::startRecordingReply, this, &Camera::startRecordingReplyRecv);
    connect(client, &RemoteCameraClient::stopRecordingReply, this, &Camera::stopRecordingReplyRecv);
    connect(client, &RemoteCameraClient::getRecordingProgressUpdateReply, this,
            &Camera::getRecordingProgressUpdateReplyRecv);
    connect(client, &RemoteCameraClient::getCameraCapsReply, this, &Camera::getCapsReplyRecv);
    connect(client, &RemoteCameraClient::getCurrentTimestampReply, this,
            &Camera::getCurrentTimestampReplyRecv);
}

RemoteCameraClient* Camera::requestClient() const {
    return client_;
}

tessel::serial_id_t Camera::serialId() const {
    return info_->serialId();
}

QString Camera::serialNumber() const {
    return info_->serialNumber();
}

int Camera::serverPort() const {
    return host_->hostPort();
}

QString Camera::logServerAddress() const {
    return host_->hostIp();
}

void Camera::writeLog(LogLevel level, const std::string& message) const {
    // Without a log list the message is dropped. Otherwise the line carries the host's address,
    // the serial number and the text.
    if (context_.logList == nullptr) {
        return;
    }
    context_.logList->addLog(
        level, cameraLogLine(logServerAddress(), serialNumber(), QString::fromStdString(message)));
}

void Camera::setStreamSetting(StreamSetting setting) {
    // Each of these setters emits only on a real change. For example, setting the same decimation
    // factor again does not reset the thumbnail.
    if (streamSetting_ != setting) {
        streamSetting_ = setting;
        emit streamSettingChanged();
    }
}

QAbstractItemModel* Camera::cudaProcessingTasksModel() {
    return cudaProcessingTasks_.model();
}

void Camera::setIsSelected(bool selected) {
    if (isSelected_ != selected) {
        isSelected_ = selected;
        emit isSelectedChanged();
    }
}

void Camera::setThumbnailDecimationFactor(int factor) {
    if (thumbnailDecimationFactor_ != factor) {
        thumbnailDecimationFactor_ = factor;
        emit thumbnailDecimationFactorChanged();
    }
}

bool Camera::supportsLineReorder() const {
    return info_->supportsLineReorder();
}

bool Camera::reorderLines() const {
    return info_->reorderLines();
}

void Camera::setTaskProcessingTime(int timeUs) {
    if (taskProcessingTime_ != timeUs) {
        taskProcessingTime_ = timeUs;
        emit taskProcessingTimeChanged();
    }
}

void Camera::pollNodes() {
    // When the parameter list returns no names, no request is sent.
    const QStringList names = qmlParamerterList_->namesToPoll();
    if (!names.isEmpty()) {
        emit getParameterListRequestSend(names);
    }
}

bool Camera::isReadyToOpen() const {
    // Once userDisable has cleared the user's flag, this stays false even for a discovered, closed
    // camera.
    return info_->isDiscovered() && status_->isClosed() && enabledByUser_;
}

void Camera::userEnable() {
    // This only sets the flag and sends no open request.
    enabledByUser_ = true;
}

void Camera::userDisable() {
    enabledByUser_ = false;
    // Disabling closes a camera that is open or opening. A closed camera just keeps the cleared
    // flag.
    if (status_->isOpenedOrOpening()) {
        close();
    }
}

void Camera::userRestart() {
    restart();
}

void Camera::restart() {
    // The flag is set before the recording check, so a restart refused during recording still
    // marks the camera enabled. restart only closes; once the camera is closed with the flag set,
    // isReadyToOpen reports true.
    enabledByUser_ = true;
    if (status_->isRecordingActive()) {
        sendToLog(LogLevel::Warning, "Recording in progress, cannot restart camera at this time!");
        return;
    }
    if (status_->isOpenedOrOpening()) {
        close();
    }
}

void Camera::close() {
    if (!status_->isClosed()) {
        // The recording state is read before setState marks the camera closed, and
        // recordingCompleted is emitted only after the close request and the status reset.
        const bool recording = status_->isRecordingActive() || status_->isStoppingRecording();
        // The close goes out before the recording's end is told: the server's close ends the recording
        // and writes its description, so whatever the end makes the client ask of the server (on the same
        // request thread, in order) is answered after that.
        emit closeRequestSend();
        status_->setState(CameraStatus::CameraClosed);
        status_->resetCounters();
        status_->setThumbnailActive(false);
        if (recording) {
            emit recordingCompleted(this, false);
        }
    }
    // reopenRequired is cleared even when the camera was already closed.
    status_->setReopenRequired(false);
}

void Camera::injectOpenResponse(const tessel::OpenCameraResponseInfo& response) {
    // The injected response goes through the same queued connection as every request. It is
    // handled on the request thread by the client's openResonseHandler, in order with the others.
    emit injectedOpenResponseSend(response);
}

void Camera::updateStatus(const tessel::THUMBNAIL_CAMERA_STATUS& record) {
    status_->update(record);
}

void Camera::setCpuAssignment(int streamCpu, int thumbnailCpu, int saveCpu) {
    // CPU assignments are stored in the camera's info. Each single setter changes just one of the
    // three.
    info_->setCpuAssignment(streamCpu, thumbnailCpu, saveCpu);
}

void Camera::setStreamCpu(int cpu) {
    info_->setStreamCpu(cpu);
}

void Camera::setThumbnailCpu(int cpu) {
    info_->setThumbnailCpu(cpu);
}

void Camera::setSaveCpu(int cpu) {
    info_->setSaveCpu(cpu);
}

void Camera::setReopenRequired(bool required) {
    status_->setReopenRequired(required);
}

} // namespace vela
