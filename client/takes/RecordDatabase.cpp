#include "takes/RecordDatabase.h"

#include "files/ClientFiles.h"
#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "takes/ExportNames.h"
#include "takes/JsonFields.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace vela {

namespace {

Q_LOGGING_CATEGORY(lc, "lumora.takes.database")

const QString kProjectFileSuffix = QStringLiteral(".json");
// The longest file name the file systems of the data folder take, in bytes.
constexpr int kMaxFileNameBytes = 255;

std::filesystem::path toPath(const QString& text) {
    return std::filesystem::path(text.toStdString());
}

// The file's root object; nothing when it cannot be read or its root is no object.
std::optional<QJsonObject> readJsonObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Why a project file's lists cannot be read without losing part of them: a list of takes or captures that
// is no list of objects would read as empty, and that empty list would be saved over the file at exit.
std::optional<QString> projectShapeProblem(const QJsonObject& object) {
    for (const char* key : {"recordTakes", "backgroundCaptures", "calibrationCaptures"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined()) {
            continue;
        }
        if (!value.isArray()) {
            return QStringLiteral("\"%1\" is no list").arg(QLatin1String(key));
        }
        const QJsonArray elements = value.toArray();
        if (std::any_of(elements.begin(), elements.end(),
                        [](const QJsonValue& element) { return !element.isObject(); })) {
            return QStringLiteral("\"%1\" holds an entry that is no object").arg(QLatin1String(key));
        }
    }
    return std::nullopt;
}

// Why the settings cannot be read without losing part of them: a member of another type would read as its
// default, and that default would be saved over the operator's settings at exit. Missing members are fine.
std::optional<QString> configShapeProblem(const QJsonObject& config) {
    for (const char* key : {"exportLocation", "lastDiskClear"}) {
        const QJsonValue value = config.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isString()) {
            return QStringLiteral("\"%1\" is no text").arg(QLatin1String(key));
        }
    }
    const QJsonValue projects = config.value(QLatin1String("loadedProjects"));
    if (!projects.isUndefined() && !projects.isArray()) {
        return QStringLiteral("\"loadedProjects\" is no list");
    }
    return std::nullopt;
}

