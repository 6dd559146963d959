// A capture's export: the checks on its names and paths, the jobs for one server, and what happens once
// every server has finished.

#include "files/ClientFiles.h"
#include "log/QtFormat.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/ExportNames.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "tessel/TextField.h"

#include <fmt/format.h>

namespace vela {

void RecordCapture::addExportLocation(const ExportPath& path) {
    const QString location = joinPaths({path.absolutePath(), captureType_->typeName()});
    if (exportLocations_.contains(location)) {
        return;
    }
    exportLocations_.append(location);
    emit exportLocationsChagned();
}

QString RecordCapture::entryDestination(const RecordCapture& place, const RecordCameraData& data) const {
    return joinPaths(
        {joinPaths({place.exportPath().relativePath(), captureType_->typeName()}), data.exportName()});
}

std::optional<QString> RecordCapture::exportRefusal(const RecordCapture& place) const {
    // Every name an operator typed that becomes a folder: the project's, the capture's (or take's) alias and
    // the cameras' display names. A separator or ".." among them would move the files of every server out of
    // the export location.
    QStringList names;
    if (const ExportPath* projectPath = place.exportPath().parent()) {
        names = projectPath->segments();
    }
    names << place.folderName_;
    for (const RecordCameraData* data : cameraData_) {
        names << data->exportName();
    }
    if (auto refused = refusedFolderName(names)) {
        return refused;
    }

    // A cut path would send the files to another folder than the one named.
    const QString root = place.exportPath().rootPath();
    if (!fitsPathField(root)) {
        return QString::fromStdString(
            fmt::format("Export refused: the export location {} is longer than 255 bytes", root));
    }
    for (const RecordCameraData* data : cameraData_) {
        for (const QString& path : {entryDestination(place, *data), data->recordPath()}) {
            if (!fitsPathField(path)) {
                return QString::fromStdString(
                    fmt::format("Export refused: the path {} is longer than 255 bytes", path));
            }
        }
    }
    return std::nullopt;
}

std::vector<tessel::ExportJob> RecordCapture::exportJobsUnder(const RecordCapture& place,
                                                              const QString& serverAddress,
                                                              int serverPort) const {
    const std::string root = place.exportPath().rootPath().toStdString();
    std::vector<tessel::ExportJob> jobs;
    const auto startJob = [&] {
        GeneralUtility::CopyStringToCharArray(root, jobs.emplace_back().exportPath);
    };
    startJob();
    for (const RecordCameraData* data : cameraDataOnServer(serverAddress, serverPort)) {
        // A server holds at most as many cameras as a job has entries; more would only come from a damaged
        // project file, and they still get a job rather than being lost.
        if (jobs.back().entries.size() == tessel::kMaxExportEntries) {
            startJob();
        }
        ExportJobEntry& entry = jobs.back().entries.emplace_back();
        GeneralUtility::CopyStringToCharArray(data->recordPath().toStdString(), entry.paths.source);
        GeneralUtility::CopyStringToCharArray(entryDestination(place, *data).toStdString(),
                                              entry.paths.destination);
        const auto [firstFrame, frameCount] = data->frameRange();
        entry.ranges.push_back({firstFrame, frameCount});
    }
    return jobs;
}

std::vector<tessel::ExportJob> RecordCapture::exportJobsForServer(Server* server) {
    if (const auto refused = exportRefusal(*this)) {
        log(LogLevel::Error, refused->toStdString());
        return {};
    }
    return exportJobsUnder(*this, server->info()->ip(), server->info()->port());
}

void RecordCapture::exportFinished(QString postExportScript) {
    if (const auto refused = exportRefusal(*this)) {
        log(LogLevel::Error, refused->toStdString());
        return;
    }
    addExportLocation();
    if (postExportScript.isEmpty()) {
        return;
    }
    startPostExportScript(postExportScript, {exportAbsolutePath(), QString(captureType_->letter())},
                          [this](LogLevel level, const std::string& message) { log(level, message); });
}

} // namespace vela
