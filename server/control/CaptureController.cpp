#include "control/CaptureController.h"

#include "frames/NotImplementedYet.h"

#include <algorithm>
#include <spdlog/spdlog.h>

// --- camera registry ---------------------------------------------------------------------------------------

CZytCamera* CCaptureController::getCamera(tessel::serial_id_t serial) {
    const auto found = std::find_if(cameras_.begin(), cameras_.end(),
                                    [serial](const auto& camera) { return camera->getId() == serial; });
    return found == cameras_.end() ? nullptr : found->get();
}

bool CCaptureController::hasCamera(tessel::serial_id_t serial) { return getCamera(serial) != nullptr; }

bool CCaptureController::removeCameraBySerial(tessel::serial_id_t serial) {
    return std::erase_if(cameras_, [serial](const auto& camera) { return camera->getId() == serial; }) > 0;
}

tessel::Error CCaptureController::removeCamera(tessel::serial_id_t serial) {
    removeCameraBySerial(serial);
    return tessel::SUCCESS;
}

tessel::Error CCaptureController::resetAllCamerasErrors() {
    for (const auto& camera : cameras_) {
        camera->resetErrors();
    }
    return tessel::SUCCESS;
}

tessel::OpenCameraResponseInfo CCaptureController::openCamera(tessel::OpenCameraRequestInfo) { throw NotImplementedYet(); }

// --- system ------------------------------------------------------------------------------------------------

void CCaptureController::getSystemInfo(tessel::ServerHostInfo&) { throw NotImplementedYet(); }

tessel::Result CCaptureController::setCpuPerformanceScaling(bool enable) {
    spdlog::debug("Is CPU performance mode enabled: {}", enable);
    spdlog::info("CPU performance scaling is NOT supported on windows!");
    return tessel::Result(tessel::SUCCESS, "");
}

void CCaptureController::getStatus(tessel::SystemStatus&) { throw NotImplementedYet(); }
void CCaptureController::getSystemDevices(tessel::SystemDeviceInfo&) { throw NotImplementedYet(); }
tessel::Result CCaptureController::getSystemMessages(std::vector<tessel::SystemMessage>&, bool&) {
    throw NotImplementedYet();
}
std::vector<tessel::CameraDiscoveryInfo> CCaptureController::getCameraConfig() { throw NotImplementedYet(); }
tessel::Error CCaptureController::forceUnopenedCameraIp(const tessel::CameraIpInfo&) { throw NotImplementedYet(); }
tessel::Error CCaptureController::forceCameraReboot(tessel::serial_id_t) { throw NotImplementedYet(); }

tessel::CameraCapsResponseInfo CCaptureController::getCameraCaps(tessel::serial_id_t serial) {
    tessel::CameraCapsResponseInfo caps;
    caps.serial = serial;
    if (auto* camera = getCamera(serial)) {
        caps.error = tessel::SUCCESS;
        caps.supportsLineReorder = camera->hasLineReorder();
    } else {
        caps.error = tessel::OUT_OF_RANGE;
    }
    return caps;
}

// --- storage -----------------------------------------------------------------------------------------------

tessel::Error CCaptureController::mountStorageDevice(const tessel::StorageDeviceMount&) { throw NotImplementedYet(); }
tessel::Error CCaptureController::unmountStorageDevice(const tessel::StorageDeviceMount&) { throw NotImplementedYet(); }
tessel::Result CCaptureController::startFormatStorageDevice(const tessel::StorageDeviceMount&) {
    throw NotImplementedYet();
}
tessel::StorageDeviceFormatProgress CCaptureController::getFormatStorageDeviceProgress(
    const tessel::StorageDeviceMount&) {
    throw NotImplementedYet();
}
tessel::CreateRamDiskResponse CCaptureController::createRamDisk(const tessel::CreateRamDiskRequest&) {
    throw NotImplementedYet();
}
std::vector<tessel::DeletePathResponseInfo> CCaptureController::deleteDirectories(
    std::span<const tessel::DeletePathRequestInfo>) {
    throw NotImplementedYet();
}

