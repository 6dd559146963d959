// Camera operations whose requests this build does not serve yet: they answer NOT_SUPPORTED through the
// dispatcher ("not implemented yet").

#include "camera/ZytCamera.h"
#include "frames/NotImplementedYet.h"

tessel::StopRecordingResponseInfo CZytCamera::stopRecording() { throw NotImplementedYet(); }
