/*
 * Asks the camera SDK for its own version text at run time.
 */
#include "control/Version.h"

#include <Quorvane/QuorvaneCamera.h>

namespace server {

const char* cameraSdkRuntimeVersion() {
    return Quorvane::CQuorvaneCamera::SDKVersion();
}

} // namespace server
