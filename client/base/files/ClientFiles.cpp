/*
 * Builds the paths of the client's data folder, config folder and files, and offers file, JSON and
 * environment helpers built on Qt and std::filesystem. Path functions derive their results from
 * joinPaths and the two UTF-8 converters below, so every path is formed the same way. Writes go
 * through writeFileAtomically. Reads report failure as an empty value instead of an error.
 */
#include "files/ClientFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <fstream>

namespace vela {

namespace {

// Paths cross between Qt and the standard library as UTF-8, the file-name encoding of this platform.
std::filesystem::path toPath(const QString& text) {
    // toStdString yields UTF-8, and the path takes those bytes as they are.
    return std::filesystem::path(text.toStdString());
}

QString toQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

QDir appDataDir() {
    // With home "/home/u" and application name "app", this gives "/home/u/.app".
    return QDir(QDir::homePath() + "/." + QCoreApplication::applicationName());
}

std::filesystem::path appSettingsFilePath() {
    return toPath(joinPaths({appDataDir().absolutePath(), "appSettings.json"}));
}

std::filesystem::path systemInfoFilePath() {
    return toPath(joinPaths({appDataDir().absolutePath(), "systemInfo.json"}));
}

QString appDataFilePath(const QString& name) {
    return joinPaths({appDataDir().path(), name});
}

std::filesystem::path configDirPath() {
    // An unset variable converts to an empty path, and empty / "config" is just "config".
    return toPath(environmentVariable("LUMORA_PRO_DIR")) / "config";
}

// Example: {"a\\b", "/c", "", "d"} gives "a/b", then "a/b/c" (one leading slash dropped), then
// "a/b/c/d". The first segment keeps its leading slash, so absolute paths stay absolute.
QString joinPaths(const QStringList& segments) {
    QString joined;
    bool first = true;
    for (QString segment : segments) {
        if (segment.isEmpty()) {
            continue;
        }
        segment.replace('\\', '/');
        if (first) {
            joined = segment;
            first = false;
            continue;
        }
        if (!joined.endsWith('/')) {
            joined += '/';
        }
        joined += segment.startsWith('/') ? segment.mid(1) : segment;
    }
    return joined;
}

QString fileBaseName(const QString& path) {
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole path.
    // "C:\\x\\cam.tar.gz" gives "cam.tar", and ".cfg" gives "".
    const int separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    const QString name = path.mid(separator + 1);
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    // Opening at the end (ate) lets tellg report the size; seekg(0) rewinds before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return {};
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    // An empty file reads zero bytes successfully and so also returns empty, the same result as a
    // failure.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return {};
    }
    return bytes;
}

std::optional<QJsonObject> readJsonFile(const std::filesystem::path& path) {
    QFile file(toQString(path));
    // Text mode converts line endings, which the JSON parser does not need but tolerates.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    // A root that is an array keeps the read a success, with an empty object rather than nullopt.
    return document.isObject() ? document.object() : QJsonObject{};
}

bool writeFileAtomically(const std::filesystem::path& path, const QByteArray& bytes) {
    // QSaveFile writes a temporary file beside the target and renames it over the target only after the
    // data reached the disk; until then the previous file stays as it was.
    QSaveFile file(toQString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write is cancelled, so the target is never replaced by a partial file.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeJsonFile(const std::filesystem::path& path, const QJsonObject& object) {
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        // create_directories throws on file-system errors; this check catches the case where it
        // returned but no folder exists.
        if (!std::filesystem::is_directory(folder)) {
            return false;
        }
    }
    return writeFileAtomically(path, QJsonDocument(object).toJson(QJsonDocument::Indented));
}

bool copyFileToPath(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string& error) {
    if (!std::filesystem::is_regular_file(source)) {
        error = "The file " + source.string() + " does not exist or is not a regular file.";
        return false;
    }
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        // One level only: a missing folder above it is the caller's mistake and raises.
        std::filesystem::create_directory(folder);
        if (!std::filesystem::is_directory(folder)) {
            error = "Failed to create directory " + folder.string();
            return false;
        }
    }
    // overwrite_existing makes an existing target be replaced instead of raising.
    return std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

bool copyFileToDirectory(const QFile& file, const QDir& folder) {
    if (!file.exists()) {
        return false;
    }
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        return false;
    }
    // QFile::copy refuses to overwrite, hence the false for an existing name.
    return QFile::copy(file.fileName(), joinPaths({folder.path(), QFileInfo(file.fileName()).fileName()}));
}

QStringList jsonArrayToStringList(const QJsonArray& array) {
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& value : array) {
        list.append(value.toString());
    }
    return list;
}

std::vector<std::string> toStdStringVector(const QStringList& list) {
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& text : list) {
        strings.push_back(text.toStdString());
    }
    return strings;
}

QString environmentVariable(const QString& name) {
    // The name is passed in the local 8-bit encoding that qEnvironmentVariable expects.
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString expandEnvironmentVariable(const QString& text, const QString& name) {
    const QString value = environmentVariable(name);
    if (value.isEmpty()) {
        return text;
    }
    QString expanded = text;
    // Every occurrence is replaced, case-sensitively, in the local copy.
    return expanded.replace('%' + name + '%', value, Qt::CaseSensitive);
}

QString quoted(const QString& text) {
    return '"' + text + '"';
}

} // namespace vela
