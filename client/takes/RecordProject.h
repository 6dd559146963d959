#pragma once
// One project: its takes, background captures and calibration captures under one name. It creates new takes
// and captures when the operator starts a recording, suggests the name of the next one, keeps names from
// repeating, removes captures that ended empty, and asks the record database to save it.
//
// Lives on the GUI thread. Its QObject parent, and owner, is the record database; the project owns its takes
// and every capture (a take's capture too). The root export path is the database's and outlives the project.

#include "log/LogLevel.h"
#include "settings/ApplicationContext.h"
#include "takes/ExportPath.h"
#include "takes/RecordCapture.h"
#include "takes/RecordTake.h"

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <string>

namespace vela {

// `name` when it already ends in "_take" and digits, else `name` + "_take1".
QString firstTakeName(const QString& name);
// The take number after `name`'s ("walk_take09" -> "walk_take10"); `name` + "_take2" when it has none.
QString nextTakeName(const QString& name);

class RecordProject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QList<vela::RecordTake*> takes READ takes NOTIFY recordTakesChanged)
    Q_PROPERTY(QAbstractItemModel* takesModel READ takesModel CONSTANT)
    Q_PROPERTY(QList<vela::RecordCapture*> backgrounds READ backgrounds NOTIFY backgroundCapturesChanged)
    Q_PROPERTY(QAbstractItemModel* backgroundsModel READ backgroundsModel CONSTANT)
    Q_PROPERTY(QList<vela::RecordCapture*> calibrations READ calibrations NOTIFY calibrationCapturesChanged)
    Q_PROPERTY(QAbstractItemModel* calibrationsModel READ calibrationsModel CONSTANT)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)

public:
    // `rootPath` (borrowed) is the export location; the project's folder below it is `name`.
    RecordProject(const ApplicationContext& context, const ExportPath* rootPath, const QString& name,
                  QObject* parent);
    ~RecordProject() override;

    // A project of a project file, read in the order backgrounds, calibrations, takes so that takes find
    // their linked captures. Captures recorded at or before `lastDiskClear` are marked deleted.
    static RecordProject* fromJson(const ApplicationContext& context, const QJsonObject& object,
                                   const ExportPath* rootPath, const QDateTime& lastDiskClear,
                                   QObject* parent);
    QJsonObject toJson() const;

    QString name() const { return name_; }
    const SubExportPath& exportPath() const { return exportPath_; }
    QList<RecordTake*> takes() const;
    QList<RecordCapture*> backgrounds() const;
    QList<RecordCapture*> calibrations() const;
    // Models of the three lists, made on first use and owned by the project; a row's object is under the
    // item role Qt::UserRole + 1.
    QAbstractItemModel* takesModel();
    QAbstractItemModel* backgroundsModel();
    QAbstractItemModel* calibrationsModel();

    // The new take's capture, or none (with an error line) when a take is displayed as `captureName`. The
    // capture is stored as firstTakeName(captureName).
    Q_INVOKABLE vela::RecordCapture* userAddNewTake(QString captureName = QString(),
                                                    vela::RecordCapture* background = nullptr,
                                                    vela::RecordCapture* calibration = nullptr);
    Q_INVOKABLE vela::RecordCapture* userAddNewBackgroundCapture(QString backgroundName = QString());
    Q_INVOKABLE vela::RecordCapture* userAddNewCalibrationCapture(QString calibrationName = QString());
    Q_INVOKABLE QString getNextRecordingName(vela::RecordCapture::RECORD_CAPTURE_TYPE captureType) const;

    // The first capture of `captures` whose time stamp text is `id`; none for an empty id.
    static RecordCapture* findCaptureById(const QList<RecordCapture*>& captures, const QString& id);
    RecordCapture* backgroundById(const QString& id) const { return findCaptureById(backgrounds(), id); }
    RecordCapture* calibrationById(const QString& id) const { return findCaptureById(calibrations(), id); }
    // Backgrounds, then calibrations, then each take's capture, each in list order.
    QList<RecordCapture*> allCaptures() const;

    // True while a capture of this project is being recorded: the project then stays loaded, since the
    // recording's camera data is written into it when the recording ends.
    bool recording() const { return recording_; }
    // Set by the recording manager for the project of the capture it holds.
    void setRecording(bool recording);

    // "[project:{name}] {message}" at `level` in the application log.
    void log(LogLevel level, const std::string& message) const;

public slots:
    void saveRequest();
    // Takes `toRemove` out of the project (lists and take links) and disposes of it; a capture of no list
    // is only disposed of.
    void removeRequest(vela::RecordCapture* toRemove);

signals:
    void recordTakesChanged();
    void backgroundCapturesChanged();
    void calibrationCapturesChanged();
    void saveProject(vela::RecordProject* project);
    void changeSuggestedName();
    void recordingChanged();

private:
    // A capture of `list` displayed as `name` is logged with `duplicateMessage` and refuses the new one.
    bool nameTaken(const platform::graph::ObjectList<RecordCapture>& list, const QString& name,
                   const char* duplicateMessage) const;
    RecordCapture* addCapture(platform::graph::ObjectList<RecordCapture>& list, const QString& name,
                              int kind);

    ApplicationContext context_;
    QString name_;
    SubExportPath exportPath_;
    platform::graph::ObjectList<RecordTake> takes_;
    platform::graph::ObjectList<RecordCapture> backgrounds_;
    platform::graph::ObjectList<RecordCapture> calibrations_;
    bool recording_ = false;
};

} // namespace vela
