/*
 * Builds a take from its pieces or from a project file, saves it back, keeps its two capture links
 * and logs under its display name. The constructor makes the take's capture with the project, not
 * the take, as its QObject parent, and the take's display name and export path are read through
 * that capture. The capture's name and the linked background and calibration captures are resolved
 * when the take is read. Those captures are looked up by time stamp text in the project's lists,
 * so backgrounds and calibrations must be read before any take.
 */
#include "takes/RecordTake.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "takes/JsonFields.h"
#include "takes/Notes.h"
#include "takes/RecordCapture.h"
#include "takes/RecordProject.h"

#include <fmt/format.h>

namespace vela {

// Notes are parented to the take, while the capture is parented to `project`, so removing a take
// does not by itself destroy its capture.
RecordTake::RecordTake(const ApplicationContext& context, QObject* project, const ExportPath* projectPath,
                       RecordCapture* background, RecordCapture* calibration, const QString& name)
    : Exportable(project), context_(context), notes_(new Notes(this)),
      capture_(new RecordCapture(context, name, RecordCapture::PERFORMANCE_CAPTURE, projectPath, project)),
      background_(background), calibration_(calibration) {
    // The take's display name is the capture's, so a rename of the capture must reach views that
    // are bound to the take.
    connect(capture_, &Exportable::displayNameChanged, this, &Exportable::displayNameChanged);
}

RecordTake* RecordTake::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                 const QDateTime& lastDiskClear, QObject* project,
                                 const ExportPath* projectPath, const QList<RecordCapture*>& backgrounds,
                                 const QList<RecordCapture*>& calibrations) {
    const QJsonObject captureObject = object.value("recordCapture").toObject();
    // The capture is first created under its stored "aliasName"; an empty or unknown link id finds
    // no capture and leaves that link unset.
    auto* take = new RecordTake(
        context, project, projectPath,
        RecordProject::findCaptureById(backgrounds, json::text(object, "backgroundCaptureId")),
        RecordProject::findCaptureById(calibrations, json::text(object, "calibrationCaptureId")),
        json::text(captureObject, "aliasName"));
    take->notes_->readJson(object.value("takeNotes").toObject());
    // Reads the capture's remaining stored fields over the freshly made capture.
    take->capture_->readJson(captureObject);
    // An invalid `lastDiskClear` marks nothing. A capture stamped exactly at the clear time counts
    // as cleared because the test is `<=`.
    if (!take->capture_->deleted() && lastDiskClear.isValid() &&
        take->capture_->timestampRecordDate() <= lastDiskClear) {
        take->capture_->markDeleted();
    }
    return take;
}

QJsonObject RecordTake::toJson() const {
    QJsonObject object{{"takeNotes", notes_->toJson()}, {"recordCapture", capture_->toJson()}};
    // A missing link writes no id key, which reads back as no link.
    if (background_ != nullptr) {
        object.insert("backgroundCaptureId", background_->timestampRecord());
    }
    if (calibration_ != nullptr) {
        object.insert("calibrationCaptureId", calibration_->timestampRecord());
    }
    return object;
}

QList<RecordTake*> RecordTake::listFromJson(const ApplicationContext& context, const QJsonArray& array,
                                            const QDateTime& lastDiskClear, QObject* project,
                                            const ExportPath* projectPath,
                                            const QList<RecordCapture*>& backgrounds,
                                            const QList<RecordCapture*>& calibrations) {
    return json::objectList<RecordTake>(context, array, "take", [&](const QJsonObject& o) {
        return fromJson(context, o, lastDiskClear, project, projectPath, backgrounds, calibrations);
    });
}

QJsonArray RecordTake::listToJson(const QList<RecordTake*>& takes) {
    QJsonArray array;
    for (const RecordTake* take : takes) {
        array.append(take->toJson());
    }
    return array;
}

void RecordTake::setBackground(RecordCapture* background) {
    // Setting the same capture again emits no change signal.
    if (background == background_) {
        return;
    }
    background_ = background;
    emit backgroundCaptureChanged();
}

void RecordTake::setCalibration(RecordCapture* calibration) {
    if (calibration == calibration_) {
        return;
    }
    calibration_ = calibration;
    emit calibrationCaptureChanged();
}

QString RecordTake::exportAbsolutePath() {
    return capture_->exportAbsolutePath();
}

QString RecordTake::displayName() const {
    return capture_->displayName();
}

void RecordTake::log(LogLevel level, const std::string& message) const {
    // Without a log list the message is dropped.
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[take:{}] {}", displayName(), message));
    }
}

} // namespace vela
