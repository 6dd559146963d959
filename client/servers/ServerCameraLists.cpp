// Commands on lists of cameras (streaming, recording, record limits, firmware and XML, restarts, the
// pipeline start) and the list replies, whose elements each go to their own camera's reply slot: the same
// slot that answers the camera's single request.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "devices/RtmpEndpoint.h"
#include "servers/ServerStatus.h"

#include "tessel/Protocol.h"

#include <QStringList>

#include <cstring>
#include <memory>

namespace vela {

namespace {

// Period of the firmware recheck: while the run state is SystemUpdating and any camera still
// updates, fimwareUpdateStatusCheck schedules itself again after this many milliseconds.
constexpr int kFirmwareRecheckMs = 1000;

// Hands each element to the camera of the server with its serial; elements of unknown cameras are skipped.
template <typename Response, typename Deliver>
void routeToCameras(const Server& server, const std::vector<Response>& responses, Deliver deliver) {
    // Responses are handled in the order received; two elements with the same serial both reach
    // that camera, the later one last.
    for (const Response& response : responses) {
        if (Camera* camera = server.findCamera(response.serial); camera != nullptr) {
            deliver(camera, response);
        }
    }
}

} // namespace

// Any setting but NoStream is handed to each camera to apply itself. NoStream instead sends a
// single stop-streaming list request for those cameras that are on this server and streaming. Only
// then is NoStream stored on every camera given, including any that are on another server or not
// streaming. The int is cast without a range check here; userApplyStreamSettingToCameras is the
// caller that checks it.
void Server::applyStreamSettingToCameras(const std::vector<Camera*>& cameras, int setting) {
    if (setting != Camera::NoStream) {
        for (Camera* camera : cameras) {
            camera->applyStreamSetting(static_cast<Camera::StreamSetting>(setting));
        }
        return;
    }
    stopLiveStreams(cameras);
    for (Camera* camera : cameras) {
        camera->setStreamSetting(Camera::NoStream);
    }
}

void Server::userApplyStreamSettingToCameras(int setting) {
    // Accepts only values from StreamWithThumbnail to NoStream inclusive; anything outside that
    // range is logged and nothing is sent.
    if (setting < Camera::StreamWithThumbnail || setting > Camera::NoStream) {
        log(LogLevel::Warning, "Unknown stream setting {}", setting);
        return;
    }
    applyStreamSettingToCameras(cameraList(), setting);
}

// Every camera in cameras_ receives the same device pointer; the pointer is passed on unchecked,
// so a null device reaches each camera as it is.
void Server::userAssignStorageDeviceToAllCameras(vela::IStorageDevice* device) {
    for (Camera* camera : cameras_) {
        camera->userAssignStorageDevice(device);
    }
}

// Same pattern as the storage device: one task pointer for every camera in cameras_.
void Server::userAssignCudaProcessingTaskToAllCameras(vela::CudaProcessingTask* task) {
    for (Camera* camera : cameras_) {
        camera->userAssignCudaProcessingTask(task);
    }
}

// Keeps only the requests whose streaming serial belongs to this server, in their given order; the
// list request goes out even when none is left, so an empty list can be sent.
void Server::startRecording(const std::vector<tessel::StartRecordingRequestInfo>& requests) {
    std::vector<tessel::StartRecordingRequestInfo> own;
    for (const tessel::StartRecordingRequestInfo& request : requests) {
        if (hasCamera(request.streaming.serial)) {
            own.push_back(request);
        }
    }
    emit startRecordCameraListRequestSend(own);
}

// Only cameras of this server whose status says recording is active are asked. Each is marked as
// stopping before the request leaves, so its state changes before the reply arrives. An empty list
// is still emitted when none qualifies.
void Server::stopRecording(const std::vector<Camera*>& cameras) {
    std::vector<tessel::serial_id_t> serials;
    for (Camera* camera : camerasOnServer(cameras)) {
        if (camera->status()->isRecordingActive()) {
            camera->markStoppingRecording();
            serials.push_back(camera->serialId());
        }
    }
    emit stopRecordCameraListRequestSend(serials);
}

// Same filter as stopRecording but on isStreaming, and nothing is marked on the cameras; the list
// request is emitted even when empty.
void Server::stopLiveStreams(const std::vector<Camera*>& cameras) {
    std::vector<tessel::serial_id_t> serials;
    for (Camera* camera : camerasOnServer(cameras)) {
        if (camera->status()->isStreaming()) {
            serials.push_back(camera->serialId());
        }
    }
    emit stopStreamingCameraListRequestSend(serials);
}

// Unlike the stop requests, every camera given is included, with no check of its server or state.
void Server::requestRecordLimitInfo(const std::vector<Camera*>& cameras) {
    std::vector<tessel::serial_id_t> serials;
    for (const Camera* camera : cameras) {
        serials.push_back(camera->serialId());
    }
    emit getRecordLimitInfoRequestSend(serials);
}

// Keeps open cameras in their given order and logs each closed one by serial number; both the
// firmware update and the XML load use it to decide who gets the request.
std::vector<Camera*> Server::openCamerasForUpdate(const std::vector<Camera*>& cameras) {
    std::vector<Camera*> open;
    for (Camera* camera : cameras) {
        if (camera->status()->isOpen()) {
            open.push_back(camera);
        } else {
            log(LogLevel::Error, "[camera:{}] Not open, cannot be updated", camera->serialNumber());
        }
    }
    return open;
}

// With no open camera nothing changes, not even the run state. Otherwise the server enters
// SystemUpdating before the cameras are marked and the request is sent. firmwareUpdateReplyRecv
// then starts the recheck that returns the server to SystemUp once no camera is updating.
void Server::updateCameraFirmware(const std::vector<Camera*>& cameras, tessel::FirmwareUpdateType type,
                                  const QUrl& file) {
    const std::vector<Camera*> open = openCamerasForUpdate(cameras);
    if (open.empty()) {
        return;
    }
    status_->setServerRunState(ServerStatus::SystemUpdating);
    std::vector<tessel::serial_id_t> serials;
    for (Camera* camera : open) {
        camera->markUpdating();
        serials.push_back(camera->serialId());
    }
    emit firmwareUpdateRequestSend(serials, type, file);
}

// Same open-camera filter as the firmware update, but the run state is left alone and the cameras
// are not marked; the reply is handled by loadXmlReplyRecv.
void Server::loadXmlToCameras(const std::vector<Camera*>& cameras, const QUrl& file) {
    const std::vector<Camera*> open = openCamerasForUpdate(cameras);
    if (open.empty()) {
        return;
    }
    std::vector<tessel::serial_id_t> serials;
    for (const Camera* camera : open) {
        serials.push_back(camera->serialId());
    }
    emit loadXmlRequestSend(serials, file);
}

// Carries no camera list; the answer arrives in resetAllCamerasErrorsRequestRecv, which only logs
// it.
void Server::resetAllCamerasErrors() {
    emit resetAllCamerasErrorsRequestSend();
}

// Each given camera restarts itself, with no check that it belongs to this server.
void Server::restartCameras(const std::vector<Camera*>& cameras) {
    for (Camera* camera : cameras) {
        camera->restart();
    }
}

bool Server::startPipeline(const QByteArray& pipelineJson) {
    // A description of exactly kMaxPipelineJsonBytes is accepted; one byte more is logged and
    // false is returned with nothing sent.
    if (static_cast<std::size_t>(pipelineJson.size()) > tessel::kMaxPipelineJsonBytes) {
        log(LogLevel::Error, "Pipeline description of {} bytes is larger than the {} bytes a request carries",
            pipelineJson.size(), tessel::kMaxPipelineJsonBytes);
        return false;
    }
    // 400 kB: too large for the stack.
    auto request = std::make_unique<tessel::StartPipelineRequestInfo>();
    // The byte count travels in size and exactly that many bytes are copied into json, with no
    // terminator added; for example a 1000-byte description sets size to 1000 and fills json[0] to
    // json[999].
    request->size = static_cast<uint32_t>(pipelineJson.size());
    std::memcpy(request->json, pipelineJson.constData(), static_cast<std::size_t>(pipelineJson.size()));
    emit startPipelineRequestSend(*request);
    return true;
}

// Returns the endpoint pointers gathered into a new vector; the endpoints themselves are not
// copied.
std::vector<RtmpEndpoint*> Server::rtmpEndpointList() const {
    return {rtmpEndpoints_.begin(), rtmpEndpoints_.end()};
}

void Server::startStreamingCameraListReplyRecv(std::vector<tessel::StreamingResponseInfo> responses) {
    routeToCameras(*this, responses, [](Camera* camera, const tessel::StreamingResponseInfo& response) {
        camera->startStreamingReplyRecv(response);
    });
}

void Server::stopStreamingCameraListReplyRecv(std::vector<tessel::StopStreamingResponseInfo> responses) {
    routeToCameras(*this, responses, [](Camera* camera, const tessel::StopStreamingResponseInfo& response) {
        // The stop reply is reduced to a single flag: true only when its error is tessel::SUCCESS.
        camera->stopStreamingReplyRecv(response.error == tessel::SUCCESS);
    });
}

void Server::startRecordCameraListReplyRecv(std::vector<tessel::StartRecordingResponseInfo> responses) {
    routeToCameras(*this, responses, [](Camera* camera, const tessel::StartRecordingResponseInfo& response) {
        camera->startRecordingReplyRecv(response);
    });
}

void Server::stopRecordCameraListReplyRecv(std::vector<tessel::StopRecordingResponseInfo> responses) {
    routeToCameras(*this, responses, [](Camera* camera, const tessel::StopRecordingResponseInfo& response) {
        camera->stopRecordingReplyRecv(response);
    });
}

void Server::getRecordLimitInfoCameraListReplyRecv(
    std::vector<tessel::GetRecordLimitInfoResponseInfo> responses) {
    // Failed elements are logged by serial and error name, but the whole list, failures included,
    // is still emitted to recordLimitInfoReceived.
    for (const tessel::GetRecordLimitInfoResponseInfo& response : responses) {
        if (response.result.error != tessel::SUCCESS) {
            log(LogLevel::Error, "Failed to get record limit info for {}. Error code: {}", response.serial,
                tessel::errorName(response.result.error));
        }
    }
    emit recordLimitInfoReceived(responses);
}

void Server::setRecordLimitCameraListReplyRecv(std::vector<tessel::SetRecordLimitResponseInfo> responses) {
    // Only failures are logged; nothing is handed to the cameras or emitted.
    for (const tessel::SetRecordLimitResponseInfo& response : responses) {
        if (response.error != tessel::SUCCESS) {
            log(LogLevel::Error, "Failed to set record limit for {}. Error code: {}", response.serial,
                tessel::errorName(response.error));
        }
    }
}

void Server::removeCameraReplyRecv(bool success, tessel::serial_id_t serialId) {
    if (success) {
        log(LogLevel::Debug, "Camera {} removed", serialId);
    } else {
        log(LogLevel::Error, "Error removing camera {}", serialId);
    }
}

void Server::resetAllCamerasErrorsRequestRecv(bool success) {
    if (success) {
        log(LogLevel::Debug, "All cameras errors from all servers have been reset");
    } else {
        log(LogLevel::Error, "Error resetting all cameras errors for all servers");
    }
}

void Server::firmwareUpdateReplyRecv(tessel::FirmwareUpdateResponseInfo updateResponse) {
    // Every result entry for a camera of this server receives the same fileInfo from the response;
    // entries with unknown serials are skipped. The status check runs afterwards even when no
    // entry matched.
    for (const tessel::ResponseInfo& entry : updateResponse.results) {
        if (Camera* camera = findCamera(entry.serial); camera != nullptr) {
            camera->firmwareUpdateStartReplyRecv(updateResponse.fileInfo, entry);
        }
    }
    fimwareUpdateStatusCheck();
}

void Server::fimwareUpdateStatusCheck() {
    // Any run state other than SystemUpdating ends the loop, so a disconnection during an update
    // stops the rechecks. While some camera is still updating, the check reruns after
    // kFirmwareRecheckMs. The singleShot has this as its context, so it is dropped if the server
    // object is destroyed.
    if (status_->serverRunState() != ServerStatus::SystemUpdating) {
        return;
    }
    if (hasUpdatingCameras()) {
        QTimer::singleShot(kFirmwareRecheckMs, this, &Server::fimwareUpdateStatusCheck);
        return;
    }
    // Back up, the status object announces it and that starts the poll.
    status_->setServerRunState(ServerStatus::SystemUp);
}

void Server::loadXmlReplyRecv(bool success, std::vector<tessel::serial_id_t> serialIds,
                              std::string remoteXmlPath) {
    // On failure no camera is touched and the serials are logged joined by commas, for example "3,
    // 7". On success each found camera records the remote path first and is closed after it; an
    // unknown serial is logged and the rest still proceed.
    if (!success) {
        QStringList ids;
        for (const tessel::serial_id_t id : serialIds) {
            ids << QString::number(id);
        }
        log(LogLevel::Error, "Error preparing to load xml file {} to camera(s): {}", remoteXmlPath,
            ids.join(QStringLiteral(", ")));
        return;
    }
    for (const tessel::serial_id_t id : serialIds) {
        Camera* camera = findCamera(id);
        if (camera == nullptr) {
            log(LogLevel::Error, "Error camera {} not found on system", id);
            continue;
        }
        camera->setXmlFile(QString::fromStdString(remoteXmlPath));
        camera->close();
    }
}

void Server::fileTransferReplyRecv(bool success, std::string localFilePath, std::string remoteFilePath) {
    if (success) {
        log(LogLevel::Info, "Local file {} sent to remote location {}", localFilePath, remoteFilePath);
    } else {
        log(LogLevel::Error, "Problem sending file {}", localFilePath);
    }
}

void Server::uploadPluginReply(tessel::Result result) {
    if (result.error != tessel::SUCCESS) {
        log(LogLevel::Error, "{}. Error code: {}", tessel::readText(result.message),
            tessel::errorName(result.error));
    } else {
        log(LogLevel::Info, "Plugin uploaded successfully.");
    }
    // The plugin list is requested again whether or not the upload succeeded.
    emit getPluginsRequestSend();
}

void Server::startPipelineReplyRecv(tessel::StartPipelineResponseInfo result) {
    if (result.error != tessel::SUCCESS) {
        log(LogLevel::Error, "Failed to start pipeline: {}. Error code: {}", tessel::readText(result.message),
            tessel::errorName(result.error));
    } else {
        log(LogLevel::Debug, "Successfully started pipeline!");
    }
}

void Server::reopenRequiredForCamerasConnectedToGpu(int deviceId) {
    for (Camera* camera : cameras_) {
        // Only flags cameras whose CUDA device index equals deviceId; nothing is closed or
        // reopened here.
        if (camera->cudaDeviceIndex() == deviceId) {
            camera->setReopenRequired(true);
        }
    }
}

} // namespace vela
