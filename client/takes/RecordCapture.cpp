/*
 * Keeps the record of one capture: its entries per camera, its totals, its time stamp, its
 * deletion flag and its export locations, and their form in a project file. During a take, entries
 * are appended with addCameraData or addInterruptedCameraData. checkCompleted then orders and
 * prunes them, computes the totals and emits captureCompleted, which reaches the project's save
 * slot. recoverCameraData later swaps an interrupted entry for its recovered form and saves again.
 * The project's slots are found by name at run time, so the project can be any QObject.
 */
#include "takes/RecordCapture.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/JsonFields.h"
#include "takes/RecordCameraData.h"

#include "tessel/GeneralUtility.h"

#include <QMetaMethod>

#include <fmt/format.h>

#include <algorithm>

namespace vela {

namespace {

// Tries the signatures in order and returns the first slot the object's meta-object declares. When
// none matches, the QMetaMethod is invalid and the caller skips that connection. Normalizing the
// signature lets spacing differences still match.
QMetaMethod slotOf(const QObject* object, const char* const signatures[], int count) {
    for (int i = 0; i < count; ++i) {
        const int index = object->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signatures[i]));
        if (index >= 0) {
            return object->metaObject()->method(index);
        }
    }
    return {};
}

} // namespace

// The export segment is the capture type's sub-path of the alias given here. It is set once and is
// not rebuilt when readJson changes the alias.
RecordCapture::RecordCapture(const ApplicationContext& context, const QString& aliasName, int kind,
                             const ExportPath* projectPath, QObject* project)
    : Exportable(project), context_(context), aliasName_(aliasName), folderName_(aliasName),
      captureType_(CaptureType::forKind(kind)), exportPath_(projectPath, QString()) {
    exportPath_.setSegment(captureType_->subPath(folderName_));
    // With no alias, the display name is the time stamp, so a new time stamp changes it.
    connect(this, &RecordCapture::timestampRecordChanged, this, &Exportable::displayNameChanged);
    // The display name falls back to the time stamp, so a new alias changes it too.
    connect(this, &RecordCapture::aliasNameChanged, this, &Exportable::displayNameChanged);
    connectToProject(project);
}

RecordCapture::~RecordCapture() = default;

void RecordCapture::connectToProject(QObject* project) {
    if (project == nullptr) {
        return;
    }
    // The removal waits for the emitting call to return: the project disposes of the capture.
    qRegisterMetaType<RecordCapture*>();
    // Both spellings are tried because the project's slot may be registered with or without the
    // namespace.
    static const char* const saveSlots[] = {"saveRequest()"};
    static const char* const removeSlots[] = {"removeRequest(vela::RecordCapture*)",
                                              "removeRequest(RecordCapture*)"};
    const QMetaMethod save = slotOf(project, saveSlots, 1);
    if (save.isValid()) {
        // This is a direct connection, so the project saves during the emit, before checkCompleted
        // or recoverCameraData returns.
        connect(this, QMetaMethod::fromSignal(&RecordCapture::captureCompleted), project, save);
    }
    const QMetaMethod remove = slotOf(project, removeSlots, 2);
    if (remove.isValid()) {
        connect(this, QMetaMethod::fromSignal(&RecordCapture::removeCapture), project, remove,
                Qt::QueuedConnection);
    }
}

RecordCapture* RecordCapture::fromJson(const ApplicationContext& context, const QJsonObject& object, int kind,
                                       const QDateTime& lastDiskClear, const ExportPath* projectPath,
                                       QObject* project) {
    // The constructor gets the file's alias, so the export folder follows it and the readJson
    // below finds the alias unchanged.
    auto* capture = new RecordCapture(context, json::text(object, "aliasName"), kind, projectPath, project);
    capture->readJson(object);
    // A deleted flag from the file wins. Otherwise the comparison is inclusive: with a clear at
    // 10:00:00.000, a capture at 10:00:00.000 is marked deleted and one at 10:00:00.001 is not.
    if (!capture->deleted_ && lastDiskClear.isValid() && capture->timestampRecordDate() <= lastDiskClear) {
        capture->markDeleted();
    }
    return capture;
}

