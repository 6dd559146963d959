#pragma once
// One synchronous recording on all cameras of the system: its time stamp, the operator's alias, one
// camera-data entry per camera that took part, the totals over the successful ones, where it has been
// exported and whether its frames are gone from the servers. A capture is a performance capture (the
// capture of a take), a background or a calibration; the kind decides its export folders and the letter the
// post-export script is given.
//
// Lives on the GUI thread. Its QObject parent, and owner, is its project, which also lends the project's
// export path. The project learns of a completed capture through its slot saveRequest() and of a capture
// to remove through removeRequest(vela::RecordCapture*), both connected here when the project has them.

#include "devices/StatusSeverityLevel.h"
#include "log/LogLevel.h"
#include "servers/Exportable.h"
#include "settings/ApplicationContext.h"
#include "takes/CaptureType.h"
#include "takes/ExportPath.h"

#include "tessel/Records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vela {

class Camera;
class RecordCameraData;

class RecordCapture : public Exportable {
    Q_OBJECT
    Q_PROPERTY(QString timestampRecord READ timestampRecord NOTIFY timestampRecordChanged)
    Q_PROPERTY(QDateTime timestampRecordDate READ timestampRecordDate NOTIFY timestampRecordChanged)
    Q_PROPERTY(QList<vela::RecordCameraData*> cameraData READ cameraData NOTIFY recordCameraDataChanged)
    Q_PROPERTY(int numCameras READ numCameras NOTIFY recordCameraDataChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level overallStatus READ overallStatus NOTIFY captureCompleted)
    Q_PROPERTY(int minFrameCount READ minFrameCount NOTIFY minFrameCountChanged)
    Q_PROPERTY(int badFrameCount READ badFrameCount NOTIFY badFrameCountChanged)
    Q_PROPERTY(int minFrameRate READ minFrameRate NOTIFY minFrameRateChanged)
    Q_PROPERTY(QString aliasName READ aliasName NOTIFY aliasNameChanged)
    Q_PROPERTY(bool deleted READ deleted NOTIFY deletedChanged)
    Q_PROPERTY(QStringList exportLocations READ exportLocations NOTIFY exportLocationsChagned)
    Q_PROPERTY(bool incomplete READ incomplete NOTIFY recordCameraDataChanged)

public:
    enum RECORD_CAPTURE_TYPE {
        PERFORMANCE_CAPTURE = 0,
        BACKGROUND_CAPTURE = 1,
        CALIBRATION_CAPTURE = 2,
    };
    Q_ENUM(RECORD_CAPTURE_TYPE)

    // `projectPath` (borrowed) is the project's export path and outlives the capture; `project` becomes the
    // parent. The capture's folder below the project's is built from `aliasName` now and does not follow
    // later alias changes.
    RecordCapture(const ApplicationContext& context, const QString& aliasName, int kind,
                  const ExportPath* projectPath, QObject* project);
    ~RecordCapture() override;

    // A capture of a project file. One recorded at or before `lastDiskClear` is marked deleted; an invalid
    // `lastDiskClear` (never cleared) marks none.
    static RecordCapture* fromJson(const ApplicationContext& context, const QJsonObject& object, int kind,
                                   const QDateTime& lastDiskClear, const ExportPath* projectPath,
                                   QObject* project);
    // Applies the values of a project-file object; missing keys keep their defaults.
    void readJson(const QJsonObject& object);
    QJsonObject toJson() const;
    // Elements that are no objects are skipped with a debug line.
    static QList<RecordCapture*> listFromJson(const ApplicationContext& context, const QJsonArray& array,
                                              int kind, const QDateTime& lastDiskClear,
                                              const ExportPath* projectPath, QObject* project);
    static QJsonArray listToJson(const QList<RecordCapture*>& captures);

    QString timestampRecord() const;
    QDateTime timestampRecordDate() const;
    const tessel::RecordingTimestamp& timestamp() const { return timestamp_; }
    void setTimestampToNow();
    QList<RecordCameraData*> cameraData() const { return cameraData_; }
    int numCameras() const { return static_cast<int>(cameraData_.size()); }
    StatusSeverityLevel::Level overallStatus() const;
    int minFrameCount() const { return minFrameCount_; }
    int badFrameCount() const { return badFrameCount_; }
    int minFrameRate() const { return minFrameRate_; }
    QString aliasName() const { return aliasName_; }
    bool deleted() const { return deleted_; }
    QStringList exportLocations() const { return exportLocations_; }
    const CaptureType& captureType() const { return *captureType_; }
    const SubExportPath& exportPath() const { return exportPath_; }

