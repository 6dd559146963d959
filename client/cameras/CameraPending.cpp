// The camera's actions and reply handlers whose behaviour comes with recording and firmware updates. Until
// each is built, a call is only noted in the log (debug level) and changes nothing.

#include "cameras/Camera.h"

namespace vela {

// The recording directories of the storage device come with the storage model.
QString Camera::homeDir() const {
    return {};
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

// Firmware.
void Camera::markUpdating() {
    notHandledYet("markUpdating");
}
void Camera::setXmlFile(const QString& file) {
    xmlFile_ = file;
}

// Replies.
void Camera::pollForUpdateCompletionReplyRecv(bool, tessel::FirmwareUpdateStatus) {
    notHandledYet("pollForUpdateCompletionReplyRecv");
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
void Camera::firmwareUpdateStartReplyRecv(tessel::FirmwareFileInfo, tessel::ResponseInfo) {
    notHandledYet("firmwareUpdateStartReplyRecv");
}

} // namespace vela
