/*
 * Turns the export manager's list of folders into delete-path request records for the server's
 * request client, and logs the outcome the client reports for each path. The playback relay only
 * keeps its server.
 */
#include "servers/ServerRelays.h"

#include "RemoteServerClient.h"
#include "servers/Server.h"

#include "tessel/TextField.h"

namespace vela {

PlaybackServer::PlaybackServer(Server* server) : QObject(server), server_(server) {}

ExportServer::ExportServer(Server* server) : QObject(server), server_(server) {
    // Queued: the request client lives on the server's request thread.
    connect(this, &ExportServer::deleteDirectoriesRequestSend, server->client(),
            &RemoteServerClient::deleteDirectoriesRequest);
    // The reply comes back from the request thread, so Qt delivers it to this slot on the relay's
    // own thread.
    connect(server->client(), &RemoteServerClient::deleteDirectoriesReply, this,
            &ExportServer::deleteDirectoriesReplyRecv);
}

void ExportServer::deleteDirectories(const QStringList& paths) {
    std::vector<tessel::DeletePathRequestInfo> requests;
    for (const QString& path : paths) {
        tessel::DeletePathRequestInfo request;
        GeneralUtility::CopyStringToCharArray(path.toStdString(), request.path);
        requests.push_back(request);
    }
    // An empty list still emits, as an empty request vector.
    emit deleteDirectoriesRequestSend(requests);
}

void ExportServer::deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses) {
    for (const tessel::DeletePathResponseInfo& response : responses) {
        // Every response is logged on its own, so one reply can mix error and info lines.
        if (response.error != tessel::SUCCESS) {
            server_->log(LogLevel::Error, "Cannot delete path {}", tessel::readText(response.path));
        } else {
            server_->log(LogLevel::Info, "Deleted path {}", tessel::readText(response.path));
        }
    }
}

} // namespace vela
