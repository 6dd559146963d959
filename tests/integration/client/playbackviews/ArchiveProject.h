#pragma once
// The project file "Archive.json" as an earlier session left it: a take with an encoded camera recording, a
// take whose frames are gone, a take recorded on a server the list no longer has (10.255.0.9), and a
// background whose frames are gone.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vela::test {

inline QJsonObject cameraDataJson(const QString& serial, const QString& address, const QString& extension) {
    return {{"cameraSerialNumber", serial},
            {"serverAddress", address},
            {"serverPort", 6666},
            {"subDirectory", "/data/" + serial},
            {"recordingFileExtension", extension},
            {"numTotalFrames", 50},
            {"frameRate", 30},
            {"success", true}};
}

inline QJsonObject captureJson(const QString& name, const QString& stamp, const QJsonArray& cameras,
                               bool deleted) {
    return {{"aliasName", name},  {"timestampRecord", stamp},    {"minFrameCount", 50},
            {"minFrameRate", 30}, {"recordCameraData", cameras}, {"deleted", deleted}};
}

// Writes the file into the record database's folder; false when it could not.
inline bool writeArchiveProject(const QDir& databaseDir) {
    const QJsonArray encoded{cameraDataJson("41000101", "127.0.0.1", "raw"),
                             cameraDataJson("41000102", "127.0.0.1", "h264")};
    const QJsonArray raw{cameraDataJson("41000101", "127.0.0.1", "raw")};
    const QJsonArray elsewhere{cameraDataJson("41000101", "10.255.0.9", "raw"),
                               cameraDataJson("41000102", "10.255.0.9", "raw")};
    const QJsonObject project{
        {"projectName", "Archive"},
        {"recordTakes",
         QJsonArray{
             QJsonObject{
                 {"recordCapture", captureJson("encoded_take1", "2026_01_02_10_00_00_000", encoded, false)}},
             QJsonObject{{"recordCapture", captureJson("gone_take1", "2026_01_02_11_00_00_000", raw, true)}},
             QJsonObject{{"recordCapture",
                          captureJson("elsewhere_take1", "2026_01_02_12_00_00_000", elsewhere, false)}}}},
        {"backgroundCaptures", QJsonArray{captureJson("stage_take1", "2026_01_02_09_00_00_000", raw, true)}},
        {"calibrationCaptures", QJsonArray{}}};
    QFile file(databaseDir.filePath(QStringLiteral("Archive.json")));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(project).toJson()) > 0;
}

} // namespace vela::test
