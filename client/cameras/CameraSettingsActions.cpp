// The operator's settings-file actions on a camera (its own file under the data folder, and export and import
// of any file) and its saved-address actions.

#include "cameras/Camera.h"

#include "cameras/CameraParameters.h"
#include "cameras/CameraSettingsFile.h"
#include "devices/Ipv4Subnets.h"

#include <QHostAddress>

#include <filesystem>
#include <system_error>

namespace vela {

namespace {

// The path's native string as a QString, for log lines.
QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

// The error_code overload does not throw, and a failed check counts as no file.
// settingsFileExistsChanged is emitted only when the answer changes.
bool Camera::checkSettingsFileExists() {
    std::error_code error;
    const bool exists = std::filesystem::exists(cameraSettingsFilePath(serialNumber()), error);
    if (exists != settingsFileExists_) {
        settingsFileExists_ = exists;
        emit settingsFileExistsChanged();
    }
    return settingsFileExists_;
}

bool Camera::loadSettingsFromFile() {
    const std::filesystem::path path = cameraSettingsFilePath(serialNumber());
    std::error_code error;
    // Checked first so that a missing file gets its own warning instead of the empty-read warning
    // from applySettingsFile.
    if (!std::filesystem::exists(path, error)) {
        sendToLog(LogLevel::Warning, "No settings file found");
        return false;
    }
    return applySettingsFile(path).has_value();
}

// Returns the records actually sent, which the import then selects; nullopt when the file gave no
// record.
std::optional<QList<tessel::CAMERA_PARAMETER>> Camera::applySettingsFile(const std::filesystem::path& path) {
    const QList<tessel::CAMERA_PARAMETER> read = readCameraSettingsFile(path);
    if (read.isEmpty()) {
        sendToLog(LogLevel::Warning, "[filename:{}] Failed to load any parameters", pathText(path));
        return std::nullopt;
    }
    // Values that identify or address one camera never travel, even from its own file.
    QList<tessel::CAMERA_PARAMETER> sent = filterPersistableParameters(read, true);
    sendParameterList(sent);
    // The logged count is of the records read, before filtering.
    sendToLog(LogLevel::Info, "[filename:{}] {} settings loaded from file", pathText(path), read.size());
    return sent;
}

// Saves only parameters the operator selected that are also writable and not excluded; the writer
// then leaves out unsupported types.
bool Camera::saveSettingsToFile(const std::filesystem::path& path) {
    QList<tessel::CAMERA_PARAMETER> pinned;
    for (const CQmlCameraParameter* parameter : qmlParamerterList_->parameters()) {
        if (parameter->selected() && isPersistableParameter(parameter->record(), false)) {
            pinned << parameter->record();
        }
    }
    if (!writeCameraSettingsFile(path, pinned)) {
        sendToLog(LogLevel::Warning, "[filename:{}] Problem saving settings  to file", pathText(path));
        return false;
    }
    sendToLog(LogLevel::Info, "[filename:{}] Settings saved to file", pathText(path));
    emit settingsSavedToFile();
    return true;
}

bool Camera::userResetToInitializationSettings() {
    return loadSettingsFromFile();
}

void Camera::userSetLoadSettingOnStart(bool load) {
    info_->setLoadSettingsOnStart(load);
}

void Camera::userClearSavedSettingsFile() {
    std::error_code error;
    // A file that is not there is already cleared.
    std::filesystem::remove(cameraSettingsFilePath(serialNumber()), error);
    if (error) {
        sendToLog(LogLevel::Warning, "[filename:{}] {}", pathText(cameraSettingsFilePath(serialNumber())),
                  error.message());
    }
    // Loading on start is switched off, and the existence flag refreshed, even when the removal
    // failed.
    info_->setLoadSettingsOnStart(false);
    checkSettingsFileExists();
}

void Camera::userSaveSettingsToInitializationFile() {
    saveSettingsToFile(cameraSettingsFilePath(serialNumber()));
    // Refreshing after the save lets the view see a newly created file.
    checkSettingsFileExists();
}

void Camera::userExportSettingsToFile(QUrl file) {
    saveSettingsToFile(file.toLocalFile().toStdString());
}

void Camera::userImportSettingsFromFile(QUrl file) {
    const auto sent = applySettingsFile(file.toLocalFile().toStdString());
    if (!sent.has_value()) {
        return;
    }
    // What was imported is what the operator wants to see.
    for (CQmlCameraParameter* parameter : qmlParamerterList_->parameters()) {
        for (const tessel::CAMERA_PARAMETER& record : *sent) {
            if (parameter->name() == parameterName(record)) {
                parameter->setSelected(true);
            }
        }
    }
    emit fullParameterListRequestSend(CQmlCameraParameter::NO_BROADCAST);
}

void Camera::userSetSavedAddress(QString savedIp, QString savedNetmask) {
    // Both texts are checked before info_ changes, so an invalid pair leaves the saved address and
    // the camera as they were.
    if (!isValidIpv4Address(savedIp) || !isValidNetmask(savedNetmask)) {
        sendToLog(LogLevel::Error, "{}/{} is not a valid address", savedIp, savedNetmask);
        return;
    }
    info_->setSavedIp(QHostAddress(savedIp));
    info_->setSavedSubnetMask(QHostAddress(savedNetmask));
    // The saved address becomes the target, and the restart makes the camera take it up.
    info_->setTargetToSaved();
    sendToLog(LogLevel::Info, "Restarting camera with saved Ip {}/{}", info_->savedIp(),
              info_->savedSubnetMask());
    restart();
}

void Camera::userClearSavedAddress() {
    info_->clearSavedAddress();
    sendToLog(LogLevel::Info, "Saved address cleared");
}

} // namespace vela
