/*
 * Builds the client's back end and keeps the system configuration file in step with the server
 * list. The constructor creates the settings and the models under unique_ptrs, hands them to Qt
 * ownership, wires their signals and then loads the file. The result of that load sets
 * systemInitialised_, which every later write checks first. saveSystemInfo writes the server
 * list's JSON and watches the secret stores the save starts; secretStored and finishSecretStores
 * then call dropStoredPasswordsFromFile, which rewrites only the "auth" fields of the file on
 * disk. exportSystemInfo copies the saved file without passwords, and importSystemInfo validates a
 * file, backs up the current one, replaces it and asks the application to close.
 */
#include "app/CLumoraBackEnd.h"

#include "cameras/Camera.h"
#include "files/ClientFiles.h"
#include "log/LogMessageList.h"
#include "platform/graph/ObjectListModel.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerSecret.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace vela {

namespace {

// Hands an object created without a parent to the back end.
template <typename T> T* adopt(std::unique_ptr<T>& object, QObject* parent) {
    // The parent is set before the unique_ptr lets go, so the object is always owned, first by the
    // unique_ptr and then by the QObject parent.
    object->setParent(parent);
    return object.release();
}

bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload never throws. If the parent folder cannot be searched, for example,
    // exists is false with error set, and the function returns true.
    const bool exists = std::filesystem::exists(path, error);
    // A file the system cannot even look at counts as present: reading it then fails, and the system is
    // not initialised rather than taken for empty.
    return exists || error;
}

std::filesystem::path backupPath(const std::filesystem::path& path) {
    std::filesystem::path backup = path;
    // += appends to the file name itself, unlike /=, so "config/systemInfo.json" becomes
    // "config/systemInfo.json.old" in the same folder.
    backup += ".old";
    return backup;
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The system configuration's root object, or why it cannot be taken as the system: unreadable, not JSON, a
// root that is no object, or "servers" or "displayGroups" that are no list of objects. Read as an empty
// system, such a file would be replaced by that empty system at the next save.
std::optional<QJsonObject> readSystemFile(const std::filesystem::path& path, QString& reason) {
    QFile file(pathText(path));
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return std::nullopt;
    }
    // Value-initialised so that error is NoError unless fromJson reports a failure.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // For example "unterminated object at offset 118", naming the byte position where parsing
        // stopped.
        reason = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        reason = QStringLiteral("the root is no object");
        return std::nullopt;
    }
    QJsonObject root = document.object();
    // A missing key passes and is left to ServerList::fromJson, so "{}" or a root holding only
    // other keys is accepted as a system.
    for (const QString& key : {QStringLiteral("servers"), QStringLiteral("displayGroups")}) {
        if (!root.contains(key)) {
            continue;
        }
        const QJsonValue value = root.value(key);
        if (!value.isArray()) {
            reason = QStringLiteral("\"%1\" is no list").arg(key);
            return std::nullopt;
        }
        const QJsonArray elements = value.toArray();
        // One stray value is enough to reject the file: "servers": [{...}, 3] fails here even
        // though its first entry is an object.
        if (std::any_of(elements.begin(), elements.end(),
                        [](const QJsonValue& element) { return !element.isObject(); })) {
            reason = QStringLiteral("\"%1\" holds an entry that is no object").arg(key);
            return std::nullopt;
        }
    }
    return root;
}

// The system with every server's "auth" blanked, for copies that leave this machine.
QJsonObject withoutPasswords(QJsonObject system) {
    // A missing "servers" reads as an empty array, so the copy gains "servers": [] when it is
    // inserted back below.
    QJsonArray servers = system.value(QStringLiteral("servers")).toArray();
    for (auto entry = servers.begin(); entry != servers.end(); ++entry) {
        QJsonObject server = entry->toObject();
        // insert replaces an existing "auth" and adds an empty one to entries that had none. The
        // caller's object is untouched because the parameter is a copy.
        server.insert(QStringLiteral("auth"), QString());
        *entry = server;
    }
    system.insert(QStringLiteral("servers"), servers);
    return system;
}

} // namespace

