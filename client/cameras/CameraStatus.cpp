/*
 * Keeps a camera's state and the last status record the server reported, and turns their changes
 * into Qt signals and camera log lines. setState and the setters emit only when a value actually
 * changes. update compares each new record with the previous one field by field, and can close the
 * camera through its host when the record reports it down. Thresholds and display mode come from
 * application settings that may be absent.
 */
#include "cameras/CameraStatus.h"

#include "cameras/CameraLog.h"
#include "log/LogMessageList.h"
#include "settings/AppSettings.h"

#include <QMetaEnum>

#include <fmt/format.h>

#include <cmath>

namespace vela {

namespace {

// The enumerator's key text from Qt's meta-object, used in the state-change log line.
QString stateName(CameraStatus::CameraState state) {
    return QString::fromLatin1(QMetaEnum::fromType<CameraStatus::CameraState>().valueToKey(state));
}

} // namespace

CameraStatus::CameraStatus(const ApplicationContext& context, CameraStatusHost& camera, QObject* parent)
    : QObject(parent), context_(context), camera_(camera) {}

void CameraStatus::setState(CameraState state) {
    if (state == state_) {
        return;
    }
    log(LogLevel::Debug,
        QStringLiteral("camera state change from %1 to %2").arg(stateName(state_), stateName(state)));
    state_ = state;
    // Emitted one after the other rather than from a handler of stateChanged, so that every receiver sees
    // the state change before what follows from it.
    emit stateChanged();
    emit streamingStatusChanged();
    if (state_ == CameraClosed) {
        emit cameraClosed();
    }
}

// Relies on the order of the enumerators: CameraStreaming and above are acceptable, CameraOpened
// is a warning, and every state below it is an error.
StatusSeverityLevel::Level CameraStatus::streamingStatus() const {
    if (state_ >= CameraStreaming) {
        return StatusSeverityLevel::StatusAcceptable;
    }
    return state_ == CameraOpened ? StatusSeverityLevel::StatusWarning : StatusSeverityLevel::StatusError;
}

void CameraStatus::update(const tessel::THUMBNAIL_CAMERA_STATUS& record) {
    // A closed or opening camera has no health to show; the server may still report its last figures.
    if (state_ < CameraOpened) {
        return;
    }
    // The old record is copied before being replaced so that each step below can compare old and
    // new values.
    const tessel::THUMBNAIL_CAMERA_STATUS old = record_;
    record_ = record;
    // Closing resets the record, so the steps after it compare the reset values with the old ones.
    updateOperational(old.isOpen);
    // In display mode losses are neither signalled nor logged, and their counts read 0.
    if (!displayMode()) {
        updateLossCounts(old);
    }
    updatePtpOffset(old.ptpOffsetNs);
    if (record_.sensorTemperature != old.sensorTemperature) {
        emit temperatureChanged();
    }
    // Compared with a separate cache rather than the old record, so the value survives the record
    // reset in resetCounters.
    if (record_.frameInterval10thUs != frameInterval10thUsCache_) {
        frameInterval10thUsCache_ = record_.frameInterval10thUs;
        emit frameTimeDelta10thUsCacheChanged();
    }
}

// Only a transition acts. Going from open to down closes the camera through its host, and a change
// in either direction emits operationalStatusChanged.
void CameraStatus::updateOperational(bool wasOperational) {
    if (record_.isOpen == wasOperational) {
        return;
    }
    if (!record_.isOpen) {
        log(LogLevel::Error, QStringLiteral("Camera down"));
        camera_.closeCamera();
    }
    emit operationalStatusChanged();
}

void CameraStatus::updateLossCounts(const tessel::THUMBNAIL_CAMERA_STATUS& old) {
    // A total that changed without its event counter growing (a reset, a repeated report) is shown but not
    // logged again.
    if (record_.droppedFrames != old.droppedFrames) {
        emit droppedFrameCountChanged();
        if (record_.droppedFramesSerial > old.droppedFramesSerial) {
            log(LogLevel::Warning,
                QStringLiteral("Frame drop, total for camera = %1").arg(record_.droppedFrames));
        }
    }
    if (record_.missedFrames != old.missedFrames) {
        emit missedSaveCountChanged();
        if (record_.missedFramesSerial > old.missedFramesSerial) {
            log(LogLevel::Warning,
                QStringLiteral("Missed Save, total for camera = %1").arg(record_.missedFrames));
        }
    }
    // Write errors have no signal of their own; they are only logged.
    if (record_.writeErrors != old.writeErrors && record_.writeErrorsSerial > old.writeErrorsSerial) {
        log(LogLevel::Warning,
            QStringLiteral("File write error, total for camera = %1").arg(record_.writeErrors));
    }
}

void CameraStatus::updatePtpOffset(int32_t oldOffsetNs) {
    if (record_.ptpOffsetNs == oldOffsetNs) {
        return;
    }
    // Example: 2,500 ns becomes 2.5 us and is graded by absolute value, so -2,500 ns grades the
    // same. Without settings, default thresholds apply. Only warning and error levels are logged,
    // and kNoPtpOffsetNs is signalled but not graded.
    if (record_.ptpOffsetNs != kNoPtpOffsetNs) {
        const double offsetUs = record_.ptpOffsetNs / 1000.0;
        const ThresholdPair thresholds =
            context_.settings != nullptr ? context_.settings->ptpOffset : ThresholdPair{};
        const auto level =
            StatusSeverityLevel::grade(std::fabs(offsetUs), thresholds.warning, thresholds.error);
        if (level != StatusSeverityLevel::StatusAcceptable) {
            log(severityToLogLevel(level, LogLevel::Info),
                QString::fromStdString(fmt::format("PTP Offset = {} us", offsetUs)));
        }
    }
    emit ptpOffsetChanged();
}

// Replacing the record zeroes the figures these signals announce, while the frame-interval cache
// is kept.
void CameraStatus::resetCounters() {
    record_ = tessel::THUMBNAIL_CAMERA_STATUS{};
    emit ptpOffsetChanged();
    emit droppedFrameCountChanged();
    emit missedSaveCountChanged();
}

// The interval is in tenths of a microsecond, 10,000,000 to a second, so 100,000 gives 100 frames
// per second. An interval of 0 gives 0 instead of a division by zero.
double CameraStatus::captureFrameRate() const {
    return frameInterval10thUsCache_ == 0 ? 0.0 : 10'000'000.0 / double(frameInterval10thUsCache_);
}

bool CameraStatus::displayMode() const {
    return context_.settings != nullptr && context_.settings->displaySettings.displayMode;
}

int CameraStatus::dropFramesCount() const {
    return displayMode() ? 0 : record_.droppedFrames;
}

int CameraStatus::missedSaveCount() const {
    return displayMode() ? 0 : record_.missedFrames;
}

void CameraStatus::setReopenRequired(bool required) {
    if (required == reopenRequired_) {
        return;
    }
    reopenRequired_ = required;
    emit reopenRequiredChanged();
}

void CameraStatus::setCurrentRecordSavedFrames(uint frames) {
    if (frames == currentRecordSavedFrames_) {
        return;
    }
    currentRecordSavedFrames_ = frames;
    emit currentRecordSavedFramesChanged();
}

void CameraStatus::setCurrentRecordFramesToSave(uint frames) {
    if (frames == currentRecordFramesToSave_) {
        return;
    }
    currentRecordFramesToSave_ = frames;
    emit currentRecordFramesToSaveChanged();
}

void CameraStatus::setFirmwareUpdateStatus(const std::optional<tessel::FirmwareUpdateStatus>& status) {
    firmwareUpdate_ = status;
    emit updateProgressChanged();
}

// Progress shows only while inProgress is 1; otherwise, or with no status at all, it reads 0.
int CameraStatus::updateProgressPercent() const {
    return firmwareUpdate_ && firmwareUpdate_->inProgress == 1 ? firmwareUpdate_->progress : 0;
}

void CameraStatus::log(LogLevel level, const QString& message) {
    // Without a log list, the line is dropped.
    if (context_.logList == nullptr) {
        return;
    }
    context_.logList->addLog(level,
                             cameraLogLine(camera_.logServerAddress(), camera_.logSerialNumber(), message));
}

} // namespace vela
