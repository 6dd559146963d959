#pragma once
// One camera's share of a capture: where its frames lie on which capture server, how many it wrote, how
// many were bad and at what rate. Built once (from a camera whose recording ended, or from a project file)
// and never changed. A child of the capture that holds it.

#include "devices/StatusSeverityLevel.h"
#include "log/LogLevel.h"
#include "settings/ApplicationContext.h"

#include "tessel/Records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>

namespace vela {

class Camera;

class RecordCameraData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cameraSerialNumber READ cameraSerialNumber CONSTANT)
    Q_PROPERTY(QString cameraDisplayName READ cameraDisplayName CONSTANT)
    Q_PROPERTY(QString serverAddress READ serverAddress CONSTANT)
    Q_PROPERTY(QString storageDeviceName READ storageDeviceName CONSTANT)
    Q_PROPERTY(QString recordPath READ recordPath CONSTANT)
    Q_PROPERTY(QString recordingFileExtension READ recordingFileExtension CONSTANT)
    Q_PROPERTY(vela::StatusSeverityLevel::Level status READ status CONSTANT)
    Q_PROPERTY(int totalFrames READ totalFrames CONSTANT)
    Q_PROPERTY(int badFrames READ badFrames CONSTANT)
    Q_PROPERTY(int frameRate READ frameRate CONSTANT)

public:
    // The values of one entry; what a project file stores.
    struct Fields {
        QString cameraSerialNumber;
        QString cameraDisplayName;
        QString serverAddress;
        int32_t serverPort = 6666;
        QString storageDeviceName;
        QString recordPath;
        QString recordingFileExtension;
        int32_t totalFrames = 0;
        int32_t badFrames = 0;
        int32_t frameRate = 0;
        bool success = false;

        bool operator==(const Fields&) const = default;
    };

    RecordCameraData(const ApplicationContext& context, Fields fields, QObject* parent);

    // The entry of a camera whose recording has ended. The recording's directory, extension, counts and rate
    // come from the camera's last recording only when `success` is true. `camera` is borrowed for the call.
    static RecordCameraData* fromCamera(const ApplicationContext& context, Camera* camera, bool success,
                                        QObject* parent);
    // The entry of a camera whose server was lost while it recorded: a failure that keeps the recording's
    // directory, so the frames the server saved can be recovered into it (awaitsRecovery()).
    static RecordCameraData* interrupted(const ApplicationContext& context, Camera* camera, QObject* parent);
    // The entry this interrupted one becomes once its server described what it saved: a success when a frame
    // was saved, a failure that keeps its folder and counts when none was.
    RecordCameraData* recovered(const tessel::RecordingMetadata& metadata, QObject* parent) const;
    // Frames per second of a frame interval in microseconds, rounded to the nearest whole number; 0 for 0.
    static int32_t frameRateFromInterval(uint64_t intervalUs);

    static RecordCameraData* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                      QObject* parent);
    QJsonObject toJson() const;
    // Elements that are no objects are skipped with a debug line.
    static QList<RecordCameraData*> listFromJson(const ApplicationContext& context, const QJsonArray& array,
                                                 QObject* parent);
    static QJsonArray listToJson(const QList<RecordCameraData*>& list);

    const Fields& fields() const { return fields_; }
    QString cameraSerialNumber() const { return fields_.cameraSerialNumber; }
    QString cameraDisplayName() const { return fields_.cameraDisplayName; }
    QString serverAddress() const { return fields_.serverAddress; }
    int32_t serverPort() const { return fields_.serverPort; }
    QString storageDeviceName() const { return fields_.storageDeviceName; }
    QString recordPath() const { return fields_.recordPath; }
    QString recordingFileExtension() const { return fields_.recordingFileExtension; }
    int totalFrames() const { return fields_.totalFrames; }
    int badFrames() const { return fields_.badFrames; }
    int frameRate() const { return fields_.frameRate; }
    bool success() const { return fields_.success; }
    // A failure that still names its directory and has no counts yet: its server was lost during the
    // recording, and the frames saved before that are on its disk until asked for. One recovered with every
    // frame bad keeps its folder and counts and waits no more.
    bool awaitsRecovery() const {
        return !fields_.success && !fields_.recordPath.isEmpty() && fields_.totalFrames == 0;
    }
    StatusSeverityLevel::Level status() const;

    // True for "h264" and "h265"; a name of no known extension is logged and counts as compressed.
    Q_INVOKABLE bool isCompressedRecording(QString fileExtensionName);
    bool isValidFrameId(int64_t frameId) const { return frameId >= 0 && frameId < fields_.totalFrames; }
    // The folder name of the camera's frames in an export: the display name, else the serial number.
    QString exportName() const;
    // First frame and frame count: every frame of the recording.
    std::pair<uint32_t, uint32_t> frameRange() const;

    // "[cameraData:{serial}] {message}" at `level` in the application log.
    void log(LogLevel level, const std::string& message) const;

private:
    // Fields of `camera` that do not depend on how its recording ended.
    static Fields identityOf(Camera* camera);
    // Sets the directory-independent results of a recording: extension, counts, rate. A message when the
    // extension has no name.
    static QString applyResult(Fields& fields, const tessel::RecordingMetadata& result);

    ApplicationContext context_;
    Fields fields_;
};

} // namespace vela