void RecordCapture::readJson(const QJsonObject& object) {
    const QString alias = json::text(object, "aliasName");
    if (alias != aliasName_) {
        aliasName_ = alias;
        emit aliasNameChanged();
    }
    // The time stamp signal is emitted on every read, changed or not.
    timestamp_ = GeneralUtility::ParseTimestamp(json::text(object, "timestampRecord").toStdString());
    emit timestampRecordChanged();

    setTotals(json::number(object, "minFrameCount"), json::number(object, "badFrameCount"),
              json::number(object, "minFrameRate"));

    // The new entries are children of this capture from the start.
    const QList<RecordCameraData*> read =
        RecordCameraData::listFromJson(context_, object.value("recordCameraData").toArray(), this);
    // The four-iterator form also compares lengths, so two empty lists count as the same and no
    // signal is emitted.
    const bool same = std::equal(
        read.begin(), read.end(), cameraData_.begin(), cameraData_.end(),
        [](const RecordCameraData* a, const RecordCameraData* b) { return a->fields() == b->fields(); });
    if (same) {
        // Entries equal to the current ones are deleted at once, since nothing outside has seen
        // them.
        qDeleteAll(read);
    } else {
        for (RecordCameraData* old : cameraData_) {
            // Old entries are deleted only when the event loop runs, so callers still holding them
            // stay valid for the current call.
            old->deleteLater();
        }
        cameraData_ = read;
        emit recordCameraDataChanged();
    }

    const bool deleted = json::flag(object, "deleted");
    if (deleted != deleted_) {
        deleted_ = deleted;
        emit deletedChanged();
    }

    // Locations from the file are merged in: existing ones stay, non-strings and duplicates are
    // skipped.
    for (const QJsonValue& location : object.value("exportLocations").toArray()) {
        if (location.isString() && !exportLocations_.contains(location.toString())) {
            exportLocations_.append(location.toString());
        }
    }
    emit exportLocationsChagned();
}

QJsonObject RecordCapture::toJson() const {
    // These keys mirror the ones readJson reads, with the time stamp written as a string.
    return QJsonObject{
        {"timestampRecord", timestampRecord()},
        {"aliasName", aliasName_},
        {"minFrameCount", minFrameCount_},
        {"badFrameCount", badFrameCount_},
        {"minFrameRate", minFrameRate_},
        {"recordCameraData", RecordCameraData::listToJson(cameraData_)},
        {"deleted", deleted_},
        {"exportLocations", QJsonArray::fromStringList(exportLocations_)},
    };
}

QList<RecordCapture*> RecordCapture::listFromJson(const ApplicationContext& context, const QJsonArray& array,
                                                  int kind, const QDateTime& lastDiskClear,
                                                  const ExportPath* projectPath, QObject* project) {
    return json::objectList<RecordCapture>(context, array, "capture", [&](const QJsonObject& o) {
        return fromJson(context, o, kind, lastDiskClear, projectPath, project);
    });
}

QJsonArray RecordCapture::listToJson(const QList<RecordCapture*>& captures) {
    QJsonArray array;
    for (const RecordCapture* capture : captures) {
        array.append(capture->toJson());
    }
    return array;
}

QString RecordCapture::timestampRecord() const {
    return QString::fromStdString(GeneralUtility::TimestampToString(timestamp_));
}

QDateTime RecordCapture::timestampRecordDate() const {
    // No time zone is given, so the value is local time, matching setTimestampToNow.
    return QDateTime(QDate(timestamp_.year, timestamp_.month, timestamp_.day),
                     QTime(timestamp_.hour, timestamp_.minute, timestamp_.second, timestamp_.millisecond));
}

void RecordCapture::setTimestampToNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    timestamp_ = {date.year(),   date.month(),  date.day(), time.hour(),
                  time.minute(), time.second(), time.msec()};
    emit timestampRecordChanged();
}

// A deleted capture reports not-available whatever its entries are. An empty one reports an error.
// Otherwise the result folds every entry through worse(), starting from not-available.
StatusSeverityLevel::Level RecordCapture::overallStatus() const {
    if (deleted_) {
        return StatusSeverityLevel::StatusNotAvailable;
    }
    if (cameraData_.isEmpty()) {
        return StatusSeverityLevel::StatusError;
    }
    StatusSeverityLevel::Level worst = StatusSeverityLevel::StatusNotAvailable;
    for (const RecordCameraData* data : cameraData_) {
        worst = StatusSeverityLevel::worse(worst, data->status());
    }
    return worst;
}

QString RecordCapture::displayName() const {
    return aliasName_.isEmpty() ? timestampRecord() : aliasName_;
}

void RecordCapture::addCameraData(Camera* camera, bool success) {
    cameraData_.append(RecordCameraData::fromCamera(context_, camera, success, this));
    emit recordCameraDataChanged();
}

// An empty capture asks its project to remove it and skips captureCompleted. Because that
// connection is queued, this object is still alive on return.
bool RecordCapture::checkCompleted(const QStringList& serialNumbers) {
    if (cameraData_.isEmpty()) {
        log(LogLevel::Info, "Capture contains no valid data, remove from project.");
        emit removeCapture(this);
        return false;
    }
    QList<RecordCameraData*> ordered;
    // For each serial, the first entry with that serial is taken. Example: serials [B, A] and
    // entries A (folder), C (not displayed, folder "x") and D (not displayed, no folder) give [A,
    // C]; B has no entry and D is dropped.
    for (const QString& serial : serialNumbers) {
        const auto found =
            std::find_if(cameraData_.begin(), cameraData_.end(),
                         [&](const RecordCameraData* d) { return d->cameraSerialNumber() == serial; });
        if (found != cameraData_.end()) {
            ordered.append(*found);
        }
    }
    // A camera removed from the system during the take is no longer displayed, but its server holds what it
    // recorded: an entry with a folder (saved frames, or frames awaiting recovery) stays, after the others.
    for (RecordCameraData* data : cameraData_) {
        if (!ordered.contains(data) && !data->recordPath().isEmpty()) {
            ordered.append(data);
        }
    }
    cameraData_ = ordered;
    emit recordCameraDataChanged();
    // Totals are set before captureCompleted, so the project saves the final values.
    updateTotals();
    if (incomplete()) {
        log(LogLevel::Warning,
            "Capture incomplete: the frames its servers saved are recovered when they answer");
    } else {
        log(LogLevel::Debug, "Capture complete");
    }
    emit captureCompleted();
    return true;
}

