#pragma once
// One performance recording of a project: its capture, the operator's notes, and optional links to one
// background and one calibration capture of the same project. Exporting a take exports its capture and its
// background into the take's folder, writes "sceneinfoconfig.xml" there, copies the calibration's
// "calibration/calibration.xml" beside it and runs the post-export script.
//
// Lives on the GUI thread; its QObject parent is the project, which also owns the take's capture (made
// here) and the linked captures. A linked capture that is destroyed reads as none.

#include "log/LogLevel.h"
#include "servers/Exportable.h"
#include "settings/ApplicationContext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <optional>
#include <string>

namespace vela {

class ExportPath;
class Notes;
class RecordCapture;

class RecordTake : public Exportable {
    Q_OBJECT
    Q_PROPERTY(vela::Notes* notes READ notes NOTIFY takeNotesChanged)
    Q_PROPERTY(vela::RecordCapture* capture READ capture NOTIFY recordCaptureChanged)
    Q_PROPERTY(
        vela::RecordCapture* background READ background WRITE setBackground NOTIFY backgroundCaptureChanged)
    Q_PROPERTY(vela::RecordCapture* calibration READ calibration WRITE setCalibration NOTIFY
                   calibrationCaptureChanged)

public:
    // `projectPath` (borrowed) is the project's export path and outlives the take; `project` becomes the
    // parent of the take and of its capture.
    RecordTake(const ApplicationContext& context, QObject* project, const ExportPath* projectPath,
               RecordCapture* background, RecordCapture* calibration, const QString& name);

    // A take of a project file; its links are looked up by time stamp among the project's `backgrounds` and
    // `calibrations` (an empty or unknown id links none).
    static RecordTake* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                const QDateTime& lastDiskClear, QObject* project,
                                const ExportPath* projectPath, const QList<RecordCapture*>& backgrounds,
                                const QList<RecordCapture*>& calibrations);
    QJsonObject toJson() const;
    // Elements that are no objects are skipped with a debug line.
    static QList<RecordTake*> listFromJson(const ApplicationContext& context, const QJsonArray& array,
                                           const QDateTime& lastDiskClear, QObject* project,
                                           const ExportPath* projectPath,
                                           const QList<RecordCapture*>& backgrounds,
                                           const QList<RecordCapture*>& calibrations);
    static QJsonArray listToJson(const QList<RecordTake*>& takes);

    Notes* notes() const { return notes_; }
    RecordCapture* capture() const { return capture_; }
    RecordCapture* background() const { return background_; }
    void setBackground(RecordCapture* background);
    RecordCapture* calibration() const { return calibration_; }
    void setCalibration(RecordCapture* calibration);

    // Writes "sceneinfoconfig.xml" into the take's export folder; false (with an error line) when it cannot.
    bool writeSceneInfo();

    // Exportable.
    void exportFinished(QString postExportScript) override;
    std::vector<tessel::ExportJob> exportJobsForServer(Server* server) override;
    QString exportAbsolutePath() override;
    QString displayName() const override;

    // "[take:{display name}] {message}" at `level` in the application log.
    void log(LogLevel level, const std::string& message) const;

signals:
    void takeNotesChanged();
    void recordCaptureChanged();
    void backgroundCaptureChanged();
    void calibrationCaptureChanged();

private:
    // Why the take's frames (capture and background) cannot be exported; nothing when they can.
    std::optional<QString> exportRefusal() const;
    void copyCalibration();

    ApplicationContext context_;
    Notes* notes_;           // child
    RecordCapture* capture_; // child of the project
    QPointer<RecordCapture> background_;
    QPointer<RecordCapture> calibration_;
};

} // namespace vela