CLumoraBackEnd::CLumoraBackEnd(QObject* parent) : QObject(parent) {
    // The settings come first: they open the log file and hold the context every model borrows.
    auto config = std::make_unique<AppConfigManager>();
    const ApplicationContext& context = config->applicationContext();
    // Until every model exists, each one is held by a unique_ptr, so if a later constructor
    // throws, the objects already made are deleted.
    auto serverlist = std::make_unique<ServerList>(context);
    auto histogram = std::make_unique<Histogram>();
    auto focusTool = std::make_unique<FocusTool>();
    auto lut = std::make_unique<Lut>(context);
    auto selectedCamera = std::make_unique<SelectedCamera>();
    auto recordDatabase = std::make_unique<RecordDatabase>(context);
    auto projectChoice = std::make_unique<ProjectChoice>(recordDatabase.get());
    // The managers receive the server list and the recording manager as raw pointers. Since they
    // are adopted before those objects, they are deleted before what they point at.
    auto playback = std::make_unique<PlaybackManager>(context, serverlist.get());
    auto recording = std::make_unique<RecordingManager>(context, serverlist.get());
    auto exporter = std::make_unique<ExportManager>(context, serverlist.get());
    auto pipeline = std::make_unique<PipelineManager>(context, serverlist.get(), recording.get());

    // Children are deleted in the order they were adopted.
    pipeline_ = adopt(pipeline, this);
    exporter_ = adopt(exporter, this);
    recording_ = adopt(recording, this);
    playback_ = adopt(playback, this);
    projectChoice_ = adopt(projectChoice, this);
    recordDatabase_ = adopt(recordDatabase, this);
    selectedCamera_ = adopt(selectedCamera, this);
    lut_ = adopt(lut, this);
    focusTool_ = adopt(focusTool, this);
    histogram_ = adopt(histogram, this);
    serverlist_ = adopt(serverlist, this);
    config_ = adopt(config, this);

    // Matched by signature at run time: the typed form needs the camera class complete, which this library
    // does not depend on.
    connect(serverlist_, SIGNAL(camerasRemovedFromSystem(std::vector<vela::Camera*>)), selectedCamera_,
            SLOT(camerasRemoved(std::vector<vela::Camera*>)));
    // The Lut only asks; the back end picks the target cameras in applyLutToCameras, from the
    // selection or from all of them.
    connect(lut_, &Lut::sendLutToCameras, this, &CLumoraBackEnd::applyLutToCameras);
    connect(config_, &AppConfigManager::thumbnailDisplayFrameRateChanged, serverlist_,
            &ServerList::resetAllThumbnails);
    // Using playback_ as the context ties the connection to its lifetime. The lambda ignores what
    // the signal carries, because frame rate and image factor both lead to the same refresh.
    connect(config_, &AppConfigManager::playbackDisplayFrameRateChanged, playback_,
            [this] { playback_->displaySettingsChanged(); });
    connect(config_, &AppConfigManager::playbackImageFactorChanged, playback_,
            [this] { playback_->displaySettingsChanged(); });
    // Takes that ended before their frames were accounted for (a server lost, in this run or an earlier
    // one) are filled in from their servers whenever those are up.
    recording_->recovery()->watch(recordDatabase_);

    // Called last, after every connection is made, so whatever ServerList emits while loading
    // reaches its receivers.
    loadSystemInfo();
}

QString CLumoraBackEnd::applicationVersion() const {
    return QStringLiteral(LUMORA_APPLICATION_VERSION);
}

bool CLumoraBackEnd::velaIsLinux() const {
#ifdef Q_OS_LINUX
    return true;
#else
    return false;
#endif
}

void CLumoraBackEnd::setShowAllAutoAlgorithmRegions(bool show) {
    // Setting the same value again emits nothing and does not touch the server list.
    if (show == showAllAutoAlgorithmRegions_) {
        return;
    }
    showAllAutoAlgorithmRegions_ = show;
    emit showAllAutoAlgorithmRegionsChanged();
    serverlist_->showAutoAlgorithmRegions(show);
}

QString CLumoraBackEnd::localUserName() const {
    // An unset or empty USERNAME falls through to USER, and when both are empty the result is
    // empty.
    const QString userName = environmentVariable(QStringLiteral("USERNAME"));
    return userName.isEmpty() ? environmentVariable(QStringLiteral("USER")) : userName;
}

Qt::ItemDataRole CLumoraBackEnd::getQcmItemDataRoleEnum() const {
    return static_cast<Qt::ItemDataRole>(platform::graph::kItemDataRole);
}

