// The recording's life after its start: the stop, each camera's end, the end timer, full storage, cameras
// leaving the system, and the hand-over of the recorded camera data to the capture.

#include "takes/RecordingManager.h"

#include "cameras/Camera.h"
#include "cameras/CameraHost.h"
#include "cameras/CameraStatus.h"
#include "cameras/DisplayGroupList.h"
#include "devices/IRecordingDevice.h"
#include "log/LogMessageList.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"
#include "settings/ApplicationContext.h"
#include "takes/FolderNameRule.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordProject.h"

#include <QMetaEnum>
#include <QTimer>

#include <algorithm>

namespace vela {

namespace {

void eraseAll(std::vector<Camera*>& cameras, const Camera* camera) {
    cameras.erase(std::remove(cameras.begin(), cameras.end(), camera), cameras.end());
}

bool contains(const std::vector<Camera*>& cameras, const Camera* camera) {
    return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
}

} // namespace

RecordingManager::RecordingManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList), endTimer_(new QTimer(this)) {
    endTimer_->setSingleShot(true);
    endTimer_->setInterval(kDefaultEndTimeout);
    connect(endTimer_, &QTimer::timeout, this, &RecordingManager::forceEndOfRecording);
    connect(serverList_, &ServerList::camerasRemovedFromSystem, this, &RecordingManager::removeCameras);
}

RecordingManager::~RecordingManager() = default;

void RecordingManager::setRecordingMode(RecordingMode mode) {
    if (mode == recordingMode_) {
        return;
    }
    recordingMode_ = mode;
    emit recordingModeChanged();
}

void RecordingManager::setMultiFrameCount(uint count) {
    if (count == multiFrameCount_) {
        return;
    }
    multiFrameCount_ = count;
    emit multiFrameCountChanged();
}

void RecordingManager::setEndTimeout(std::chrono::milliseconds timeout) {
    endTimer_->setInterval(timeout);
}

std::chrono::milliseconds RecordingManager::endTimeout() const {
    return endTimer_->intervalAsDuration();
}

void RecordingManager::stopRecording() {
    setRecordingState(StoppingRecording);
    std::vector<Camera*> recording;
    std::copy_if(camerasRecording_.begin(), camerasRecording_.end(), std::back_inserter(recording),
                 [](const Camera* camera) { return camera->status()->isRecordingActive(); });
    serverList_->stopRecordingOnServers(recording);
    endTimer_->start();
}

bool RecordingManager::startOrStop(RecordProject* project, RecordCapture::RECORD_CAPTURE_TYPE captureType,
                                   const QString& name, RecordCapture* background,
                                   RecordCapture* calibration) {
    switch (recordingState_) {
    case StartedRecording:
    case StartingRecording:
        stopRecording();
        return true;
    case StoppingRecording:
        return true;
    case StoppedRecording:
        break;
    }
    if (project == nullptr) {
        log(LogLevel::Error, "No project to record into.");
        return false;
    }
    // The name becomes a folder of every export of the capture.
    if (!FolderNameRule::isSafeName(name)) {
        log(LogLevel::Error, "The capture name \"{}\" is refused: {}", name, FolderNameRule::hint());
        return false;
    }
    RecordCapture* capture = nullptr;
    switch (captureType) {
    case RecordCapture::PERFORMANCE_CAPTURE:
        capture = project->userAddNewTake(name, background, calibration);
        break;
    case RecordCapture::BACKGROUND_CAPTURE:
        capture = project->userAddNewBackgroundCapture(name);
        break;
    case RecordCapture::CALIBRATION_CAPTURE:
        capture = project->userAddNewCalibrationCapture(name);
        break;
    }
    if (capture == nullptr) {
        return false;
    }
    startRecording(capture);
    return true;
}

void RecordingManager::storageFullStopRecording(const IStorageDevice* storageDevice) {
    log(LogLevel::Error, "[server:{}] [disk:{}] storage limit exceeded must end recording",
        storageDevice->serverAddress().toString(), storageDevice->deviceName());
    stopRecording();
}

void RecordingManager::cameraFinishedRecording(Camera* cam, bool success) {
    if (success) {
        log(LogLevel::Debug, "[camera:{}] Camera stoped recording successfully", cam->serialNumber());
    } else {
        log(LogLevel::Error, "[camera:{}] Camera experienced a recording error", cam->serialNumber());
    }
    eraseAll(camerasRecording_, cam);
    if (currentCapture_ != nullptr && cam->lastRecordingInfo()->directory[0] != '\0') {
        // A camera whose server is lost, or that is closed (a reboot, a disable, "Close all cameras"), ends
        // without success while its server keeps what it saved (and finishes the recording on a close): the
        // entry keeps the recording's folder to fill in from the server. A stop the server answered with
        // an error is a failed recording.
        if (!success && (cam->status()->isClosed() || !cam->host()->hostConnected())) {
            currentCapture_->addInterruptedCameraData(cam);
        } else {
            currentCapture_->addCameraData(cam, success);
        }
    }
    if (primaryCamera_ == cam) {
        primaryCamera_.clear();
    }
    disconnectCamera(cam);
    if (camerasStarting_.empty() && camerasRecording_.empty()) {
        finishRecording(true);
    }
}

