#pragma once
// The run state of one camera as the client sees it: the state machine from closed to recording, the
// health the capture server reports for the camera once a second (operational flag, PTP offset,
// temperature, frame interval, dropped frames, missed saves, file write errors), firmware-update and
// recording progress, and the client's own flags. State changes and health events go to the log list as the
// camera's lines.
//
// The camera creates one as its Qt child, shows it to QML as `status`, and alone drives it: setState from
// its request replies, update from the server's status poll. The camera also connects cameraClosed to its
// own cameraClosed so that it re-emits it. Lives on the GUI thread.

#include "devices/StatusSeverityLevel.h"
#include "log/LogLevel.h"
#include "settings/ApplicationContext.h"

#include "tessel/SystemRecords.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace vela {

// What a camera's status needs of its camera: the two parts of the camera's log prefix and the camera
// model's close operation. The camera implements it and outlives its status (it is the status's parent).
class CameraStatusHost {
public:
    virtual ~CameraStatusHost() = default;
    // The address text of the capture server the camera belongs to.
    virtual QString logServerAddress() const = 0;
    // The camera's 8-digit serial number.
    virtual QString logSerialNumber() const = 0;
    // The camera model's close: ends an active recording, asks the server to close the camera, and sets
    // CameraClosed and resets the counters here.
    virtual void closeCamera() = 0;
};

class CameraStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(bool isOpenedOrOpening READ isOpenedOrOpening NOTIFY stateChanged)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY stateChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY stateChanged)
    Q_PROPERTY(bool isRecordingActive READ isRecordingActive NOTIFY stateChanged)
    Q_PROPERTY(bool isStoppingRecording READ isStoppingRecording NOTIFY stateChanged)
    Q_PROPERTY(bool reopenRequired READ reopenRequired NOTIFY reopenRequiredChanged)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level streamingStatus READ streamingStatus NOTIFY streamingStatusChanged)
    Q_PROPERTY(double captureFrameRate READ captureFrameRate NOTIFY frameTimeDelta10thUsCacheChanged)
    Q_PROPERTY(int ptpNsOffset READ ptpNsOffset NOTIFY ptpOffsetChanged)
    Q_PROPERTY(int ptpNsOffsetNoPtp READ ptpNsOffsetNoPtp CONSTANT)
    Q_PROPERTY(int dropFramesCount READ dropFramesCount NOTIFY droppedFrameCountChanged)
    Q_PROPERTY(int missedSaveCount READ missedSaveCount NOTIFY missedSaveCountChanged)
    Q_PROPERTY(int temperature READ temperature NOTIFY temperatureChanged)
    Q_PROPERTY(int updateProgressPercent READ updateProgressPercent NOTIFY updateProgressChanged)
    Q_PROPERTY(
        uint currentRecordSavedFrames READ currentRecordSavedFrames NOTIFY currentRecordSavedFramesChanged)
    Q_PROPERTY(
        uint currentRecordFramesToSave READ currentRecordFramesToSave NOTIFY currentRecordFramesToSaveChanged)
    Q_PROPERTY(uint continuousFramesToSave READ continuousFramesToSave CONSTANT)