void CLumoraBackEnd::registerThumbnailPainterLive(CThumbnailPainterLive* painter, Camera* camera) {
    if (painter == nullptr) {
        return;
    }
    // Without a camera, the painter is wired only to the histogram and the focus tool and is not
    // recorded.
    if (camera != nullptr) {
        camera->attachThumbnailPainter(painter);
        // Drops entries whose camera has been destroyed (the QPointer reads null) and any earlier
        // entry for this camera. Registering painter B for camera C after painter A replaces A's
        // entry, so a later unregister of A leaves C attached to B.
        std::erase_if(attachedPainters_, [camera](const AttachedPainter& attached) {
            return attached.camera.isNull() || attached.camera == camera;
        });
        attachedPainters_.push_back({camera, painter});
    }
    // Qt::UniqueConnection makes a repeat registration harmless; without it, each selected image
    // would reach the histogram and the focus tool once per registration.
    connect(painter, &CThumbnailPainterLive::newSelectedImage, histogram_, &Histogram::newImage,
            Qt::UniqueConnection);
    connect(painter, &CThumbnailPainterLive::newSelectedToolImages, focusTool_, &FocusTool::newImages,
            Qt::UniqueConnection);
    connect(focusTool_, &FocusTool::clearRoiSignal, painter,
            &CThumbnailPainterLive::clearToolRegionSelectionList, Qt::UniqueConnection);
}

void CLumoraBackEnd::unregisterThumbnailPainterLive(CThumbnailPainterLive* painter, Camera* camera) {
    // Unlike registration, both pointers are required, since the lookup is by camera.
    if (painter == nullptr || camera == nullptr) {
        return;
    }
    const auto attached =
        std::find_if(attachedPainters_.begin(), attachedPainters_.end(),
                     [camera](const AttachedPainter& entry) { return entry.camera == camera; });
    // Returns without detaching when the camera's entry belongs to a different painter, which
    // happens when another painter registered for the camera after this one.
    if (attached == attachedPainters_.end() || attached->painter != painter) {
        return;
    }
    attachedPainters_.erase(attached);
    camera->detachThumbnailPainter();
}

void CLumoraBackEnd::applyLutToCameras(std::vector<uint> entries, bool applyToAll) {
    if (applyToAll) {
        serverlist_->applyLutToAllCameras(std::move(entries));
    } else if (Camera* camera = selectedCamera_->camera()) {
        serverlist_->applyLutToCamera(camera, std::move(entries));
    }
}

void CLumoraBackEnd::loadSystemInfo() {
    // Guards against loading the file over servers that are already in the list.
    if (serverlist_->serverCount() > 0) {
        return;
    }
    const std::filesystem::path path = systemInfoFilePath();
    if (!fileExists(path)) {
        log(LogLevel::Info, "No existing system configuration file found");
        // With no file, an empty system is a valid start, so it is marked initialised and the
        // first save creates the file.
        serverlist_->fromJson(QJsonObject());
        systemInitialised_ = true;
        return;
    }
    QString reason;
    if (const auto object = readSystemFile(path, reason)) {
        serverlist_->fromJson(*object);
        systemInitialised_ = true;
    } else {
        log(LogLevel::Error, "Problem parsing system configuration file at {}", pathText(path));
        log(LogLevel::Error, "The system configuration file is kept as it is and not saved over: {}", reason);
        // While this stays false, saveSystemInfo and dropStoredPasswordsFromFile write nothing, so
        // the unreadable file survives for manual repair.
        systemInitialised_ = false;
    }
}

bool CLumoraBackEnd::saveSystemInfo() {
    if (!systemInitialised_) {
        log(LogLevel::Error, "System not initialized properly. Not saving to prevent data loss.");
        return false;
    }
    bool saved = false;
    try {
        // The path is computed inside the try, so a failure to create or inspect its folder is
        // caught here as well.
        saved = writeJsonFile(systemInfoFilePath(), serverlist_->toJson());
    } catch (const std::exception& error) {
        // The folder could not be made or looked at.
        log(LogLevel::Debug, error.what());
    }
    // The save handed passwords to the secret store; once it has one, the file's copy goes.
    for (Server* server : serverlist_->serverObjects()) {
        // Checked even when the write failed. Only servers with a store in progress are connected,
        // and UniqueConnection keeps repeated saves from running secretStored more than once for
        // each finish.
        if (server->secret()->isStoring()) {
            connect(server->secret(), &ServerSecret::storeFinished, this, &CLumoraBackEnd::secretStored,
                    Qt::UniqueConnection);
        }
    }
    if (saved) {
        log(LogLevel::Info, "System configuration saved to file");
    } else {
        log(LogLevel::Error, "Problem saving system configuration to file");
    }
    return saved;
}

