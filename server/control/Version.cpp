#include "control/Version.h"

namespace server {

// The camera SDK stand-in is not linked yet; its own version text replaces this once it is.
const char* cameraSdkRuntimeVersion() { return "unavailable"; }

} // namespace server
