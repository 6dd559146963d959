/*
 * Runs exports one item at a time. Exportable items wait in a queue of guarded pointers,
 * startNextExport gives the head item to the servers, and the server list's
 * allServersFinishedExport signal ends it. On that signal the manager calls the item's
 * exportFinished with the post-export script path, unless the export was cancelled or a part
 * failed, and then starts the next item. Pausing stops only the hand-over between items. The
 * script path and the export format are read from a JSON file at construction and written back at
 * destruction.
 */
#include "takes/ExportManager.h"

#include "files/ClientFiles.h"
#include "log/LogMessageList.h"
#include "servers/ExportPartOutcome.h"
#include "servers/Exportable.h"
#include "servers/ServerList.h"
#include "settings/ApplicationContext.h"

#include "tessel/GeneralUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace vela {

namespace {

constexpr const char* kConfigFileName = "exportConfig.json";
constexpr const char* kScriptKey = "postExportScript";
constexpr const char* kFormatKey = "exportFormat";

} // namespace

ExportManager::ExportManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList) {
    // Read before any outside object can connect, so the change signals emitted while loading
    // reach no one; the values just set the starting state.
    loadConfig();
    if (serverList_ != nullptr) {
        connect(serverList_, &ServerList::allServersFinishedExport, this,
                &ExportManager::serversFinishedCurrentExport);
    }
}

ExportManager::~ExportManager() {
    // Writes the current values even if unchanged; if the file cannot be opened, the file already
    // on disk is left as it is.
    saveConfig();
}

// Destroyed entries, still held as null guarded pointers, are skipped here, not removed; the rest
// keep queue order.
QList<Exportable*> ExportManager::exportQueue() const {
    QList<Exportable*> items;
    for (const QPointer<Exportable>& item : exportQueue_) {
        if (!item.isNull()) {
            items << item.data();
        }
    }
    return items;
}

QVariantList ExportManager::exportQueueVariant() const {
    QVariantList items;
    for (Exportable* item : exportQueue()) {
        items << QVariant::fromValue(item);
    }
    return items;
}

// Only the low 8 bits count and anything above EXPORT_H265 is clamped to it. The result is never
// negative: -1 keeps 255, and 256 keeps 0.
ExportFormat ExportManager::narrowExportFormat(int value) {
    const int low = value & 0xff;
    return static_cast<ExportFormat>(low > EXPORT_H265 ? EXPORT_H265 : low);
}

void ExportManager::setExportFormatInt(int format) {
    const ExportFormat narrowed = narrowExportFormat(format);
    if (narrowed != exportFormat_) {
        exportFormat_ = narrowed;
        emit exportFormatChanged();
    }
}

void ExportManager::setPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    emit pausedChanged();
    // Unpausing resumes only when nothing is running and items wait; pausing never stops the
    // export in progress.
    if (!paused_ && !exportQueue_.isEmpty() && !exporting_) {
        startNextExport();
    }
}

bool ExportManager::enqueueExport(Exportable* toExport) {
    // Only live queued entries count as duplicates. The running item has already left the queue,
    // so it can be queued again; UniqueConnection keeps that from connecting its destroyed signal
    // twice.
    if (toExport == nullptr || exportQueue().contains(toExport)) {
        return false;
    }
    connect(toExport, &QObject::destroyed, this, &ExportManager::forgetDestroyedItems, Qt::UniqueConnection);
    exportQueue_.append(toExport);
    emit exportQueueChanged();
    if (!exporting_ && !paused_) {
        startNextExport();
    }
    return true;
}