bool CLumoraBackEnd::isStoringSecrets() const {
    // True while at least one server's store request has not answered.
    const auto& servers = serverlist_->serverObjects();
    return std::any_of(servers.begin(), servers.end(),
                       [](const Server* server) { return server->secret()->isStoring(); });
}

void CLumoraBackEnd::finishSecretStores() {
    if (isStoringSecrets()) {
        // A local event loop blocks this call but still delivers signals, so storeFinished and the
        // timer can both end the wait.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        for (Server* server : serverlist_->serverObjects()) {
            // The lambda refers to the local loop. Using &loop as its context object disconnects
            // it when the loop is destroyed at the end of this block.
            connect(server->secret(), &ServerSecret::storeFinished, &loop, [&] {
                // Waits for every store to finish: with three running, the first two finishes keep
                // the loop going and the third ends it.
                if (!isStoringSecrets()) {
                    loop.quit();
                }
            });
        }
        deadline.start(ServerSecret::kStoreTimeoutMs);
        loop.exec();
        // The timer is still active only when storeFinished ended the loop; a fired single-shot
        // timer is no longer active.
        if (deadline.isActive()) {
            log(LogLevel::Debug, "The secret store answered before the exit");
        } else {
            log(LogLevel::Warning, "The secret store did not answer in time: the passwords it was given stay "
                                   "in the system configuration file");
        }
    }
    // Runs after a timeout too, so passwords the store already holds are removed even when others
    // are still pending.
    dropStoredPasswordsFromFile();
}

void CLumoraBackEnd::secretStored(bool stored) {
    // A failed store leaves the password in the file, where it remains the only copy.
    if (stored) {
        dropStoredPasswordsFromFile();
    }
}

void CLumoraBackEnd::dropStoredPasswordsFromFile() {
    const std::filesystem::path path = systemInfoFilePath();
    QString unreadable;
    std::optional<QJsonObject> system;
    // The conditions short-circuit, so the file is read only when the system is initialised and
    // the file exists. The reason an unreadable file gives is discarded.
    if (!systemInitialised_ || !fileExists(path) || !(system = readSystemFile(path, unreadable))) {
        return;
    }
    // Only the passwords change: the rest of the file stays as last saved.
    QJsonArray entries = system->value(QStringLiteral("servers")).toArray();
    bool changed = false;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        QJsonObject object = entry->toObject();
        // Entries that are already blank are skipped, so the file is not rewritten for them.
        if (object.value(QStringLiteral("auth")).toString().isEmpty()) {
            continue;
        }
        const auto& servers = serverlist_->serverObjects();
        // A file entry is matched to a server by ip and username. Its password is blanked only
        // when that server no longer keeps its own file copy and has no store pending; an entry
        // with no matching server keeps its password.
        const bool stored = std::any_of(servers.begin(), servers.end(), [&](const Server* server) {
            return server->info()->ip() == object.value(QStringLiteral("ip")).toString() &&
                   server->info()->username() == object.value(QStringLiteral("username")).toString() &&
                   server->secret()->fileCopy().isEmpty() && !server->secret()->isPendingStore();
        });
        if (stored) {
            object.insert(QStringLiteral("auth"), QString());
            *entry = object;
            changed = true;
        }
    }
    // An unchanged file is never rewritten.
    if (!changed) {
        return;
    }
    // Only the "servers" array is replaced in the object read from disk, so other keys keep their
    // saved values.
    system->insert(QStringLiteral("servers"), entries);
    bool written = false;
    try {
        written = writeJsonFile(path, *system);
    } catch (const std::exception& error) {
        log(LogLevel::Debug, error.what());
    }
    if (!written) {
        log(LogLevel::Error, "Problem saving system configuration to file");
    }
}

