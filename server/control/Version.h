#pragma once

namespace server {

inline constexpr const char* kProgramVersion = "0.1.32";
// Version of the camera SDK the server was built against.
inline constexpr const char* kCameraSdkCompileVersion = "2.55.01";

} // namespace server

namespace server {
// Version text the camera SDK reports for itself at run time.
const char* cameraSdkRuntimeVersion();
} // namespace server
