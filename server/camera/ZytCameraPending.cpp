// Camera operations whose requests this build does not serve yet: they answer NOT_SUPPORTED through the
// dispatcher ("not implemented yet").

#include "camera/ZytCamera.h"
#include "frames/NotImplementedYet.h"

int32_t CZytCamera::getParameterList(std::span<tessel::CAMERA_PARAMETER>, int32_t&) { throw NotImplementedYet(); }
std::vector<GetParameterResponseInfo> CZytCamera::getParameters(std::span<const char[32]>) { throw NotImplementedYet(); }
tessel::SetParametersResponseInfo CZytCamera::setParameters(std::span<const tessel::CAMERA_PARAMETER>) {
    throw NotImplementedYet();
}
int32_t CZytCamera::startImagePreview(const std::string&, uint16_t, int32_t, int32_t) { throw NotImplementedYet(); }
int32_t CZytCamera::stopImagePreview() { throw NotImplementedYet(); }
tessel::GetCurrentTimestampResponseInfo CZytCamera::getCurrentTimestamp() { throw NotImplementedYet(); }
tessel::StopRecordingResponseInfo CZytCamera::stopRecording() { throw NotImplementedYet(); }