// A JSON value as it stands in the file, for log lines.
QString jsonText(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// A failed write is reported as false, whether the writer says so or the file system throws.
bool writeJson(const QString& path, const QJsonObject& object) {
    try {
        return writeJsonFile(toPath(path), object);
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
}

} // namespace

RecordDatabase::RecordDatabase(const ApplicationContext& context, QObject* parent)
    : ITakeRecords(parent), context_(context),
      databaseDir_(appDataFilePath(QStringLiteral("recordDatabase"))) {
    connect(this, &RecordDatabase::projectFilesChanged, this, &RecordDatabase::unloadedRecordProjectsChanged);
    connect(this, &RecordDatabase::loadedRecordProjectsChanged, this,
            &RecordDatabase::unloadedRecordProjectsChanged);
    loadConfig();
    if (!databaseDir_.exists() && !databaseDir_.mkpath(QStringLiteral("."))) {
        qCDebug(lc) << "Could not create the database directory.";
    }
    scanProjectFiles();
}

RecordDatabase::~RecordDatabase() {
    saveConfig();
    for (RecordProject* project : loadedProjects_) {
        saveProjectToFile(project);
    }
}

QString RecordDatabase::configFilePath() const {
    return appDataFilePath(QStringLiteral("databaseConfig.json"));
}

void RecordDatabase::loadConfig() {
    // Exports must never go to a folder relative to each capture server's working directory, so the export
    // location starts at the pictures folder unless the settings name another.
    rootExportPath_.setPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const QString path = configFilePath();
    if (!QFileInfo::exists(path)) {
        log(LogLevel::Debug, "No existing database configuration file found");
        emit exportPathChanged();
        return;
    }
    const std::optional<QJsonObject> config = readJsonObject(path);
    // Why the file cannot be used; the empty text when it is no JSON object at all.
    const std::optional<QString> problem = config ? configShapeProblem(*config) : QString();
    if (problem) {
        // Written back at exit, the defaults would take the operator's export location and project list with
        // them: the file goes aside, under a name of its own, for the operator to mend. Nothing of it is
        // applied, so that what is saved at exit is the defaults and not half of the file.
        const QString reason = problem->isEmpty() ? QString() : QStringLiteral(": ") + *problem;
        const QString kept = path + QStringLiteral(".unreadable-") +
                             QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
        if (QFile::rename(path, kept)) {
            log(LogLevel::Error,
                fmt::format("Cannot load database configuration from {}{}; the file is kept as {}", path,
                            reason, kept));
        } else {
            log(LogLevel::Error, fmt::format("Cannot load database configuration from {}{}", path, reason));
        }
        emit exportPathChanged();
        return;
    }
    const QString exportLocation = json::text(*config, "exportLocation");
    if (!exportLocation.isEmpty()) {
        rootExportPath_.setPath(exportLocation);
    }
    emit exportPathChanged();

    for (const QJsonValue& entry : config->value("loadedProjects").toArray()) {
        // Read as text, a number or a list would become the empty name; the other names still load.
        if (!entry.isString()) {
            log(LogLevel::Error,
                fmt::format("Skipping {} in \"loadedProjects\": it is no project name", jsonText(entry)));
            continue;
        }
        const QString name = entry.toString();
        // Two objects of one file would overwrite each other's recordings when saved.
        if (isProjectLoaded(name)) {
            log(LogLevel::Warning, fmt::format("Project {} is listed twice; loaded once", name));
            continue;
        }
        loadProjectFile(name);
    }
    // Read after the projects: captures of projects reloaded at start keep their deleted marks as saved.
    lastDiskClear_ = QDateTime::fromString(json::text(*config, "lastDiskClear"), Qt::TextDate);
}

void RecordDatabase::saveConfig() const {
    QStringList names;
    for (const RecordProject* project : loadedProjects_) {
        names.append(project->name());
    }
    writeJson(
        configFilePath(),
        QJsonObject{
            {"exportLocation", exportPath()},
            {"loadedProjects", QJsonArray::fromStringList(names)},
            {"lastDiskClear", lastDiskClear_.isValid() ? lastDiskClear_.toString(Qt::TextDate) : QString()},
        });
}

std::optional<QString> RecordDatabase::projectNameRefusal(const QString& name) {
    if (name.trimmed().isEmpty()) {
        return QStringLiteral("it is empty");
    }
    if (const auto reason = unsafeFolderNameReason(name)) {
        return reason;
    }
    if ((name + kProjectFileSuffix).toUtf8().size() > kMaxFileNameBytes) {
        return QStringLiteral("it is too long for a file name");
    }
    return std::nullopt;
}

QString RecordDatabase::projectFilePath(const QString& name) const {
    return joinPaths({databaseDir_.path(), name + kProjectFileSuffix});
}

RecordProject* RecordDatabase::loadProjectFile(const QString& name) {
    // A name is one file of the database folder: "../systemInfo" must not read, and at exit overwrite, the
    // system configuration.
    if (const auto reason = projectNameRefusal(name)) {
        log(LogLevel::Error, fmt::format("Project name \"{}\" refused: {}", name, *reason));
        return nullptr;
    }
    const QString path = projectFilePath(name);
    if (!QFileInfo::exists(path)) {
        log(LogLevel::Error, fmt::format("Project file {} cannot be found", path));
        return nullptr;
    }
    std::optional<QJsonObject> object = readJsonObject(path);
    if (!object) {
        log(LogLevel::Error, fmt::format("Problem loading project file {}", path));
        return nullptr;
    }
    // Not loaded, as an unreadable file is not: the file stays as it is for the operator to mend.
    if (const auto problem = projectShapeProblem(*object)) {
        log(LogLevel::Error, fmt::format("Problem loading project file {}: {}", path, *problem));
        return nullptr;
    }
    // The project is saved to, listed as and deleted with the file it came from.
    const QString storedName = json::text(*object, "projectName");
    if (storedName != name) {
        log(LogLevel::Warning, fmt::format("Project file {} names the project \"{}\"; it is loaded as {}",
                                           path, storedName, name));
        object->insert("projectName", name);
    }
    RecordProject* project =
        RecordProject::fromJson(context_, *object, &rootExportPath_, lastDiskClear_, this);
    addLoadedProject(project);
    return project;
}

void RecordDatabase::addLoadedProject(RecordProject* project) {
    connect(project, &RecordProject::saveProject, this, &RecordDatabase::saveProjectToFile,
            Qt::UniqueConnection);
    loadedProjects_.append(project);
    emit loadedRecordProjectsChanged();
}

bool RecordDatabase::isProjectLoaded(const QString& name) const {
    return std::any_of(loadedProjects_.begin(), loadedProjects_.end(),
                       [&](const RecordProject* project) { return project->name() == name; });
}

void RecordDatabase::saveProjectToFile(RecordProject* project) {
    if (project == nullptr) {
        return;
    }
    const QString path = projectFilePath(project->name());
    const bool written = writeJson(path, project->toJson());
    scanProjectFiles();
    if (written) {
        log(LogLevel::Debug, fmt::format("[project:{}] Saved to {}", project->name(), path));
    } else {
        log(LogLevel::Error, fmt::format("[project:{}] Problem saving to {}", project->name(), path));
    }
}

void RecordDatabase::scanProjectFiles() {
    projectFiles_ = databaseDir_.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time);
    emit projectFilesChanged();
}

