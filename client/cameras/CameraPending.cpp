// The camera's actions and reply handlers whose behaviour comes with firmware updates. Until
// each is built, a call is only noted in the log (debug level) and changes nothing.

#include "cameras/Camera.h"

namespace vela {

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
void Camera::firmwareUpdateStartReplyRecv(tessel::FirmwareFileInfo, tessel::ResponseInfo) {
    notHandledYet("firmwareUpdateStartReplyRecv");
}

} // namespace vela