void ExportManager::startNextExport() {
    // A loop, not recursion: items no server takes finish at once and hand over to the next one here.
    for (;;) {
        // Null entries must go before takeFirst, whose item is used at once without a check.
        dropDestroyedFromQueue();
        if (exportQueue_.isEmpty()) {
            endCurrent();
            return;
        }
        // From here the item is no longer in the queue and is followed only through
        // currentExport_.
        Exportable* item = exportQueue_.takeFirst().data();
        emit exportQueueChanged();
        setCancelled(false);
        exporting_ = true;
        // Cleared so a destruction of this item is reported and cancelled once, in
        // forgetDestroyedItems.
        currentGone_ = false;
        currentName_ = item->displayName();
        if (currentExport_.data() != item) {
            currentExport_ = item;
            emit currentExportChanged();
        }
        const QString target = item->exportAbsolutePath();
        log(LogLevel::Info, "[export:{}] [target:{}] Starting export ", currentName_, target);
        // A relative target would land in each server's own working folder, and the export would look fine.
        if (target.isEmpty() || QDir::isRelativePath(target)) {
            log(LogLevel::Error, "[export:{}] No export location is set, the export is not started",
                currentName_);
        } else if (serverList_ != nullptr) {
            serverList_->startExportOnServers(item, exportFormat_);
            // Once any server has taken a part, the export finishes asynchronously in
            // serversFinishedCurrentExport.
            if (!serverList_->exportingServers().isEmpty()) {
                return;
            }
            log(LogLevel::Error, "[export:{}] No server took a part of the export, the export failed",
                currentName_);
        }
        // Failed: no export location is recorded and no script runs.
        exporting_ = false;
        // While paused, a failed item ends the run. Otherwise the loop goes straight on to the
        // next queued item.
        if (paused_) {
            endCurrent();
            return;
        }
    }
}

void ExportManager::serversFinishedCurrentExport() {
    if (!exporting_) {
        // A late answer (for instance of a server that came back after the item was given up).
        log(LogLevel::Debug, "Export completion without a current export ignored");
        return;
    }
    exporting_ = false;
    // A cancelled export neither reports part failures nor calls exportFinished, so the item is
    // not recorded as exported.
    if (currentCancelled_) {
        log(LogLevel::Info, "[export:{}] Finished cancelling export", currentName_);
    } else if (!reportPartsFailed() && !currentExport_.isNull()) {
        currentExport_->exportFinished(scriptPath_);
    }
    if (paused_) {
        endCurrent();
    } else {
        startNextExport();
    }
}

// True only when a server reported a failure; missing frames give only a warning. Failures {srvA:
// "disk full", srvB: "timeout"} are logged as "srvA (disk full), srvB (timeout)", in the map's key
// order.
bool ExportManager::reportPartsFailed() {
    if (serverList_ == nullptr) {
        return false;
    }
    // Frames a take counted bad were never on disk: the export is whole without them, and says so once.
    if (const QMap<QString, quint64>& missing = serverList_->exportMissingFrames(); !missing.isEmpty()) {
        log(LogLevel::Warning, "[export:{}] {} were not in the recording", currentName_,
            ExportPartOutcome::describe(missing));
    }
    QStringList failedOn;
    const QMap<QString, QString>& failures = serverList_->exportFailures();
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        failedOn << QStringLiteral("%1 (%2)").arg(it.key(), it.value());
    }
    if (failedOn.isEmpty()) {
        return false;
    }
    // Not recorded as exported: its files are not all where the export location would say.
    log(LogLevel::Error, "[export:{}] Export failed on {}; the item is not marked as exported", currentName_,
        failedOn.join(QStringLiteral(", ")));
    return true;
}

// Returns to idle; currentExportChanged fires only if an item was still held.
void ExportManager::endCurrent() {
    exporting_ = false;
    setCancelled(false);
    currentName_.clear();
    if (!currentExport_.isNull()) {
        currentExport_ = nullptr;
        emit currentExportChanged();
    }
}

void ExportManager::setCancelled(bool cancelled) {
    if (currentCancelled_ != cancelled) {
        currentCancelled_ = cancelled;
        emit currentCancelledChanged();
    }
}

// Ignored when idle or already cancelling. The export itself still ends through
// serversFinishedCurrentExport once the servers stop.
void ExportManager::cancelCurrentExport() {
    if (!exporting_ || currentCancelled_) {
        return;
    }
    setCancelled(true);
    log(LogLevel::Debug, "[export:{}] Cancelling export", currentName_);
    if (serverList_ != nullptr) {
        serverList_->cancelExportOnAllServers();
    }
}

void ExportManager::forgetDestroyedItems() {
    // The guarded pointers are already cleared when an item's destroyed signal arrives.
    if (dropDestroyedFromQueue()) {
        emit exportQueueChanged();
    }
    // Every queued item's destruction also lands here, so currentGone_ limits the warning and
    // cancel to once per export.
    if (exporting_ && currentExport_.isNull() && !currentGone_) {
        currentGone_ = true;
        log(LogLevel::Warning, "[export:{}] The item was removed during its export", currentName_);
        emit currentExportChanged();
        // The servers stop, and their completion starts the next item.
        cancelCurrentExport();
    }
}

