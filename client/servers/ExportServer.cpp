/*
 * Drives one capture server's share of an export and mirrors its progress in a status object.
 * startExport() sends the jobs and arms the part's outcome. The capture reply starts polling every
 * kProgressPollMs, and each progress reply feeds its errors into the outcome and updates the
 * status. The part ends when no jobs are left or when the server drops and the part is abandoned.
 * exporting_ and abandoned_ decide whether late replies still count, while directory deletion
 * shares the relay but none of that state.
 */
#include "servers/ExportServer.h"

#include "RemoteServerClient.h"
#include "servers/Exportable.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QTimer>

#include <algorithm>

namespace vela {

namespace {

constexpr int kProgressPollMs = 500;

// The log names the format by its file extension.
std::string formatText(ExportFormat format) {
    return GeneralUtility::ExportFormatExtension(format);
}

} // namespace

void ServerExportStatus::start(const QString& name, int total) {
    // Left is set before total; exportActive follows numJobsLeftChanged, so it turns true here
    // whenever total is above zero.
    exportName_ = name;
    setNumJobsLeft(total);
    setNumJobsTotal(total);
}

void ServerExportStatus::reset() {
    setNumJobsLeft(0);
    setNumJobsTotal(0);
    setCurrentJobFramesCompleted(0);
    setCurrentJobFramesTotal(0);
    exportName_.clear();
}

// Only the left and frame counts come from the server; numJobsTotal keeps the value start() gave.
void ServerExportStatus::update(const tessel::ExportProgressInfo& progress) {
    // The server counts in 64 bits; the views show 32-bit counts.
    setNumJobsLeft(static_cast<int32_t>(progress.jobsLeft));
    setCurrentJobFramesCompleted(static_cast<int32_t>(progress.currentJobFramesCompleted));
    setCurrentJobFramesTotal(static_cast<int32_t>(progress.currentJobFramesTotal));
}

void ServerExportStatus::setNumJobsLeft(int value) {
    // Each setter emits only on a real change, so repeated identical progress replies leave the
    // views quiet.
    if (numJobsLeft_ != value) {
        numJobsLeft_ = value;
        emit numJobsLeftChanged();
    }
}

void ServerExportStatus::setNumJobsTotal(int value) {
    if (numJobsTotal_ != value) {
        numJobsTotal_ = value;
        emit numJobsTotalChanged();
    }
}

void ServerExportStatus::setCurrentJobFramesCompleted(int value) {
    if (currentJobFramesCompleted_ != value) {
        currentJobFramesCompleted_ = value;
        emit currentJobFramesCompletedChanged();
    }
}

void ServerExportStatus::setCurrentJobFramesTotal(int value) {
    if (currentJobFramesTotal_ != value) {
        currentJobFramesTotal_ = value;
        emit currentJobFramesTotalChanged();
    }
}

ExportServer::ExportServer(Server* server)
    : QObject(server), server_(server), status_(new ServerExportStatus(this)) {
    // Queued: the request client lives on the server's request thread.
    RemoteServerClient* client = server->client();
    connect(this, &ExportServer::exportCapturesRequestSend, client,
            &RemoteServerClient::exportCapturesRequest);
    connect(this, &ExportServer::exportCancelRequestSend, client, &RemoteServerClient::exportCancelRequest);
    connect(this, &ExportServer::exportProgressRequestSend, client,
            &RemoteServerClient::exportProgressRequest);
    connect(this, &ExportServer::deleteDirectoriesRequestSend, client,
            &RemoteServerClient::deleteDirectoriesRequest);
    connect(client, &RemoteServerClient::exportCapturesReply, this, &ExportServer::exportCapturesReplyRecv);
    connect(client, &RemoteServerClient::exportCancelReply, this, &ExportServer::exportCancelReplyRecv);
    connect(client, &RemoteServerClient::exportProgressReply, this, &ExportServer::exportProgressReplyRecv);
    connect(client, &RemoteServerClient::deleteDirectoriesReply, this,
            &ExportServer::deleteDirectoriesReplyRecv);
    // Watching the run state lets a part end even when no further progress reply arrives.
    connect(server->status(), &ServerStatus::runStateChanged, this, &ExportServer::serverRunStateChanged);
}

void ExportServer::serverRunStateChanged() {
    // A disconnect between exports changes nothing.
    if (exporting_ && !server_->status()->isConnected()) {
        abandonExport("the server was lost");
    }
}

void ExportServer::abandonExport(const char* why) {
    if (!exporting_) {
        return;
    }
    server_->log(LogLevel::Error, "[export:{}] Export failed on this server: {}", status_->exportName(), why);
    // The reason is recorded and abandoned_ set before finishCurrent() emits, so a listener
    // reading partOutcome() already sees the failure and replies still in flight are dropped.
    outcome_.giveUp(QString::fromUtf8(why));
    abandoned_ = true;
    finishCurrent();
}

void ExportServer::finishCurrent() {
    // exporting_ is cleared and the status reset before the signal, so listeners see this server
    // idle; the outcome stays intact for them to read.
    exporting_ = false;
    status_->reset();
    emit currentExportCompleted(server_->info()->ip());
}

void ExportServer::logJobErrors(const std::vector<tessel::ExportError>& exportErrors, const char* label) {
    for (const tessel::ExportError& error : exportErrors) {
        server_->log(LogLevel::Error, "[export:{}] [src:{}] [dest:{}] Problem exporting, {}: {}",
                     status_->exportName(), tessel::readText(error.source),
                     tessel::readText(error.destination), label, tessel::errorName(error.error));
        // Every reported error is both logged and counted, in reply order.
        outcome_.add(error);
    }
}

bool ExportServer::startExport(Exportable* item, ExportFormat format) {
    if (!server_->status()->isConnected()) {
        server_->log(LogLevel::Error, "Server down, cannot export images for {}", item->displayName());
        return false;
    }
    status_->reset();
    // Cleared first so that replies for this new part are no longer dropped.
    abandoned_ = false;
    std::vector<tessel::ExportJob> jobs = item->exportJobsForServer(server_);
    int total = 0;
    for (const tessel::ExportJob& job : jobs) {
        // The total counts entries, not jobs: two jobs of three entries give 6.
        total += static_cast<int>(job.entries.size());
    }
    const QString name = item->displayName();
    const std::string extension = formatText(format);
    server_->log(LogLevel::Info, "[export:{}] [target:{}] [exportFormat:{}] Starting export, jobs = {}", name,
                 item->exportAbsolutePath(), extension, total);
    for (tessel::ExportJob& job : jobs) {
        // The format must be in each job before outcome_.start(), which reads it to choose
        // frame-by-frame counting.
        job.format = format;
        for (const auto& entry : job.entries) {
            server_->log(LogLevel::Debug, "[export:{}] [src:{}] [dest:{}/{}] [exportFormat:{}] starting",
                         name, tessel::readText(entry.paths.source), tessel::readText(job.exportPath),
                         tessel::readText(entry.paths.destination), extension);
        }
    }
    outcome_.start(jobs);
    status_->start(name, total);
    // With no entries exportActive stays false, yet the part is awaited until a progress reply
    // reports no jobs left.
    exporting_ = true;
    emit exportCapturesRequestSend(jobs);
    return true;
}

void ExportServer::cancelExport() {
    // Only asks the server; exporting_ and the status are untouched here.
    emit exportCancelRequestSend();
}

void ExportServer::pollProgressLater() {
    // The relay is the timer's context: a poll due after the relay is gone does nothing.
    QTimer::singleShot(kProgressPollMs, this, [this] { emit exportProgressRequestSend(); });
}

void ExportServer::exportCapturesReplyRecv(std::vector<tessel::ExportError> exportErrors) {
    if (abandoned_) {
        return;
    }
    // The first progress poll is scheduled by the capture reply, so polling starts only once the
    // server has answered the jobs.
    pollProgressLater();
    logJobErrors(exportErrors, "error");
}

void ExportServer::exportCancelReplyRecv(bool success) {
    if (success) {
        server_->log(LogLevel::Info, "Canceling current export.");
    } else {
        server_->log(LogLevel::Error, "Problem canceling current export.");
    }
}

void ExportServer::exportProgressReplyRecv(tessel::ExportProgressInfo progressInfo,
                                           std::vector<tessel::ExportError> exportErrors) {
    if (abandoned_) {
        return;
    }
    // Errors are counted before the status update, so they are in the outcome before
    // finishCurrent() reports it.
    logJobErrors(exportErrors, "error code");
    status_->update(progressInfo);
    // A left count of zero or below ends the part; otherwise one further poll is scheduled, so at
    // most one is pending.
    if (status_->numJobsLeft() > 0) {
        server_->log(LogLevel::Debug, "[export:{}] jobs {}/{}, current job = {}/{} frames completed",
                     status_->exportName(), status_->numJobsTotal() - status_->numJobsLeft(),
                     status_->numJobsTotal(), status_->currentJobFramesCompleted(),
                     status_->currentJobFramesTotal());
        pollProgressLater();
        return;
    }
    server_->log(LogLevel::Debug, "[export:{}] complete", status_->exportName());
    finishCurrent();
}

bool ExportServer::deleteCaptureDirectories(const QString& captureName, const QStringList& paths) {
    if (!server_->status()->isConnected()) {
        server_->log(LogLevel::Error, "Not connected , cannot delete images for {}", captureName);
        return false;
    }
    return deleteDirectories(paths);
}

bool ExportServer::deleteDirectories(const QStringList& paths) {
    // One byte of the field is kept for the terminator. The test uses the UTF-8 byte length, so a
    // path of fewer characters can still be too long.
    constexpr std::size_t fieldLength = sizeof(tessel::DeletePathRequestInfo::path) - 1;
    std::vector<tessel::DeletePathRequestInfo> requests;
    bool allSent = true;
    for (const QString& path : paths) {
        const std::string text = path.toStdString();
        // A too-long path is left out rather than cut, and the remaining paths are still sent.
        if (text.size() > fieldLength) {
            server_->log(LogLevel::Error, "Cannot delete path {}", path);
            allSent = false;
            continue;
        }
        tessel::DeletePathRequestInfo request;
        GeneralUtility::CopyStringToCharArray(text, request.path);
        requests.push_back(request);
    }
    // One request holds at most kMaxDeletePaths paths.
    for (std::size_t first = 0; first < requests.size(); first += tessel::kMaxDeletePaths) {
        // Each batch is [first, last): 2×kMaxDeletePaths+1 paths go out as three requests, the
        // last holding one. No paths sends nothing and answers true.
        const std::size_t last = std::min(requests.size(), first + tessel::kMaxDeletePaths);
        emit deleteDirectoriesRequestSend({requests.begin() + static_cast<std::ptrdiff_t>(first),
                                           requests.begin() + static_cast<std::ptrdiff_t>(last)});
    }
    return allSent;
}

void ExportServer::deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses) {
    // Replies are only logged; nothing waits on them.
    for (const tessel::DeletePathResponseInfo& response : responses) {
        if (response.error != tessel::SUCCESS) {
            server_->log(LogLevel::Error, "Cannot delete path {}", tessel::readText(response.path));
        } else {
            server_->log(LogLevel::Info, "Deleted path {}", tessel::readText(response.path));
        }
    }
}

} // namespace vela