public:
    // The order matters: the predicates compare with it.
    enum CameraState {
        CameraClosed = 0,
        CameraUpdating = 1,
        CameraBeingOpened = 2,
        CameraOpened = 3,
        CameraStreaming = 4,
        CameraStoppingRecording = 5,
        CameraRecordingActive = 6,
    };
    Q_ENUM(CameraState)

    // The PTP offset of a camera that has none.
    static constexpr int32_t kNoPtpOffsetNs = 0x0FFFFFFF;
    // The frames to save of a recording that runs until it is stopped.
    static constexpr uint32_t kContinuousFramesToSave = 0xFFFFFFFF;

    // Reads the settings and writes to the log list of `context`; `camera` outlives this object.
    CameraStatus(const ApplicationContext& context, CameraStatusHost& camera, QObject* parent = nullptr);

    CameraState state() const { return state_; }
    // Logs the change at debug level and signals; nothing when the state is the current one.
    void setState(CameraState state);
    bool isClosed() const { return state_ <= CameraClosed; }
    bool isOpen() const { return state_ > CameraBeingOpened; }
    bool isOpenedOrOpening() const { return state_ > CameraUpdating; }
    bool isStreaming() const { return state_ > CameraOpened; }
    bool isUpdating() const { return state_ == CameraUpdating; }
    bool isRecordingActive() const { return state_ == CameraRecordingActive; }
    bool isStoppingRecording() const { return state_ == CameraStoppingRecording; }
    StatusSeverityLevel::Level streamingStatus() const;

    // Takes the camera's entry of a status reply. Ignored until the camera is open; a camera whose
    // operational flag falls is logged "Camera down" and closed.
    void update(const tessel::THUMBNAIL_CAMERA_STATUS& record);
    // Back to the record's defaults (no PTP offset, unknown temperature, no counts).
    void resetCounters();

    // Frames per second from the reported frame interval; 0 while none is known.
    double captureFrameRate() const;
    int ptpNsOffset() const { return record_.ptpOffsetNs; }
    // As the server reads the camera: 0 unknown, 1 Off, 2 Listening, 3 Slave.
    int ptpStatus() const { return record_.ptpStatus; }
    static int ptpNsOffsetNoPtp() { return kNoPtpOffsetNs; }
    // 0 while the application shows a display and frame losses are not reported.
    int dropFramesCount() const;
    int missedSaveCount() const;
    int temperature() const { return record_.sensorTemperature; }

    bool reopenRequired() const { return reopenRequired_; }
    void setReopenRequired(bool required);
    bool isThumbnailActive() const { return thumbnailActive_; }
    void setThumbnailActive(bool active) { thumbnailActive_ = active; }
    bool isLutApplying() const { return lutApplying_; }
    void setLutApplying(bool applying) { lutApplying_ = applying; }

    uint currentRecordSavedFrames() const { return currentRecordSavedFrames_; }
    void setCurrentRecordSavedFrames(uint frames);
    uint currentRecordFramesToSave() const { return currentRecordFramesToSave_; }
    void setCurrentRecordFramesToSave(uint frames);
    static uint continuousFramesToSave() { return kContinuousFramesToSave; }

    // Present while an update runs, absent once it has finished. Always signals.
    void setFirmwareUpdateStatus(const std::optional<tessel::FirmwareUpdateStatus>& status);
    const std::optional<tessel::FirmwareUpdateStatus>& firmwareUpdateStatus() const {
        return firmwareUpdate_;
    }
    // The percentage of a running update, else 0.
    int updateProgressPercent() const;

signals:
    void stateChanged();
    void reopenRequiredChanged();
    void cameraClosed();
    void streamingStatusChanged();
    void operationalStatusChanged();
    void droppedFrameCountChanged();
    void missedSaveCountChanged();
    void temperatureChanged();
    void frameTimeDelta10thUsCacheChanged();
    void currentRecordSavedFramesChanged();
    void currentRecordFramesToSaveChanged();
    void ptpOffsetChanged();
    void updateProgressChanged();

private:
    bool displayMode() const;
    void log(LogLevel level, const QString& message);
    void updateOperational(bool wasOperational);
    void updateLossCounts(const tessel::THUMBNAIL_CAMERA_STATUS& old);
    void updatePtpOffset(int32_t oldOffsetNs);

    ApplicationContext context_;
    CameraStatusHost& camera_;
    CameraState state_ = CameraClosed;
    uint64_t frameInterval10thUsCache_ = 0;
    tessel::THUMBNAIL_CAMERA_STATUS record_;
    std::optional<tessel::FirmwareUpdateStatus> firmwareUpdate_;
    bool thumbnailActive_ = false;
    uint32_t currentRecordSavedFrames_ = 0;
    uint32_t currentRecordFramesToSave_ = 0;
    bool lutApplying_ = false;
    bool reopenRequired_ = false;
};

} // namespace vela