QStringList RecordDatabase::allProjectNames() const {
    QStringList names;
    for (const QString& file : projectFiles_) {
        names.append(fileBaseName(file));
    }
    return names;
}

QStringList RecordDatabase::unloadedProjectNames() const {
    QStringList names;
    for (const QString& name : allProjectNames()) {
        if (!isProjectLoaded(name)) {
            names.append(name);
        }
    }
    return names;
}

bool RecordDatabase::userAddNewProject(QString projectName) {
    const QString name = projectName.trimmed();
    if (const auto reason = projectNameRefusal(name)) {
        log(LogLevel::Error, fmt::format("Project name \"{}\" refused: {}", projectName, *reason));
        return false;
    }
    const QString fileName = name + kProjectFileSuffix;
    const auto sameFile = [&](const QString& file) {
        return file.compare(fileName, Qt::CaseInsensitive) == 0;
    };
    const auto sameProject = [&](const RecordProject* project) {
        return project->name().compare(name, Qt::CaseInsensitive) == 0;
    };
    // A loaded project whose file has gone would otherwise be saved over by the new one at exit.
    if (std::any_of(projectFiles_.begin(), projectFiles_.end(), sameFile) ||
        std::any_of(loadedProjects_.begin(), loadedProjects_.end(), sameProject)) {
        return false;
    }
    auto* project = new RecordProject(context_, &rootExportPath_, name, this);
    addLoadedProject(project);
    saveProjectToFile(project);
    return true;
}

void RecordDatabase::userLoadProject(QString projectFilename) {
    if (isProjectLoaded(projectFilename)) {
        log(LogLevel::Warning, fmt::format("Project {} is loaded already", projectFilename));
        return;
    }
    loadProjectFile(projectFilename);
}

RecordProject* RecordDatabase::userGetProjectLoadIfNeeded(QString projectName) {
    for (RecordProject* project : loadedProjects_) {
        if (project->name() == projectName) {
            return project;
        }
    }
    return unloadedProjectNames().contains(projectName) ? loadProjectFile(projectName) : nullptr;
}

void RecordDatabase::unloadProject(RecordProject* project, bool save) {
    if (project == nullptr || !loadedProjects_.contains(project)) {
        return;
    }
    if (save) {
        saveProjectToFile(project);
    }
    loadedProjects_.removeAll(project);
    disconnect(project, nullptr, this, nullptr);
    project->deleteLater();
    emit loadedRecordProjectsChanged();
}

bool RecordDatabase::refusedWhileRecording(const RecordProject* project, const char* action) const {
    if (project == nullptr || !project->recording()) {
        return false;
    }
    log(LogLevel::Error, fmt::format("[project:{}] Cannot {} the project while a capture is recorded into it",
                                     project->name(), action));
    return true;
}

void RecordDatabase::userUnloadProject(RecordProject* project) {
    if (refusedWhileRecording(project, "unload")) {
        return;
    }
    unloadProject(project, true);
}

void RecordDatabase::userDeleteProject(RecordProject* project) {
    if (project == nullptr || !loadedProjects_.contains(project) ||
        refusedWhileRecording(project, "delete")) {
        return;
    }
    const QString name = project->name();
    unloadProject(project, false);
    if (QFile::remove(projectFilePath(name))) {
        scanProjectFiles();
    }
    log(LogLevel::Info, fmt::format("[project:{}] Deleted", name));
}

void RecordDatabase::markAllTakesAsDeleted() {
    lastDiskClear_ = QDateTime::currentDateTime();
    for (const RecordProject* project : loadedProjects_) {
        for (RecordCapture* capture : project->allCaptures()) {
            capture->markDeleted();
        }
    }
}

void RecordDatabase::setExportPath(const QString& path) {
    if (path == rootExportPath_.path()) {
        return;
    }
    rootExportPath_.setPath(path);
    emit exportPathChanged();
}

void RecordDatabase::log(LogLevel level, const std::string& message) const {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, fmt::format("[database] {}", message));
    }
}

} // namespace vela
