// A take's export: its jobs (background, then capture), and once every server has finished: the export
// locations, the scene file, the calibration copy and the post-export script.

#include "files/ClientFiles.h"
#include "log/QtFormat.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "takes/ExportNames.h"
#include "takes/RecordCapture.h"
#include "takes/RecordTake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <fmt/format.h>

#include <algorithm>

namespace vela {

// The capture is checked against its own names. The background is checked against the take's
// capture, since its frames go into the take's folder. The first refusal found is returned, and
// the calibration is not checked here.
std::optional<QString> RecordTake::exportRefusal() const {
    if (auto refused = capture_->exportRefusal(*capture_)) {
        return refused;
    }
    if (background_ != nullptr) {
        return background_->exportRefusal(*capture_);
    }
    return std::nullopt;
}

std::vector<tessel::ExportJob> RecordTake::exportJobsForServer(Server* server) {
    // A refusal yields an empty job list for this server and logs one error line on each call.
    if (const auto refused = exportRefusal()) {
        log(LogLevel::Error, refused->toStdString());
        return {};
    }
    const QString address = server->info()->ip();
    const int port = server->info()->port();
    std::vector<tessel::ExportJob> jobs;
    if (background_ != nullptr) {
        // The background's frames land in the take's own folder, beside the capture's.
        jobs = background_->exportJobsUnder(*capture_, address, port);
    }
    // Capture jobs are appended after any background jobs, so the order is background, then
    // capture.
    for (tessel::ExportJob& job : capture_->exportJobsUnder(*capture_, address, port)) {
        jobs.push_back(std::move(job));
    }
    return jobs;
}

void RecordTake::exportFinished(QString postExportScript) {
    // The refusal is checked again at the end; when refused, no export location, scene file,
    // calibration copy or script follows.
    if (const auto refused = exportRefusal()) {
        log(LogLevel::Error, refused->toStdString());
        return;
    }
    capture_->addExportLocation();
    if (background_ != nullptr) {
        // The background's export location is recorded as the take capture's export path, where
        // its frames were written.
        background_->addExportLocation(capture_->exportPath());
    }
    // A failure here is only logged; the calibration copy and the script still run.
    writeSceneInfo();
    copyCalibration();
    if (!postExportScript.isEmpty()) {
        // The script gets the take's folder and the capture type's letter as its arguments.
        startPostExportScript(postExportScript,
                              {exportAbsolutePath(), QString(capture_->captureType().letter())},
                              [this](LogLevel level, const std::string& message) { log(level, message); });
    }
}

void RecordTake::copyCalibration() {
    // No linked calibration, or one never exported, means no copy and no log line.
    if (calibration_ == nullptr || calibration_->exportLocations().isEmpty()) {
        return;
    }
    const QString source = joinPaths({calibration_->exportAbsolutePath(), "calibration/calibration.xml"});
    const QString folder = joinPaths({exportAbsolutePath(), "calibration"});
    // The calibration's own names make the folder the file is read from.
    if (const auto refused = calibration_->exportRefusal(*calibration_)) {
        // A refused calibration is only a warning; the rest of the export has already been
        // recorded.
        log(LogLevel::Warning,
            fmt::format("Problem copying calibration XML {} to {}: {}", source, folder, *refused));
        return;
    }
    if (copyFileToDirectory(QFile(source), QDir(folder))) {
        log(LogLevel::Info, fmt::format("Calibration XML {} copied to {}", source, folder));
    } else {
        log(LogLevel::Warning, fmt::format("Problem copying calibration XML {} to {}", source, folder));
    }
}

bool RecordTake::writeSceneInfo() {
    if (const auto refused = capture_->exportRefusal(*capture_)) {
        log(LogLevel::Error, refused->toStdString());
        return false;
    }
    const QString path = joinPaths({exportAbsolutePath(), "sceneinfoconfig.xml"});
    QFile file(path);
    // `mkpath` creates any missing parent folders, and `Truncate` replaces an earlier scene file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log(LogLevel::Error, fmt::format("Problem creating file {} XML not written", path));
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("SceneInfoConfig");
    xml.writeAttribute("StartFrame", QString::number(0));
    // EndFrame is the last frame index: 300 frames give 299, and 0 frames give 0 rather than -1.
    xml.writeAttribute("EndFrame", QString::number(std::max(capture_->minFrameCount() - 1, 0)));
    xml.writeEmptyElement("FPS");
    // The frame rate is written as a whole number over a denominator of 1.
    xml.writeAttribute("Numerator", QString::number(capture_->minFrameRate()));
    xml.writeAttribute("Denominator", QString::number(1));
    xml.writeEndElement();
    xml.writeEndDocument();
    file.close();
    // Write errors from the XML writer or the file after close give the same error line and a
    // false result.
    if (xml.hasError() || file.error() != QFileDevice::NoError) {
        log(LogLevel::Error, fmt::format("Problem creating file {} XML not written", path));
        return false;
    }
    log(LogLevel::Info, fmt::format("XML written to {}", path));
    return true;
}

} // namespace vela
