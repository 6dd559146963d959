// Camera operations whose requests this build does not serve yet: they answer NOT_SUPPORTED through the
// dispatcher ("not implemented yet").

#include "camera/ZytCamera.h"
#include "frames/NotImplementedYet.h"

int32_t CZytCamera::startImagePreview(const std::string&, uint16_t, int32_t, int32_t) { throw NotImplementedYet(); }
int32_t CZytCamera::stopImagePreview() { throw NotImplementedYet(); }