void RecordingManager::forceEndOfRecording() {
    if (recordingState_ == StoppedRecording) {
        return;
    }
    log(LogLevel::Error, "Recording end timout elapsed. Forcing end of recording.");
    // A camera that has not reported its end may still be recording; a PTP-triggered one would go on until
    // its disk is full. Every camera not yet ended gets a plain stop through its server, whatever state the
    // client last saw it in. A server still waiting for record limits is given up on first.
    serverList_->stopRecordingWithoutLimit();
    std::vector<Camera*> unfinished = camerasRecording_;
    unfinished.insert(unfinished.end(), camerasStarting_.begin(), camerasStarting_.end());
    for (const auto& [server, cameras] : serverList_->serverCameraGroups(unfinished)) {
        if (!server->status()->isConnected()) {
            continue;
        }
        std::vector<tessel::serial_id_t> serials;
        for (const Camera* camera : cameras) {
            if (std::find(serials.begin(), serials.end(), camera->serialId()) == serials.end()) {
                serials.push_back(camera->serialId());
            }
        }
        emit server->stopRecordCameraListRequestSend(serials);
    }
    // Each such camera's server has its frames (it is stalled, slow or lost): the entry keeps the
    // recording's folder and is filled in from the server once it answers, after the stop just sent.
    for (Camera* camera : camerasRecording_) {
        keepForRecovery(camera);
    }
    if (startRequestsSent_) {
        for (Camera* camera : camerasStarting_) {
            keepForRecovery(camera);
        }
    }
    finishRecording(false);
}

void RecordingManager::finishRecording(bool success) {
    setRecordingState(StoppedRecording);
    endTimer_->stop();
    startRequestsSent_ = false;
    RecordCapture* capture = currentCapture_;
    if (capture != nullptr) {
        // A take still waiting for frames from a server is incomplete, whatever ended it; one with a camera
        // that did not end normally is never a success.
        const QList<RecordCameraData*> entries = capture->cameraData();
        const bool allEnded = std::all_of(entries.begin(), entries.end(),
                                          [](const RecordCameraData* entry) { return entry->success(); });
        const char* status = capture->incomplete() ? "incomplete" : success && allEnded ? "success" : "fail";
        log(LogLevel::Info, "{} complete, status: {}", capture->displayName(), status);
    }
    for (Camera* camera : camerasStarting_) {
        disconnectCamera(camera);
    }
    for (Camera* camera : camerasRecording_) {
        disconnectCamera(camera);
    }
    camerasStarting_.clear();
    camerasRecording_.clear();
    primaryCamera_.clear();
    for (const QPointer<IStorageDevice>& device : watchedStorageDevices_) {
        if (device != nullptr) {
            disconnect(device.data(), nullptr, this, nullptr);
        }
    }
    watchedStorageDevices_.clear();
    // Released before the completion check: a capture that is removed from its project is deleted then, and
    // the next start must find the manager free.
    currentCapture_.clear();
    if (recordingProject_ != nullptr) {
        recordingProject_->setRecording(false);
    }
    recordingProject_.clear();
    if (capture != nullptr && capture->checkCompleted(serverList_->displayGroups()->allSerialNumbers()) &&
        capture->incomplete()) {
        recoverWhenServersReturn(capture);
    }
}

void RecordingManager::removeCameras(const std::vector<Camera*>& cameras) {
    bool removedAny = false;
    for (Camera* camera : cameras) {
        const bool recording = contains(camerasRecording_, camera);
        const bool starting = contains(camerasStarting_, camera);
        if (!recording && !starting) {
            continue;
        }
        removedAny = true;
        // Its server (still running, or lost with it) holds what the camera saved: the entry keeps the
        // recording's folder, and the camera reports nothing more to this take.
        if (recording || startRequestsSent_) {
            keepForRecovery(camera);
        }
        if (primaryCamera_ == camera) {
            primaryCamera_.clear();
        }
        eraseAll(camerasStarting_, camera);
        eraseAll(camerasRecording_, camera);
        disconnectCamera(camera);
    }
    if (removedAny && recordingState_ != StoppedRecording && camerasStarting_.empty() &&
        camerasRecording_.empty()) {
        finishRecording(false);
    }
}

void RecordingManager::setRecordingState(RecordingState state) {
    if (state == recordingState_) {
        return;
    }
    recordingState_ = state;
    log(LogLevel::Debug, "[recordState:{}] recording state changed",
        QMetaEnum::fromType<RecordingState>().valueToKey(state));
    emit recordingStateChanged();
}

void RecordingManager::keepForRecovery(Camera* camera) {
    if (currentCapture_ != nullptr && camera->lastRecordingInfo()->directory[0] != '\0') {
        currentCapture_->addInterruptedCameraData(camera);
    }
}

void RecordingManager::disconnectCamera(Camera* camera) {
    disconnect(camera, nullptr, this, nullptr);
}

void RecordingManager::writeLog(LogLevel level, const QString& message) {
    const QString line = QStringLiteral("[recorder] ") + message;
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, line);
    }
    if (level == LogLevel::Error) {
        emit guiErrorMessageShow(line);
    }
}

} // namespace vela
