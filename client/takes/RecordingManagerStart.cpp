// The start of a recording: which cameras take part and whether they can, the PTP gate, the requests, and
// each camera's answer.

#include "takes/RecordingManager.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/IRecordingDevice.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "settings/AppSettings.h"
#include "settings/ApplicationContext.h"
#include "takes/RecordCapture.h"
#include "takes/RecordProject.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <algorithm>

namespace vela {

namespace {

// The camera's PTP state as its server last reported it.
enum PtpState { PtpUnknown = 0, PtpOff = 1, PtpListening = 2, PtpSlave = 3 };

// Frames written with Direct I/O must fill whole blocks.
constexpr uint64_t kDirectIoAlignment = 512;

} // namespace

// The steps run in order. It refuses while a capture is held, claims the capture and marks its
// project as recording, then collects the open cameras and checks each one. Next it decides
// whether the recording uses PTP and watches the cameras. Last, it either asks the primary camera
// for its time (PTP) or sends the start requests at once. Each failure after the claim ends
// through finishRecording(false).
bool RecordingManager::startRecording(RecordCapture* recordCapture) {
    if (currentCapture_ != nullptr) {
        log(LogLevel::Error, "A capture is already in progress. Aborting.");
        return false;
    }
    if (recordCapture == nullptr) {
        log(LogLevel::Warning, "No capture to record into.");
        return false;
    }
    // This is set before any request is built, because buildStartRequests reads it as the take
    // time that every camera receives.
    recordCapture->setTimestampToNow();
    if (recordCapture != currentCapture_) {
        currentCapture_ = recordCapture;
        emit currentCaptureChanged();
    }
    // A capture's parent is its project.
    recordingProject_ = qobject_cast<RecordProject*>(recordCapture->parent());
    if (recordingProject_ != nullptr) {
        recordingProject_->setRecording(true);
    }

    // Closed cameras are logged and left out; they do not stop the recording.
    std::vector<Camera*> candidates;
    for (Camera* camera : serverList_->allCameras()) {
        if (camera->status()->isOpen()) {
            candidates.push_back(camera);
        } else {
            log(LogLevel::Warning, "[camera:{}] Camera is closed. It will not be part of the recording",
                camera->serialNumber());
        }
    }
    if (candidates.empty()) {
        log(LogLevel::Error, "No cameras are available to record with.");
        finishRecording(false);
        return false;
    }

    // Every camera is checked, so the log names all that need attention at once.
    const auto notReady =
        std::count_if(candidates.begin(), candidates.end(), [this](Camera* c) { return !isCameraReady(c); });
    // For example, with 3 cameras not ready the line reads "3 cameras not ready", and with 1 it
    // reads "1 camera not ready".
    if (notReady > 0) {
        finishRecording(false);
        log(LogLevel::Error, "{} camera{} not ready to record. See log for details.", notReady,
            notReady >= 2 ? "s" : "");
        return false;
    }

    // The first candidate in the Listening or Slave state makes the whole recording a PTP one and
    // becomes its primary camera. Its clock later supplies the gate time. Any camera still
    // Listening then aborts the start.
    const auto ptpCamera = std::find_if(candidates.begin(), candidates.end(), [](const Camera* c) {
        const int state = c->status()->ptpStatus();
        return state == PtpListening || state == PtpSlave;
    });
    const bool ptpRecording = ptpCamera != candidates.end();
    if (ptpRecording) {
        primaryCamera_ = *ptpCamera;
        log(LogLevel::Debug, "Starting PTP recording");
        bool anyListening = false;
        for (Camera* camera : candidates) {
            if (camera->status()->ptpStatus() == PtpListening) {
                camera->sendToLog(LogLevel::Warning, "PTP status 'Listening'");
                anyListening = true;
            }
        }
        if (anyListening) {
            log(LogLevel::Error, "Cannot start PTP recording, not all cameras correctly syncronized.");
            finishRecording(false);
            return false;
        }
    }

    // From here every candidate is on the starting list and connected; each camera's start reply
    // takes it off the list.
    camerasStarting_ = candidates;
    for (Camera* camera : camerasStarting_) {
        watchCamera(camera);
    }

    // The connection is made before the request, so the reply cannot be missed. The start requests
    // go out later, from gotPrimaryCameraTimestamp.
    if (ptpRecording) {
        connect(primaryCamera_.data(), &Camera::gotCurrentTimestamp, this,
                &RecordingManager::gotPrimaryCameraTimestamp);
        primaryCamera_->requestCurrentTimestamp();
        setRecordingState(StartingRecording);
        return true;
    }
    // The candidate list is non-empty here, so front() is valid. buildStartRequests can remove
    // cameras, and if none is left the start fails.
    primaryCamera_ = camerasStarting_.front();
    const std::vector<tessel::StartRecordingRequestInfo> requests = buildStartRequests(false, 0);
    if (camerasStarting_.empty()) {
        finishRecording(false);
        return false;
    }
    serverList_->startRecordingOnServers(requests);
    startRequestsSent_ = true;
    setRecordingState(StartingRecording);
    emit recordingCountDownStarted(0);
    return true;
}

// The storage checked is the camera's storage device, or else its recording storage device; a
// camera with neither counts as ready. Alignment is checked only for raw files on a host using
// Direct I/O. For example, a 1920×1080 frame at 1 byte per pixel is 2073600 bytes, which is 4050 ×
// 512 and passes. A 1000×1001 frame of 1001000 bytes fails.
bool RecordingManager::isCameraReady(Camera* camera) {
    const IStorageDevice* storage =
        camera->storageDevice() != nullptr ? camera->storageDevice() : camera->recordingStorageDevice();
    if (storage == nullptr) {
        return true;
    }
    if (storage->mountState() != IStorageDevice::MountStateMounted) {
        log(LogLevel::Warning, "[camera:{}] [disk:{}] storage device is not mounted cannot start recording",
            camera->serialNumber(), storage->deviceName());
        return false;
    }
    if (storage->isFull()) {
        log(LogLevel::Warning, "[camera:{}] [disk:{}] storage device is full cannot start recording",
            camera->serialNumber(), storage->deviceName());
        return false;
    }
    if (camera->recordingFileExtension() == tessel::EXTENSION_RAW && camera->host()->hostDirectIO()) {
        const uint64_t size = camera->frameSizeBytes();
        if (size % kDirectIoAlignment != 0) {
            log(LogLevel::Warning,
                "[camera:{}] current image size of {} bytes does not meet the {} byte aligned required by "
                "Direct I/O",
                camera->serialNumber(), size, kDirectIoAlignment);
            return false;
        }
        log(LogLevel::Debug,
            "[camera:{}] current image size of {} bytes meets the {} byte aligned required by Direct I/O",
            camera->serialNumber(), size, kDirectIoAlignment);
    }
    return true;
}

void RecordingManager::watchCamera(Camera* camera) {
    connect(camera, &Camera::startedRecording, this, &RecordingManager::cameraStartedRecording);
    connect(camera, &Camera::recordingCompleted, this, &RecordingManager::cameraFinishedRecording);
    // Only storageDevice() is watched, not the recording storage device. A device shared by
    // several cameras is connected once, because the list is searched first.
    IStorageDevice* device = camera->storageDevice();
    if (device != nullptr && std::find(watchedStorageDevices_.begin(), watchedStorageDevices_.end(),
                                       device) == watchedStorageDevices_.end()) {
        watchedStorageDevices_.emplace_back(device);
        connect(device, &IStorageDevice::exceededStorageErrorLimit, this,
                &RecordingManager::storageFullStopRecording);
    }
}

// The frame count given to each request: the set count in multi-frame mode (10 by default), 1 for
// a single frame, and -1 otherwise.
int32_t RecordingManager::framesToRecord() const {
    switch (recordingMode_) {
    case MultiFrameRecording:
        return static_cast<int32_t>(multiFrameCount_);
    case SingleFrameRecording:
        return 1;
    case ContinuousRecording:
        break;
    }
    return -1;
}

// Every camera shares one request head: serial 0, a gate time only when one is given, and a sync
// threshold of -1. All cameras also share the capture's take time. Refused cameras are collected
// during the loop and removed from camerasStarting_ only afterwards, because removing them during
// the loop would break the iteration over that list.
std::vector<tessel::StartRecordingRequestInfo> RecordingManager::buildStartRequests(bool gateTimeGiven,
                                                                                    int64_t gateTimeNs) {
    tessel::StreamingRequestInfo head;
    head.serial = 0;
    head.hasGateTime = gateTimeGiven;
    head.gateTime = static_cast<uint64_t>(gateTimeNs);
    head.frameOffset = 0;
    head.ptpSyncThresholdUs = -1;
    const tessel::RecordingTimestamp takeTime =
        currentCapture_ != nullptr ? currentCapture_->timestamp() : tessel::RecordingTimestamp{};
    std::vector<tessel::StartRecordingRequestInfo> requests;
    std::vector<Camera*> refused;
    for (Camera* camera : camerasStarting_) {
        if (auto request = camera->makeStartRecordingRequest(framesToRecord(), takeTime, head)) {
            requests.push_back(*request);
        } else {
            refused.push_back(camera);
        }
    }
    // A camera whose destination does not fit its request would write somewhere else: it is left out.
    for (Camera* camera : refused) {
        log(LogLevel::Error, "[camera:{}] disconnecting from Recording. ", camera->serialNumber());
        disconnectCamera(camera);
        camerasStarting_.erase(std::remove(camerasStarting_.begin(), camerasStarting_.end(), camera),
                               camerasStarting_.end());
    }
    return requests;
}

void RecordingManager::gotPrimaryCameraTimestamp(tessel::GetCurrentTimestampResponseInfo response) {
    // The connection is used once: it is cut here, so a later timestamp reply cannot start the
    // cameras a second time.
    if (primaryCamera_ != nullptr) {
        disconnect(primaryCamera_.data(), &Camera::gotCurrentTimestamp, this,
                   &RecordingManager::gotPrimaryCameraTimestamp);
    }
    if (response.error != tessel::SUCCESS) {
        log(LogLevel::Error,
            "Failed to get primary camera timestamp ({}). Could not set gate time for cameras.",
            response.serial);
        finishRecording(false);
        return;
    }
    // Without settings the offset is 5 s. The product is formed in 64 bits because offset × 10^9
    // overflows 32 bits from 3 s upward. For example, a timestamp of 1000000000000 ns with an
    // offset of 5 gives a gate of 1005000000000 ns.
    const int32_t offsetSeconds = context_.settings != nullptr ? context_.settings->ptpGateTimeOffset : 5;
    const int64_t gateTime =
        static_cast<int64_t>(response.timestamp) + static_cast<int64_t>(offsetSeconds) * 1000000000;
    const std::vector<tessel::StartRecordingRequestInfo> requests = buildStartRequests(true, gateTime);
    if (camerasStarting_.empty()) {
        finishRecording(false);
        return;
    }
    serverList_->startRecordingOnServers(requests);
    startRequestsSent_ = true;
    emit recordingCountDownStarted(offsetSeconds);
}

// Every reply, failed or not, takes the camera off the starting list. A failed camera is
// disconnected, and the recording ends only once no camera is either starting or recording. A
// camera that starts after the state has left Starting/Started (a stop came in meanwhile) is
// stopped at once. The state becomes Started when the last starting camera has answered. For
// example, with 3 cameras where 1 fails, the third reply sets Started with 2 cameras recording.
void RecordingManager::cameraStartedRecording(Camera* cam,
                                              tessel::StartRecordingResponseInfo recordResponse) {
    camerasStarting_.erase(std::remove(camerasStarting_.begin(), camerasStarting_.end(), cam),
                           camerasStarting_.end());
    if (recordResponse.result.error != tessel::SUCCESS) {
        log(LogLevel::Error, "[camera:{}] failed to start recording {}. {}", cam->serialNumber(),
            tessel::errorName(recordResponse.result.error), tessel::readText(recordResponse.result.message));
        disconnectCamera(cam);
        log(LogLevel::Error, "[camera:{}] disconnecting from Recording. ", cam->serialNumber());
        if (camerasStarting_.empty() && camerasRecording_.empty()) {
            finishRecording(false);
        }
        return;
    }
    camerasRecording_.push_back(cam);
    if (recordingState_ == StartedRecording || recordingState_ == StartingRecording) {
        log(LogLevel::Debug, "[camera:{}] recording stated", cam->serialNumber());
    } else {
        cam->stopRecording();
    }
    if (recordingState_ == StartingRecording && camerasStarting_.empty()) {
        setRecordingState(StartedRecording);
    }
}

} // namespace vela
