// The camera's actions and reply handlers whose behaviour comes with opening and streaming, recording,
// parameter requests and settings files, and firmware updates. Until each is built, a call is only noted in
// the log (debug level) and changes nothing.

#include "cameras/Camera.h"

namespace vela {

// The recording directories of the storage device come with the storage model.
QString Camera::homeDir() const {
    return {};
}

// Opening, streaming, thumbnails.
void Camera::open(StreamSetting) {
    notHandledYet("open");
}
void Camera::startStreaming() {
    notHandledYet("startStreaming");
}
void Camera::startThumbnail() {
    notHandledYet("startThumbnail");
}
void Camera::applyStreamSetting(StreamSetting) {
    notHandledYet("applyStreamSetting");
}
void Camera::attachThumbnailPainter(CThumbnailPainterLive*) {
    notHandledYet("attachThumbnailPainter");
}
void Camera::detachThumbnailPainter() {
    notHandledYet("detachThumbnailPainter");
}
void Camera::setShowAutoAlgorithmRegion(bool) {
    notHandledYet("setShowAutoAlgorithmRegion");
}
void Camera::refreshThumbnail() {}
void Camera::requestCurrentTimestamp() {
    notHandledYet("requestCurrentTimestamp");
}
void Camera::resetThumbnail() {
    notHandledYet("resetThumbnail");
}
void Camera::userForceReboot() {
    notHandledYet("userForceReboot");
}
void Camera::userApplyStreamSetting(vela::Camera::StreamSetting) {
    notHandledYet("userApplyStreamSetting");
}

// Recording.
int Camera::cudaDeviceIndex() const {
    return -1;
}
tessel::RecordingFileExtension Camera::recordingFileExtension() const {
    return tessel::EXTENSION_NONE;
}
uint64_t Camera::frameSizeBytes() const {
    return 0;
}
std::optional<tessel::StartRecordingRequestInfo>
Camera::makeStartRecordingRequest(int32_t, const tessel::RecordingTimestamp&,
                                  const tessel::StreamingRequestInfo&) {
    notHandledYet("makeStartRecordingRequest");
    return std::nullopt;
}
void Camera::stopRecording() {
    notHandledYet("stopRecording");
}
void Camera::markStoppingRecording() {
    notHandledYet("markStoppingRecording");
}
void Camera::userAssignStorageDevice(vela::IStorageDevice*) {
    notHandledYet("userAssignStorageDevice");
}
void Camera::userUnAssignStorageDevice() {
    notHandledYet("userUnAssignStorageDevice");
}
void Camera::userAssignCudaProcessingTask(vela::CudaProcessingTask*) {
    notHandledYet("userAssignCudaProcessingTask");
}
void Camera::userAddCudaProcessingTask(vela::CudaProcessingTask*) {
    notHandledYet("userAddCudaProcessingTask");
}
void Camera::userRemoveCudaProcessingTask(vela::CudaProcessingTask*) {
    notHandledYet("userRemoveCudaProcessingTask");
}
void Camera::userUnAssignCudaProcessingTasks() {
    notHandledYet("userUnAssignCudaProcessingTasks");
}

// Parameters and settings files.
void Camera::setLutApplying(bool applying) {
    status_->setLutApplying(applying);
}
void Camera::userSetParameter(vela::CQmlCameraParameter*) {
    notHandledYet("userSetParameter");
}
void Camera::userBroadcastParameter(vela::CQmlCameraParameter*, vela::CQmlCameraParameter::BROADCAST_TYPE) {
    notHandledYet("userBroadcastParameter");
}
void Camera::userGetFullParameterList() {
    emit fullParameterListRequestSend(CQmlCameraParameter::NO_BROADCAST);
}
void Camera::userGetParamListForBroadcast(vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType) {
    emit fullParameterListRequestSend(broadcastType);
}
bool Camera::userResetToInitializationSettings() {
    notHandledYet("userResetToInitializationSettings");
    return false;
}
void Camera::userSetLoadSettingOnStart(bool) {
    notHandledYet("userSetLoadSettingOnStart");
}
void Camera::userClearSavedSettingsFile() {
    notHandledYet("userClearSavedSettingsFile");
}
void Camera::userSaveSettingsToInitializationFile() {
    notHandledYet("userSaveSettingsToInitializationFile");
}
void Camera::userImportSettingsFromFile(QUrl) {
    notHandledYet("userImportSettingsFromFile");
}
void Camera::userExportSettingsToFile(QUrl) {
    notHandledYet("userExportSettingsToFile");
}
void Camera::userSetSavedAddress(QString, QString) {
    notHandledYet("userSetSavedAddress");
}
void Camera::userClearSavedAddress() {
    notHandledYet("userClearSavedAddress");
}
void Camera::userSetLineReorder(bool) {
    notHandledYet("userSetLineReorder");
}
bool Camera::userIsSettingParameter(QString name) {
    return settingParameterNames_.contains(name);
}
void Camera::applyAutoAlgorithmROI(vela::RegionOfInterestData<int>, bool) {
    notHandledYet("applyAutoAlgorithmROI");
}

// Firmware.
void Camera::markUpdating() {
    notHandledYet("markUpdating");
}
void Camera::setXmlFile(const QString& file) {
    xmlFile_ = file;
}

// Replies.
void Camera::openReplyRecv(tessel::Result) {
    notHandledYet("openReplyRecv");
}
void Camera::closeReplyRecv(bool) {
    notHandledYet("closeReplyRecv");
}
void Camera::unOpenedForceIpReplyRecv(bool) {
    notHandledYet("unOpenedForceIpReplyRecv");
}
void Camera::forceRebootReplyRecv(bool) {
    notHandledYet("forceRebootReplyRecv");
}
void Camera::pollForUpdateCompletionReplyRecv(bool, tessel::FirmwareUpdateStatus) {
    notHandledYet("pollForUpdateCompletionReplyRecv");
}
void Camera::startStreamingReplyRecv(tessel::StreamingResponseInfo) {
    notHandledYet("startStreamingReplyRecv");
}
void Camera::stopStreamingReplyRecv(bool) {
    notHandledYet("stopStreamingReplyRecv");
}
void Camera::startThumbnailReplyRecv(bool) {
    notHandledYet("startThumbnailReplyRecv");
}
void Camera::stopThumbnailReplyRecv(bool) {
    notHandledYet("stopThumbnailReplyRecv");
}
void Camera::setParameterReplyRecv(bool, tessel::CAMERA_PARAMETER, std::vector<std::string>) {
    notHandledYet("setParameterReplyRecv");
}
void Camera::setParameterListReplyRecv(bool, QList<tessel::CAMERA_PARAMETER>, std::vector<std::string>) {
    notHandledYet("setParameterListReplyRecv");
}
void Camera::getParameterReplyRecv(bool, tessel::CAMERA_PARAMETER) {
    notHandledYet("getParameterReplyRecv");
}
void Camera::getParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER>) {
    notHandledYet("getParameterListReplyRecv");
}
void Camera::fullParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER>,
                                        vela::CQmlCameraParameter::BROADCAST_TYPE) {
    notHandledYet("fullParameterListReplyRecv");
}
void Camera::startRecordingReplyRecv(tessel::StartRecordingResponseInfo) {
    notHandledYet("startRecordingReplyRecv");
}
void Camera::stopRecordingReplyRecv(tessel::StopRecordingResponseInfo) {
    notHandledYet("stopRecordingReplyRecv");
}
void Camera::getRecordingProgressUpdateReplyRecv(bool, tessel::RecordingProgressUpdate) {
    notHandledYet("getRecordingProgressUpdateReplyRecv");
}
void Camera::getCapsReplyRecv(tessel::CameraCapsResponseInfo) {
    notHandledYet("getCapsReplyRecv");
}
void Camera::getCurrentTimestampReplyRecv(tessel::GetCurrentTimestampResponseInfo) {
    notHandledYet("getCurrentTimestampReplyRecv");
}
void Camera::applyLutReplyRecv(bool) {
    notHandledYet("applyLutReplyRecv");
}
void Camera::firmwareUpdateStartReplyRecv(tessel::FirmwareFileInfo, tessel::ResponseInfo) {
    notHandledYet("firmwareUpdateStartReplyRecv");
}
void Camera::setLineReorderReplyRecv(tessel::Error) {
    notHandledYet("setLineReorderReplyRecv");
}

} // namespace vela
