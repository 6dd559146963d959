#pragma once
// Where the client keeps its files, and the few file, JSON and environment helpers every model uses, so
// that all of them agree on the paths. Stateless: safe from any thread; the environment is read at each call.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vela {

// The client's data folder: home + "/." + the application name (the executable's base name, as the client
// sets none). Not created here.
QDir appDataDir();
std::filesystem::path appSettingsFilePath();
std::filesystem::path systemInfoFilePath();
// A file or folder name inside the data folder ("exportConfig.json", "recordDatabase").
QString appDataFilePath(const QString& name);
// "config" under LUMORA_PRO_DIR; the relative "config" when the variable is unset or empty.
std::filesystem::path configDirPath();

// Segments joined by single "/"; empty segments are skipped, backslashes become "/".
QString joinPaths(const QStringList& segments);
// Last path component without its last extension.
QString fileBaseName(const QString& path);

// The whole file; empty when it cannot be opened or read.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);
// Nothing when the file is missing, unreadable or not JSON; an empty object when the root is no object.
std::optional<QJsonObject> readJsonFile(const std::filesystem::path& path);
// Replaces the file with the bytes in one step (temporary file, then rename) so a full disk or a crash leaves
// the previous file whole. The folder must exist. True only when the new file is in place.
bool writeFileAtomically(const std::filesystem::path& path, const QByteArray& bytes);
// Creates missing parent folders, then writes the object as indented JSON through writeFileAtomically.
// False when the folder cannot be made or the write does not complete; errors the file system raises while
// looking at or creating the folder are thrown as std::filesystem::filesystem_error.
bool writeJsonFile(const std::filesystem::path& path, const QJsonObject& object);
// Copies source over target, creating the target's parent folder (one level only). False with the reason in
// error when the source is no regular file or the folder was not made; file-system errors while creating the
// folder or copying are thrown.
bool copyFileToPath(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string& error);
// Copies the file into the folder (created with its parents) under its own name; an existing file of that
// name is left alone and gives false.
bool copyFileToDirectory(const QFile& file, const QDir& folder);

// Each element's string value; an element that is no string gives an empty text.
QStringList jsonArrayToStringList(const QJsonArray& array);
std::vector<std::string> toStdStringVector(const QStringList& list);

// Empty when unset.
QString environmentVariable(const QString& name);
// Replaces "%name%" in text by the variable's value when that value is not empty; otherwise the text stays as
// it is, placeholder included. Only the one named variable is expanded.
QString expandEnvironmentVariable(const QString& text, const QString& name);
// The text between double quotes; nothing inside is escaped.
QString quoted(const QString& text);

} // namespace vela
