// The camera's side of a firmware or XML update: entering the updating state, the answer to the start of the
// update and the polling of its progress until it ends; and the XML file that the next open sends.

#include "cameras/Camera.h"
#include "cameras/CameraHost.h"
#include "files/ClientGeneralUtility.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QTimer>

namespace vela {

namespace {

constexpr int kUpdatePollMs = 1000;

} // namespace

void Camera::markUpdating() {
    status_->setState(CameraStatus::CameraUpdating);
}

void Camera::setXmlFile(const QString& file) {
    xmlFile_ = file;
}

void Camera::firmwareUpdateStartReplyRecv(tessel::FirmwareFileInfo fileInfo, tessel::ResponseInfo response) {
    const std::string typeName = GeneralUtility::FirmwareUpdateTypeName(fileInfo.type);
    const std::string path = tessel::readText(fileInfo.path);
    if (response.error != tessel::SUCCESS) {
        sendToLog(LogLevel::Error, "Problem starting {} update from file {}", typeName, path);
        status_->setState(CameraStatus::CameraOpened);
        return;
    }
    sendToLog(LogLevel::Info, "Starting {} update from file {}", typeName, path);
    emit pollForUpdateCompletionRequestSend();
}

bool Camera::followsUpdate() const {
    return status_->isUpdating() && host_->hostConnected();
}

void Camera::pollUpdateLater() {
    // Bound to the camera. A camera that was closed meanwhile (its server lost, for one) or whose server
    // is gone has nothing left to ask about, and would otherwise ask every second for ever.
    QTimer::singleShot(kUpdatePollMs, this, [this] {
        if (followsUpdate()) {
            emit pollForUpdateCompletionRequestSend();
        }
    });
}

void Camera::pollForUpdateCompletionReplyRecv(bool success, tessel::FirmwareUpdateStatus updateStatus) {
    if (!followsUpdate()) {
        sendToLog(LogLevel::Debug, "Update status no longer followed");
        return;
    }
    if (!success) {
        sendToLog(LogLevel::Error, "Problem getting update status, trying again.");
        pollUpdateLater();
        return;
    }
    status_->setFirmwareUpdateStatus(updateStatus);
    const std::string message = tessel::readText(updateStatus.message);
    const std::string errorName = tessel::errorName(updateStatus.error);
    if (updateStatus.inProgress == 1) {
        sendToLog(LogLevel::Debug, "Update active, {}% complete, message {}, status {}",
                  updateStatus.progress, message, errorName);
        pollUpdateLater();
        return;
    }
    if (updateStatus.error != tessel::SUCCESS) {
        sendToLog(LogLevel::Error, "Error performing update. {}% complete, message {}, status {}",
                  updateStatus.progress, message, errorName);
    } else {
        sendToLog(LogLevel::Info, "Update completed successfully. {}% complete, message {}, status {}",
                  updateStatus.progress, message, errorName);
    }
    status_->setState(CameraStatus::CameraClosed);
    status_->setFirmwareUpdateStatus(std::nullopt);
}

} // namespace vela
