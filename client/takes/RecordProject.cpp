/*
 * Keeps a project's takes, background captures and calibration captures in three object lists that
 * also serve as item models, and builds them from, or turns them into, the project's JSON object.
 * New captures get unique display names, with a "_take" number added to each alias, and the next
 * suggested alias counts on from the last one in the matching list. Removing a capture also
 * unlinks it from every take that used it as background or calibration. Changes are not written
 * here: saveProject is emitted with the project, and whoever is connected to it writes the file.
 */
#include "takes/RecordProject.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "takes/JsonFields.h"
#include "takes/RecordTake.h"

#include "platform/graph/ObjectListModel.h"

#include <QRegularExpression>

#include <fmt/format.h>

namespace vela {

namespace {

// The whole name must end in "_take" and digits: "run_take3" matches, while "run_take3x" and
// "take3" do not.
bool hasTakeNumber(const QString& name) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(".*_take[0-9]+"));
    return pattern.match(name).hasMatch();
}

// Copies only the pointers; the objects stay owned by the project.
template <typename T> QList<T*> toQList(const platform::graph::ObjectList<T>& list) {
    return QList<T*>(list.begin(), list.end());
}

} // namespace

// "run" becomes "run_take1", and "run_take4" is kept as it is.
QString firstTakeName(const QString& name) {
    return hasTakeNumber(name) ? name : name + QStringLiteral("_take1");
}

// A name with no take number counts as take 1, so "run" gives "run_take2". Otherwise only the
// trailing digits are replaced: "run_take9" gives "run_take10", and "run_take007" gives
// "run_take8" because the leading zeros are lost in the number.
QString nextTakeName(const QString& name) {
    if (!hasTakeNumber(name)) {
        return name + QStringLiteral("_take2");
    }
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    const int last = static_cast<int>(name.lastIndexOf(nonDigit));
    const qulonglong number = name.mid(last + 1).toULongLong();
    return name.left(last + 1) + QString::number(number + 1);
}

// The project's export path hangs below `rootPath`, which the project does not own and which must
// outlive it.
RecordProject::RecordProject(const ApplicationContext& context, const ExportPath* rootPath,
                             const QString& name, QObject* parent)
    : QObject(parent), context_(context), name_(name), exportPath_(rootPath, name) {}

// Emits only on a real change, so listeners see each switch once.
void RecordProject::setRecording(bool recording) {
    if (recording == recording_) {
        return;
    }
    recording_ = recording;
    emit recordingChanged();
}

RecordProject::~RecordProject() = default;

// Backgrounds and calibrations are read before the takes because the takes are handed both lists
// to find their own background and calibration. A missing key reads as an empty array, and so as
// an empty list. `lastDiskClear` is passed on to every capture.
RecordProject* RecordProject::fromJson(const ApplicationContext& context, const QJsonObject& object,
                                       const ExportPath* rootPath, const QDateTime& lastDiskClear,
                                       QObject* parent) {
    auto* project = new RecordProject(context, rootPath, json::text(object, "projectName"), parent);
    const auto read = [&](const char* key, int kind, platform::graph::ObjectList<RecordCapture>& list) {
        for (RecordCapture* capture :
             RecordCapture::listFromJson(context, object.value(QLatin1String(key)).toArray(), kind,
                                         lastDiskClear, &project->exportPath_, project)) {
            list.append(capture);
        }
    };
    read("backgroundCaptures", RecordCapture::BACKGROUND_CAPTURE, project->backgrounds_);
    read("calibrationCaptures", RecordCapture::CALIBRATION_CAPTURE, project->calibrations_);
    for (RecordTake* take :
         RecordTake::listFromJson(context, object.value("recordTakes").toArray(), lastDiskClear, project,
                                  &project->exportPath_, project->backgrounds(), project->calibrations())) {
        project->takes_.append(take);
    }
    return project;
}

// Uses the same keys that fromJson reads, so a saved project loads back with the same three lists.
QJsonObject RecordProject::toJson() const {
    return QJsonObject{
        {"projectName", name_},
        {"recordTakes", RecordTake::listToJson(takes())},
        {"backgroundCaptures", RecordCapture::listToJson(backgrounds())},
        {"calibrationCaptures", RecordCapture::listToJson(calibrations())},
    };
}

QList<RecordTake*> RecordProject::takes() const {
    return toQList(takes_);
}

QList<RecordCapture*> RecordProject::backgrounds() const {
    return toQList(backgrounds_);
}

QList<RecordCapture*> RecordProject::calibrations() const {
    return toQList(calibrations_);
}

QAbstractItemModel* RecordProject::takesModel() {
    return takes_.model();
}

QAbstractItemModel* RecordProject::backgroundsModel() {
    return backgrounds_.model();
}

QAbstractItemModel* RecordProject::calibrationsModel() {
    return calibrations_.model();
}

// Returns the new take's capture, not the take itself, or null (logged) when a take already has
// that display name.
RecordCapture* RecordProject::userAddNewTake(QString captureName, RecordCapture* background,
                                             RecordCapture* calibration) {
    for (const RecordTake* take : takes_) {
        if (take->displayName() == captureName) {
            log(LogLevel::Error,
                fmt::format("Take name {} already exists in this project. Take names must be unique.",
                            captureName));
            return nullptr;
        }
    }
    auto* take =
        new RecordTake(context_, this, &exportPath_, background, calibration, firstTakeName(captureName));
    takes_.append(take);
    emit recordTakesChanged();
    log(LogLevel::Info, fmt::format("New take: {}", captureName));
    return take->capture();
}