bool CLumoraBackEnd::exportSystemInfo(QUrl fileUrl) {
    // Exports only what was just saved. A failed or refused save, as in an uninitialised system,
    // aborts the export.
    if (!saveSystemInfo()) {
        return false;
    }
    // QUrl::toLocalFile returns an empty string for a URL that is not a local file, such as an
    // http address.
    const QString folder = fileUrl.toLocalFile();
    const QString destination = joinPaths({folder, QStringLiteral("systemInfo.json")});
    // A URL that names no local folder would otherwise put the copy in the working folder.
    if (folder.isEmpty()) {
        log(LogLevel::Error, "Problem exporting system configuration file to {}. Reason: {}",
            fileUrl.toString(), QStringLiteral("not a local folder"));
        return false;
    }
    std::string reason;
    bool copied = false;
    try {
        // The copy leaves out the passwords the file still holds until the secret store has them.
        QString unreadable;
        // Reads the file back from disk instead of using serverlist_->toJson, so the copy matches
        // the saved file except for the passwords.
        if (auto object = readSystemFile(systemInfoFilePath(), unreadable)) {
            // A write that returns false without throwing leaves reason empty, and the error is
            // logged with an empty reason.
            copied = writeJsonFile(destination.toStdString(), withoutPasswords(*object));
        } else {
            reason = unreadable.toStdString();
        }
    } catch (const std::exception& error) {
        reason = error.what();
    }
    if (copied) {
        log(LogLevel::Info, "Exported configuration file to {}.", destination);
    } else {
        log(LogLevel::Error, "Problem exporting system configuration file to {}. Reason: {}", destination,
            QString::fromStdString(reason));
    }
    return copied;
}

bool CLumoraBackEnd::importSystemInfo(QUrl fileUrl) {
    const QString sourceText = fileUrl.toLocalFile();
    const std::filesystem::path source = sourceText.toStdString();
    std::error_code ignored;
    // Unlike fileExists above, a failed existence check counts as not found here, and the import
    // stops.
    if (sourceText.isEmpty() || !std::filesystem::exists(source, ignored)) {
        log(LogLevel::Error, "No system configuration file to import from found at {}",
            sourceText.isEmpty() ? fileUrl.toString() : sourceText);
        return false;
    }
    QString unreadable;
    // The source is validated before anything is done to the current file, so a bad source leaves
    // the current configuration untouched.
    const auto object = readSystemFile(source, unreadable);
    if (!object) {
        log(LogLevel::Error, "Failed to parse system configuration file to import from found at {}",
            sourceText);
        log(LogLevel::Error, "The file to import cannot be read as a system: {}", unreadable);
        return false;
    }

    const std::filesystem::path current = systemInfoFilePath();
    // With no current file there is nothing to back up, and the import goes straight to the write.
    if (fileExists(current)) {
        const std::filesystem::path backup = backupPath(current);
        std::string reason;
        bool copied = false;
        try {
            // A failed backup stops the import before the current file is overwritten.
            copied = copyFileToPath(current, backup, reason);
        } catch (const std::exception& error) {
            reason = error.what();
        }
        if (!copied) {
            log(LogLevel::Error, "Problem backing up current system configuration file to {}. Reason: {}",
                pathText(backup), QString::fromStdString(reason));
            return false;
        }
        log(LogLevel::Debug, "Backed up current system configuration file to {}", pathText(backup));
    }

    bool written = false;
    try {
        // Writes the parsed object rather than the source bytes. The server list in memory still
        // holds the old system, which is why a close request follows.
        written = writeJsonFile(current, *object);
    } catch (const std::exception&) {
        written = false;
    }
    if (!written) {
        log(LogLevel::Error, "Problem importing system json file from {}", sourceText);
        return false;
    }
    const QString message =
        QStringLiteral("Imported system json file successfully from %1. Restart Application.")
            .arg(sourceText);
    log(LogLevel::Info, message.toStdString());
    // Emitted only after the new file is written, so closing picks up the imported system at the
    // next start.
    emit applicationCloseRequest(message);
    return true;
}

void CLumoraBackEnd::log(LogLevel level, std::string_view text) {
    config_->logList()->addLog(level, std::string(text));
}

void CLumoraBackEnd::log(LogLevel level, std::string_view format, const QString& first) {
    // fmt::runtime skips the compile-time check of the format string; a format whose placeholders
    // do not match the arguments throws fmt::format_error when called.
    log(level, fmt::format(fmt::runtime(format), first.toStdString()));
}

void CLumoraBackEnd::log(LogLevel level, std::string_view format, const QString& first,
                         const QString& second) {
    log(level, fmt::format(fmt::runtime(format), first.toStdString(), second.toStdString()));
}

} // namespace vela
