#include "camera/ZytCamera.h"

#include "frames/NotImplementedYet.h"

// Cameras cannot be opened by this build yet, so no camera object is ever registered; these answer only if
// that changes before the camera object is complete.
int32_t CZytCamera::close() { throw NotImplementedYet(); }
void CZytCamera::resetErrors() { throw NotImplementedYet(); }
tessel::THUMBNAIL_CAMERA_STATUS CZytCamera::getStatus() { throw NotImplementedYet(); }
bool CZytCamera::hasLineReorder() const { throw NotImplementedYet(); }
int32_t CZytCamera::getParameterList(std::span<tessel::CAMERA_PARAMETER>, int32_t&) { throw NotImplementedYet(); }
std::vector<GetParameterResponseInfo> CZytCamera::getParameters(std::span<const char[32]>) { throw NotImplementedYet(); }
tessel::SetParametersResponseInfo CZytCamera::setParameters(std::span<const tessel::CAMERA_PARAMETER>) {
    throw NotImplementedYet();
}
tessel::StreamingResponseInfo CZytCamera::startStreaming(const tessel::StreamingRequestInfo&) { throw NotImplementedYet(); }
tessel::StopStreamingResponseInfo CZytCamera::stopStreaming() { throw NotImplementedYet(); }
int32_t CZytCamera::startImagePreview(const std::string&, uint16_t, int32_t, int32_t) { throw NotImplementedYet(); }
int32_t CZytCamera::stopImagePreview() { throw NotImplementedYet(); }
tessel::FirmwareUpdateStatus CZytCamera::getUpdateStatus() { throw NotImplementedYet(); }
int32_t CZytCamera::setPersistentIp(const char (&)[16], const char (&)[16]) { throw NotImplementedYet(); }
tessel::GetCurrentTimestampResponseInfo CZytCamera::getCurrentTimestamp() { throw NotImplementedYet(); }
tessel::StopRecordingResponseInfo CZytCamera::stopRecording() { throw NotImplementedYet(); }
tessel::RecordingProgressUpdate CZytCamera::getCurrentRecordInfo() { throw NotImplementedYet(); }