// --- export, plug-ins, firmware, network -------------------------------------------------------------------

std::vector<tessel::ExportError> CCaptureController::exportImages(const tessel::ExportJob&) { throw NotImplementedYet(); }
tessel::Error CCaptureController::cancelExport() { throw NotImplementedYet(); }
void CCaptureController::getExportProgress(ExportProgressResponseInfo&) { throw NotImplementedYet(); }
tessel::Result CCaptureController::getPlugins(std::vector<tessel::PluginInfo>&) { throw NotImplementedYet(); }
tessel::Result CCaptureController::uploadPlugin(const std::string&) { throw NotImplementedYet(); }
tessel::FirmwareUpdateResponseInfo CCaptureController::startFirmwareUpdate(const FirmwareUpdateRequestInfo&) {
    throw NotImplementedYet();
}
void CCaptureController::setNicConfig(const tessel::SetNicConfigRequestList&, tessel::SetNicConfigResponseList&) {
    throw NotImplementedYet();
}

// --- camera lists ------------------------------------------------------------------------------------------

std::vector<tessel::OpenCameraResponseInfo> CCaptureController::openCameraList(
    std::span<const tessel::OpenCameraRequestInfo>) {
    throw NotImplementedYet();
}
std::vector<tessel::SetParametersResponseInfo> CCaptureController::setParametersBroadcast(
    const BroadcastParametersRequestInfo&) {
    throw NotImplementedYet();
}
std::vector<tessel::StreamingResponseInfo> CCaptureController::startStreamingList(
    std::span<const tessel::StreamingRequestInfo>) {
    throw NotImplementedYet();
}
std::vector<tessel::StopStreamingResponseInfo> CCaptureController::stopStreamingList(
    std::span<const tessel::serial_id_t>) {
    throw NotImplementedYet();
}
std::vector<tessel::ResponseInfo> CCaptureController::setLut(std::span<const tessel::serial_id_t>,
                                                             std::span<const uint32_t>) {
    throw NotImplementedYet();
}

// --- recording, playback, pipeline -------------------------------------------------------------------------

tessel::StartRecordingResponseInfo CCaptureController::startRecord(const tessel::StartRecordingRequestInfo&) {
    throw NotImplementedYet();
}
std::vector<tessel::StartRecordingResponseInfo> CCaptureController::startRecordList(
    std::span<const tessel::StartRecordingRequestInfo>) {
    throw NotImplementedYet();
}
std::vector<tessel::StopRecordingResponseInfo> CCaptureController::stopRecordList(std::span<const tessel::serial_id_t>) {
    throw NotImplementedYet();
}
std::vector<tessel::GetRecordLimitInfoResponseInfo> CCaptureController::getRecordLimitInfoList(
    std::span<const tessel::serial_id_t>) {
    throw NotImplementedYet();
}
std::vector<tessel::SetRecordLimitResponseInfo> CCaptureController::setRecordLimitList(
    std::span<const tessel::SetRecordLimitRequestInfo>) {
    throw NotImplementedYet();
}
tessel::Error CCaptureController::getRecordFrames(const GetRecordedFrameRequestInfo&, CRequestReplyServer&) {
    throw NotImplementedYet();
}
int32_t CCaptureController::startPlayback(const StartPlaybackRequestInfo&, const std::string&) {
    throw NotImplementedYet();
}
tessel::Error CCaptureController::stopPlayback() { throw NotImplementedYet(); }
int32_t CCaptureController::changePlayback(const ChangePlaybackRequestInfo&) { throw NotImplementedYet(); }
tessel::StartPipelineResponseInfo CCaptureController::startPipeline(const tessel::StartPipelineRequestInfo&) {
    throw NotImplementedYet();
}