bool ExportManager::dropDestroyedFromQueue() {
    // A guarded pointer of a destroyed item equals a null one, so exactly those entries go;
    // returns whether any did.
    return exportQueue_.removeAll(QPointer<Exportable>()) > 0;
}

// Indexes are positions in the stored queue: for three items, moveExport(0, 2) puts the head last,
// and moveExport(0, 3) does nothing.
void ExportManager::moveExport(int from, int to) {
    const int size = static_cast<int>(exportQueue_.size());
    if (from < 0 || from >= size || to < 0 || to >= size || from == to) {
        return;
    }
    exportQueue_.move(from, to);
    emit exportQueueChanged();
}

void ExportManager::removeFromQueue(Exportable* toRemove) {
    // Removes every entry for the item; the running item is no longer queued, so its export goes
    // on.
    if (toRemove != nullptr && exportQueue_.removeAll(QPointer<Exportable>(toRemove)) > 0) {
        emit exportQueueChanged();
    }
}

// Only waiting items are dropped; the running export continues.
void ExportManager::clearExportQueue() {
    if (!exportQueue_.isEmpty()) {
        exportQueue_.clear();
        emit exportQueueChanged();
    }
}

void ExportManager::setPostExportScriptUrl(QUrl scriptUrl) {
    // An empty URL clears the path, and a non-file URL also gives an empty path; the path goes to
    // exportFinished when an export completes.
    const QString path = scriptUrl.isEmpty() ? QString() : scriptUrl.toLocalFile();
    if (path != scriptPath_) {
        scriptPath_ = path;
        emit postExportScriptPathChanged();
    }
}

// A name that throws is logged and refused. A recording with no extension always qualifies, raw
// needs a format ordered at or below EXPORT_JPEG, and H.264 or H.265 only export to their own
// codec.
bool ExportManager::isExportFromExtSupported(QString fileExtensionName) {
    tessel::RecordingFileExtension extension = tessel::EXTENSION_NONE;
    try {
        extension = GeneralUtility::RecordingFileExtensionFromName(fileExtensionName.toStdString());
    } catch (const std::exception& error) {
        log(LogLevel::Error, "Error checking if export from extension '{}' is supported. {}",
            fileExtensionName, error.what());
        return false;
    }
    switch (extension) {
    case tessel::EXTENSION_NONE:
        return true;
    case tessel::EXTENSION_RAW:
        return exportFormat_ <= EXPORT_JPEG;
    case tessel::EXTENSION_H264:
        return exportFormat_ == EXPORT_H264;
    case tessel::EXTENSION_H265:
        return exportFormat_ == EXPORT_H265;
    }
    return false;
}

// A missing file quietly keeps the defaults, and so does a file that fails to parse, with an error
// logged. A script key that is absent or not a string gives an empty path.
void ExportManager::loadConfig() {
    const QString path = appDataFilePath(kConfigFileName);
    if (!QFileInfo::exists(path)) {
        log(LogLevel::Debug, "No export configuration file found at {}", path);
        return;
    }
    const std::optional<QJsonObject> config = readJsonFile(path.toStdString());
    if (!config) {
        log(LogLevel::Error, "Failed to load export configuration file from {}", path);
        return;
    }
    const QJsonValue script = config->value(kScriptKey);
    const QString scriptPath = script.isString() ? script.toString() : QString();
    if (scriptPath != scriptPath_) {
        scriptPath_ = scriptPath;
        emit postExportScriptPathChanged();
    }
    const QJsonValue format = config->value(kFormatKey);
    const double number = format.isDouble() ? format.toDouble() : 0.0;
    // Only integral numbers count; the low 8 bits are taken as the stored value's own bits.
    const bool integral = std::abs(number) < 1e15 && std::trunc(number) == number;
    setExportFormatInt(integral ? static_cast<int>(static_cast<qint64>(number) & 0xff) : 0);
}

void ExportManager::saveConfig() const {
    QJsonObject config;
    config.insert(kScriptKey, scriptPath_);
    // Stored as the enum's integer, which loadConfig reads back through the same narrowing.
    config.insert(kFormatKey, static_cast<int>(exportFormat_));
    QFile file(appDataFilePath(kConfigFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return;
    }
    file.write(QJsonDocument(config).toJson(QJsonDocument::Indented));
}

// Each message gets the "[exporter]" prefix; with no log list in the context, it is dropped.
void ExportManager::writeLog(LogLevel level, const std::string& message) const {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[exporter] {}", message));
    }
}

} // namespace vela