    // Appends the entry of a camera whose recording has ended; `camera` is borrowed for the call.
    void addCameraData(Camera* camera, bool success);
    // Appends the entry of a camera whose server was lost while it recorded; its frames are recovered later
    // (recoverCameraData). `camera` is borrowed for the call.
    void addInterruptedCameraData(Camera* camera);
    // True while an entry waits for its frames to be recovered from its server.
    bool incomplete() const;
    // The server at `serverAddress`:`serverPort` described the recording in `directory`: the entry waiting
    // for it becomes a success with the saved counts. The totals follow and the project is asked to save.
    // False when no entry waits for that recording.
    bool recoverCameraData(const QString& serverAddress, int serverPort, const QString& directory,
                           const tessel::RecordingMetadata& metadata);
    // Orders the entries as `serialNumbers` (every displayed camera, in display order), keeps after them
    // the other entries that hold a folder (a camera removed during the take), drops the rest and sets the
    // totals; true when the capture is complete, false when it held no entry and asked its
    // project to remove it.
    bool checkCompleted(const QStringList& serialNumbers);
    void markDeleted();
    RecordCameraData* cameraDataAt(int index) const;
    // The entries recorded on `server` (its address and port: two servers may share a host), in list
    // order. `server` is borrowed for the call.
    QList<RecordCameraData*> cameraDataOnServer(Server* server) const;
    QList<RecordCameraData*> cameraDataOnServer(const QString& serverAddress, int serverPort) const;

    // Records the folder of this capture's frames below `path` (or its own path) once.
    void addExportLocation(const ExportPath& path);
    void addExportLocation() { addExportLocation(exportPath_); }

    // Exportable.
    void exportFinished(QString postExportScript) override;
    std::vector<tessel::ExportJob> exportJobsForServer(Server* server) override;
    QString exportAbsolutePath() override { return exportPath_.absolutePath(); }
    QString displayName() const override;

    // Why this capture's frames cannot be exported below the folder of `place` (its own, or a take's capture
    // for a background): an operator name that is no safe folder name, or a path too long for its record
    // field. Nothing when it can.
    std::optional<QString> exportRefusal(const RecordCapture& place) const;
    // The jobs for the server at `serverAddress`:`serverPort`, below the folder of `place`: one job (more
    // only past 64 entries) whose entries are the cameras recorded there, each with one range over every
    // frame. Only for a capture whose exportRefusal(place) is empty.
    std::vector<tessel::ExportJob> exportJobsUnder(const RecordCapture& place, const QString& serverAddress,
                                                   int serverPort) const;

    // "[capture:{display name}] {message}" at `level` in the application log.
    void log(LogLevel level, const std::string& message) const;

signals:
    void recordCameraDataChanged();
    void timestampRecordChanged();
    void minFrameCountChanged();
    void badFrameCountChanged();
    void minFrameRateChanged();
    void aliasNameChanged();
    void deletedChanged();
    void exportLocationsChagned();
    void captureCompleted();
    void removeCapture(vela::RecordCapture* toRemove);

private:
    void connectToProject(QObject* project);
    void setTotals(int minFrameCount, int badFrameCount, int minFrameRate);
    // The totals over the successful entries.
    void updateTotals();
    // The destination of an entry below `place`: relative path, type name, camera folder.
    QString entryDestination(const RecordCapture& place, const RecordCameraData& data) const;

    ApplicationContext context_;
    tessel::RecordingTimestamp timestamp_;
    QString aliasName_;
    QString folderName_; // the alias the export folder was built from
    int minFrameCount_ = 0;
    int badFrameCount_ = 0;
    int minFrameRate_ = 0;
    QList<RecordCameraData*> cameraData_; // children; entries dropped at completion stay children
    bool deleted_ = false;
    QStringList exportLocations_;
    std::unique_ptr<CaptureType> captureType_;
    SubExportPath exportPath_;
};

} // namespace vela