void RecordCapture::addInterruptedCameraData(Camera* camera) {
    cameraData_.append(RecordCameraData::interrupted(context_, camera, this));
    emit recordCameraDataChanged();
}

bool RecordCapture::incomplete() const {
    return std::any_of(cameraData_.begin(), cameraData_.end(),
                       [](const RecordCameraData* data) { return data->awaitsRecovery(); });
}

bool RecordCapture::recoverCameraData(const QString& serverAddress, int serverPort, const QString& directory,
                                      const tessel::RecordingMetadata& metadata) {
    // Address, port, directory and waiting state must all match. A recording already recovered
    // into a non-waiting entry is not matched again.
    const auto found = std::find_if(cameraData_.begin(), cameraData_.end(), [&](const RecordCameraData* d) {
        return d->awaitsRecovery() && d->serverAddress() == serverAddress && d->serverPort() == serverPort &&
               d->recordPath() == directory;
    });
    if (found == cameraData_.end()) {
        return false;
    }
    // The replacement takes the old entry's place, so the display order is kept.
    RecordCameraData* old = *found;
    *found = old->recovered(metadata, this);
    log(LogLevel::Info,
        fmt::format("[camera:{}] recovered {} frames ({} bad) from {}", old->cameraSerialNumber(),
                    (*found)->totalFrames(), (*found)->badFrames(), directory));
    // The old entry is still read by the log line above and is deleted only later, for callers
    // still holding it.
    old->deleteLater();
    emit recordCameraDataChanged();
    updateTotals();
    emit captureCompleted();
    return true;
}

// Only successful entries count; with none, all three totals are 0. Example: (100 frames, 2 bad,
// 60 fps), (98, 0, 30) and one failure give a minimum of 98 frames, 2 bad and 30 fps.
void RecordCapture::updateTotals() {
    bool any = false;
    int minFrames = 0, bad = 0, minRate = 0;
    for (const RecordCameraData* data : cameraData_) {
        if (!data->success()) {
            continue;
        }
        minFrames = any ? std::min(minFrames, data->totalFrames()) : data->totalFrames();
        minRate = any ? std::min(minRate, data->frameRate()) : data->frameRate();
        bad += data->badFrames();
        any = true;
    }
    setTotals(minFrames, bad, minRate);
}

// Each total emits its own signal, and only when its value changes.
void RecordCapture::setTotals(int minFrameCount, int badFrameCount, int minFrameRate) {
    if (minFrameCount != minFrameCount_) {
        minFrameCount_ = minFrameCount;
        emit minFrameCountChanged();
    }
    if (badFrameCount != badFrameCount_) {
        badFrameCount_ = badFrameCount;
        emit badFrameCountChanged();
    }
    if (minFrameRate != minFrameRate_) {
        minFrameRate_ = minFrameRate;
        emit minFrameRateChanged();
    }
}

// Repeated calls emit nothing. Only readJson can clear the flag again.
void RecordCapture::markDeleted() {
    if (deleted_) {
        return;
    }
    deleted_ = true;
    emit deletedChanged();
}

RecordCameraData* RecordCapture::cameraDataAt(int index) const {
    // Out-of-range indices give nullptr rather than failing.
    return index >= 0 && index < numCameras() ? cameraData_[index] : nullptr;
}

QList<RecordCameraData*> RecordCapture::cameraDataOnServer(Server* server) const {
    // `server` and its info are dereferenced, so neither may be null.
    return cameraDataOnServer(server->info()->ip(), server->info()->port());
}

QList<RecordCameraData*> RecordCapture::cameraDataOnServer(const QString& serverAddress,
                                                           int serverPort) const {
    QList<RecordCameraData*> onServer;
    for (RecordCameraData* data : cameraData_) {
        // Both address and port must match, since two servers may share a host.
        if (data->serverAddress() == serverAddress && data->serverPort() == serverPort) {
            onServer.append(data);
        }
    }
    return onServer;
}

void RecordCapture::log(LogLevel level, const std::string& message) const {
    // Without a log list, the message is dropped.
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[capture:{}] {}", displayName(), message));
    }
}

} // namespace vela