RecordCapture* RecordProject::userAddNewBackgroundCapture(QString backgroundName) {
    if (nameTaken(backgrounds_, backgroundName,
                  "Background name {} already exists in this project. Background names must be unique.")) {
        return nullptr;
    }
    RecordCapture* capture = addCapture(backgrounds_, backgroundName, RecordCapture::BACKGROUND_CAPTURE);
    emit backgroundCapturesChanged();
    log(LogLevel::Info, fmt::format("New backgound capture: {}", backgroundName));
    return capture;
}

RecordCapture* RecordProject::userAddNewCalibrationCapture(QString calibrationName) {
    if (nameTaken(calibrations_, calibrationName,
                  "Calibration name {} already exists in this project. Calibration names must be unique.")) {
        return nullptr;
    }
    RecordCapture* capture = addCapture(calibrations_, calibrationName, RecordCapture::CALIBRATION_CAPTURE);
    emit calibrationCapturesChanged();
    log(LogLevel::Info, fmt::format("New calibration capture: {}", calibrationName));
    return capture;
}

// `duplicateMessage` is a format string with one {} for the name, so it is checked only at run
// time.
bool RecordProject::nameTaken(const platform::graph::ObjectList<RecordCapture>& list, const QString& name,
                              const char* duplicateMessage) const {
    for (const RecordCapture* capture : list) {
        if (capture->displayName() == name) {
            log(LogLevel::Error, fmt::format(fmt::runtime(duplicateMessage), name));
            return true;
        }
    }
    return false;
}

// The capture is a child of the project. The caller emits the list's change signal.
RecordCapture* RecordProject::addCapture(platform::graph::ObjectList<RecordCapture>& list,
                                         const QString& name, int kind) {
    auto* capture = new RecordCapture(context_, firstTakeName(name), kind, &exportPath_, this);
    list.append(capture);
    return capture;
}

// Counts on from the alias of the last capture in the matching list: if the last take is
// "run_take3", this gives "run_take4". An empty list gives the bare word. Every type other than
// performance and background falls to calibrations.
QString RecordProject::getNextRecordingName(RecordCapture::RECORD_CAPTURE_TYPE captureType) const {
    switch (captureType) {
    case RecordCapture::PERFORMANCE_CAPTURE:
        return takes_.isEmpty() ? QStringLiteral("capture")
                                : nextTakeName(takes_.at(takes_.size() - 1)->capture()->aliasName());
    case RecordCapture::BACKGROUND_CAPTURE:
        return backgrounds_.isEmpty() ? QStringLiteral("background")
                                      : nextTakeName(backgrounds_.at(backgrounds_.size() - 1)->aliasName());
    default:
        return calibrations_.isEmpty()
                   ? QStringLiteral("calibration")
                   : nextTakeName(calibrations_.at(calibrations_.size() - 1)->aliasName());
    }
}

// Ids are record timestamps. An empty id matches nothing, even a capture whose timestamp is empty.
RecordCapture* RecordProject::findCaptureById(const QList<RecordCapture*>& captures, const QString& id) {
    if (id.isEmpty()) {
        return nullptr;
    }
    for (RecordCapture* capture : captures) {
        if (capture->timestampRecord() == id) {
            return capture;
        }
    }
    return nullptr;
}

// Backgrounds come first, then calibrations, then each take's capture.
QList<RecordCapture*> RecordProject::allCaptures() const {
    QList<RecordCapture*> all = backgrounds() + calibrations();
    for (const RecordTake* take : takes_) {
        all.append(take->capture());
    }
    return all;
}

// Also asks for a fresh suggested name, since the last alias may have changed.
void RecordProject::saveRequest() {
    emit saveProject(this);
    emit changeSuggestedName();
}

// The capture may be a background, a calibration or a take's own capture, and all three are
// checked. The project is saved only when something changed, but `toRemove` is always disposed of,
// on a later turn of the event loop.
void RecordProject::removeRequest(RecordCapture* toRemove) {
    if (toRemove == nullptr) {
        return;
    }
    bool changed = false;
    if (backgrounds_.remove(toRemove)) {
        emit backgroundCapturesChanged();
        changed = true;
    }
    if (calibrations_.remove(toRemove)) {
        emit calibrationCapturesChanged();
        changed = true;
    }
    // The takes are collected first and removed afterwards, so takes_ is not changed while it is
    // being walked.
    QList<RecordTake*> emptied;
    for (RecordTake* take : takes_) {
        if (take->background() == toRemove) {
            take->setBackground(nullptr);
            changed = true;
        }
        if (take->calibration() == toRemove) {
            take->setCalibration(nullptr);
            changed = true;
        }
        if (take->capture() == toRemove) {
            emptied.append(take);
        }
    }
    for (RecordTake* take : emptied) {
        takes_.remove(take);
        // Nothing refers to a take without its capture; it goes with it.
        take->deleteLater();
    }
    if (!emptied.isEmpty()) {
        emit recordTakesChanged();
        changed = true;
    }
    if (changed) {
        emit saveProject(this);
        emit changeSuggestedName();
    }
    toRemove->deleteLater();
}

// Each line carries the project's name, for example "[project:studio] New take: run".
void RecordProject::log(LogLevel level, const std::string& message) const {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[project:{}] {}", name_, message));
    }
}

} // namespace vela
