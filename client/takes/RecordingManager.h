#pragma once

#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "takes/RecordCapture.h"
#include "takes/TakeRecovery.h"
#include "tessel/Records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <vector>

class QTimer;

namespace vela {

struct ApplicationContext;
class Camera;
class IStorageDevice;
class RecordCapture;
class RecordProject;
class ServerList;

// Runs one capture of every open camera of every server at once: checks that the cameras can record, gates
// PTP-synchronised cameras on a common start time, follows each camera's start and end, stops them together
// and hands the recorded camera data to the capture. GUI thread only; camera replies arrive as queued
// signals from the servers' request threads.
class RecordingManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::RecordingManager::RecordingMode recordingMode READ recordingMode WRITE setRecordingMode
                   NOTIFY recordingModeChanged)
    Q_PROPERTY(
        uint multiFrameCount READ multiFrameCount WRITE setMultiFrameCount NOTIFY multiFrameCountChanged)
    Q_PROPERTY(vela::RecordingManager::RecordingState recordingState READ recordingState NOTIFY
                   recordingStateChanged)
    Q_PROPERTY(vela::RecordCapture* currentCapture READ currentCapture NOTIFY currentCaptureChanged)

public:
    enum RecordingState {
        StoppedRecording = 0,
        StoppingRecording = 1,
        StartedRecording = 2,
        StartingRecording = 3
    };
    Q_ENUM(RecordingState)

    enum RecordingMode { ContinuousRecording = 0, MultiFrameRecording = 1, SingleFrameRecording = 2 };
    Q_ENUM(RecordingMode)

    static constexpr std::chrono::milliseconds kDefaultEndTimeout{60000};

    // `context` and `serverList` are borrowed and outlive the manager.
    RecordingManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);
    ~RecordingManager() override;

    RecordingMode recordingMode() const { return recordingMode_; }
    void setRecordingMode(RecordingMode mode);
    uint multiFrameCount() const { return multiFrameCount_; }
    void setMultiFrameCount(uint count);
    RecordingState recordingState() const { return recordingState_; }
    // Null when no capture is held or the held capture is gone.
    RecordCapture* currentCapture() const { return currentCapture_; }

    // How long a stop waits for every camera to report its end before the recording is forced to end.
    void setEndTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds endTimeout() const;

    // Recovers the entries of the captures this manager ends incomplete; the back end has it watch the
    // stored projects too.
    TakeRecovery* recovery() const { return recovery_; }

    // The capture is borrowed: its project owns it. True when the start requests (or, for a PTP recording,
    // the primary camera's timestamp request) were sent.
    Q_INVOKABLE bool startRecording(vela::RecordCapture* recordCapture);
    Q_INVOKABLE void stopRecording();
    // What the Start/Stop button does in the present state: stops a recording that runs or is starting,
    // ignores the press while one finishes, and otherwise adds a capture of `captureType` named `name` to
    // `project` (a take with `background` and `calibration`, both optional) and starts it. Everything is
    // borrowed. False when no capture could be added: no project, a refused name or one the project has.
    Q_INVOKABLE bool startOrStop(vela::RecordProject* project,
                                 vela::RecordCapture::RECORD_CAPTURE_TYPE captureType, const QString& name,
                                 vela::RecordCapture* background = nullptr,
                                 vela::RecordCapture* calibration = nullptr);

public slots:
    void cameraStartedRecording(vela::Camera* cam, tessel::StartRecordingResponseInfo recordResponse);
    void cameraFinishedRecording(vela::Camera* cam, bool success);
    void storageFullStopRecording(const vela::IStorageDevice* storageDevice);
    void gotPrimaryCameraTimestamp(tessel::GetCurrentTimestampResponseInfo response);

signals:
    void recordingModeChanged();
    void multiFrameCountChanged();
    void recordingStateChanged();
    void currentCaptureChanged();
    // Seconds until the gate time; 0 for a recording that is not synchronised.
    void recordingCountDownStarted(int countDown);
    // Declared for the views; never emitted.
    void recordingTypeChanged();
    // Every error line of this manager, with its prefix.
    void guiErrorMessageShow(QString errorMessage);

private:
    // RecordingManagerStart.cpp
    bool isCameraReady(Camera* camera);
    // One request per starting camera, in order; a camera whose request cannot be built (a destination too
    // long for its field) leaves the starting list instead.
    std::vector<tessel::StartRecordingRequestInfo> buildStartRequests(bool gateTimeGiven, int64_t gateTimeNs);
    void watchCamera(Camera* camera);
    int32_t framesToRecord() const;

    // Keeps `capture` (incomplete) until every entry awaiting recovery is recovered (TakeRecovery).
    void recoverWhenServersReturn(RecordCapture* capture) { recovery_->watch(capture); }

    // RecordingManager.cpp
    void finishRecording(bool success);
    void forceEndOfRecording();
    void removeCameras(const std::vector<Camera*>& cameras);
    void setRecordingState(RecordingState state);
    void disconnectCamera(Camera* camera);
    // Gives `camera` an entry in the current capture that keeps its recording's folder, to be filled in from
    // its server (which holds what the camera saved); nothing when the camera has no recording folder.
    void keepForRecovery(Camera* camera);
    void writeLog(LogLevel level, const QString& message);

    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, QString::fromStdString(fmt::format(format, std::forward<Args>(args)...)));
    }

    const ApplicationContext& context_;
    ServerList* serverList_;
    RecordingMode recordingMode_ = ContinuousRecording;
    uint multiFrameCount_ = 10;
    RecordingState recordingState_ = StoppedRecording;
    QPointer<Camera> primaryCamera_;
    // The cameras belong to their servers; the server list reports them before they go, and they leave both
    // lists then.
    std::vector<Camera*> camerasStarting_;
    std::vector<Camera*> camerasRecording_;
    // Guarded: a disk or its server can be removed from the system while it records, and the removed device
    // is deleted; it then drops out of this list by itself.
    std::vector<QPointer<IStorageDevice>> watchedStorageDevices_;
    QPointer<RecordCapture> currentCapture_;
    // The project of the capture held, kept loaded until the recording ends.
    QPointer<RecordProject> recordingProject_;
    // True once the start requests are out: from then on each camera's last recording names this take's
    // folder.
    bool startRequestsSent_ = false;
    // The capture's record time stamp, taken when the recording starts.
    tessel::RecordingTimestamp recordTime_{};
    QTimer* endTimer_; // child
    // Child; made here, after the members it borrows.
    TakeRecovery* recovery_ = new TakeRecovery(context_, serverList_, this);
};

} // namespace vela
