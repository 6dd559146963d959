#include "servers/ExportServer.h"

#include "RemoteServerClient.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "takes/Exportable.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

namespace vela {

ExportServer::ExportServer(Server* server) : QObject(server), server_(server) {
    // Queued: the request client lives on the server's request thread.
    connect(this, &ExportServer::exportCapturesRequestSend, server->client(),
            &RemoteServerClient::exportCapturesRequest);
    connect(this, &ExportServer::exportCancelRequestSend, server->client(),
            &RemoteServerClient::exportCancelRequest);
    connect(this, &ExportServer::deleteDirectoriesRequestSend, server->client(),
            &RemoteServerClient::deleteDirectoriesRequest);
    connect(server->client(), &RemoteServerClient::deleteDirectoriesReply, this,
            &ExportServer::deleteDirectoriesReplyRecv);
}

bool ExportServer::startExport(Exportable* item, ExportFormat format) {
    if (!server_->status()->isConnected()) {
        server_->log(LogLevel::Error, "Server down, cannot export images for {}", item->displayName());
        return false;
    }
    std::vector<tessel::ExportJob> jobs = item->exportJobsForServer(server_);
    std::size_t total = 0;
    for (const tessel::ExportJob& job : jobs) {
        total += job.entries.size();
    }
    const std::string extension = GeneralUtility::ExportFormatExtension(format);
    server_->log(LogLevel::Info, "[export:{}] [target:{}] [exportFormat:{}] Starting export, jobs = {}",
                 item->displayName(), item->exportAbsolutePath(), extension, total);
    for (tessel::ExportJob& job : jobs) {
        job.format = format;
        for (const auto& entry : job.entries) {
            server_->log(LogLevel::Debug, "[export:{}] [src:{}] [dest:{}/{}] [exportFormat:{}] starting",
                         item->displayName(), tessel::readText(entry.paths.source),
                         tessel::readText(job.exportPath), tessel::readText(entry.paths.destination),
                         extension);
        }
    }
    emit exportCapturesRequestSend(jobs);
    return true;
}

void ExportServer::cancelExport() {
    emit exportCancelRequestSend();
}

bool ExportServer::deleteDirectoriesOfCapture(RecordCapture* capture) {
    if (!server_->status()->isConnected()) {
        server_->log(LogLevel::Error, "Not connected , cannot delete images for {}", capture->displayName());
        return false;
    }
    QStringList paths;
    for (const RecordCameraData* data : capture->cameraDataOnServer(server_)) {
        paths << data->recordPath();
    }
    deleteDirectories(paths);
    return true;
}

void ExportServer::deleteDirectories(const QStringList& paths) {
    std::vector<tessel::DeletePathRequestInfo> requests;
    for (const QString& path : paths) {
        tessel::DeletePathRequestInfo request;
        GeneralUtility::CopyStringToCharArray(path.toStdString(), request.path);
        requests.push_back(request);
    }
    emit deleteDirectoriesRequestSend(requests);
}

void ExportServer::deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses) {
    for (const tessel::DeletePathResponseInfo& response : responses) {
        if (response.error != tessel::SUCCESS) {
            server_->log(LogLevel::Error, "Cannot delete path {}", tessel::readText(response.path));
        } else {
            server_->log(LogLevel::Info, "Deleted path {}", tessel::readText(response.path));
        }
    }
}

} // namespace vela
