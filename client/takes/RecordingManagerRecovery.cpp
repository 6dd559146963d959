// Takes whose server was lost while they recorded: the server keeps the frames it saved (and the journal it
// rebuilds the recording's description from), so once it is back each such camera's description is asked
// for and the take is filled with what was saved.

#include "takes/RecordingManager.h"

#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include <algorithm>

namespace vela {

// Adds the capture to the recovering list once, so a repeat call does not hold it twice. Then, for
// each entry still awaiting recovery, it looks up the entry's server by address and port. An entry
// whose server is not in the list is logged and skipped. Every other entry's server is watched,
// and that step also asks the server at once if it is already up.
void RecordingManager::recoverWhenServersReturn(RecordCapture* capture) {
    if (std::find(recovering_.begin(), recovering_.end(), capture) == recovering_.end()) {
        recovering_.emplace_back(capture);
    }
    for (const RecordCameraData* data : capture->cameraData()) {
        if (!data->awaitsRecovery()) {
            continue;
        }
        Server* server = serverList_->findServer(data->serverAddress(), data->serverPort());
        if (server == nullptr) {
            log(LogLevel::Warning, "[camera:{}] server {}:{} is gone; its frames are not recovered",
                data->cameraSerialNumber(), data->serverAddress(), data->serverPort());
            continue;
        }
        watchServerForRecovery(server);
    }
}

void RecordingManager::watchServerForRecovery(Server* server) {
    // Deleted servers are dropped first, so the search below only meets live ones.
    std::erase_if(recoveryServers_, [](const QPointer<Server>& s) { return s == nullptr; });
    // A server already watched is not connected to again, since each extra connection would ask
    // and handle every reply once more. It is only asked now, if it is up.
    if (std::find(recoveryServers_.begin(), recoveryServers_.end(), server) != recoveryServers_.end()) {
        if (server->status()->isConnectedButNotUpdating()) {
            askForRecoveries(server);
        }
        return;
    }
    recoveryServers_.emplace_back(server);
    // Both connections end with the server; the server is passed on guarded since the reply is queued.
    const QPointer<Server> guarded(server);
    // Asks again on every run-state change that leaves the server connected but not updating, so a
    // server that comes back is asked anew.
    connect(server->status(), &ServerStatus::runStateChanged, this, [this, guarded] {
        if (guarded != nullptr && guarded->status()->isConnectedButNotUpdating()) {
            askForRecoveries(guarded);
        }
    });
    connect(server, &Server::recordMetadataReceived, this,
            [this, guarded](const QString& directory, bool found, const tessel::RecordingMetadata& metadata) {
                if (guarded != nullptr) {
                    recordMetadataReceived(guarded, directory, found, metadata);
                }
            });
    if (server->status()->isConnectedButNotUpdating()) {
        askForRecoveries(server);
    }
}

// Sends one request for every awaiting entry, across all held captures, whose address and port
// match this server's. Nothing here records what was sent, so each call asks again for every
// matching entry.
void RecordingManager::askForRecoveries(Server* server) {
    std::erase_if(recovering_, [](const QPointer<RecordCapture>& c) { return c == nullptr; });
    const QString address = server->info()->ip();
    const int port = server->info()->port();
    for (const QPointer<RecordCapture>& capture : recovering_) {
        for (const RecordCameraData* data : capture->cameraData()) {
            if (data->awaitsRecovery() && data->serverAddress() == address && data->serverPort() == port) {
                log(LogLevel::Info, "[camera:{}] asking {}:{} for the frames saved in {}",
                    data->cameraSerialNumber(), address, port, data->recordPath());
                emit server->recordMetadataRequestSend(data->recordPath());
            }
        }
    }
}

// Offers the reply to every held capture. When the server found nothing, the capture gets null
// metadata. Only a capture that this reply both changed and made complete is logged. Captures that
// are deleted or complete are removed after the loop rather than inside it, so the walk over
// `recovering_` stays valid.
void RecordingManager::recordMetadataReceived(Server* server, const QString& directory, bool found,
                                              const tessel::RecordingMetadata& metadata) {
    const QString address = server->info()->ip();
    const int port = server->info()->port();
    for (const QPointer<RecordCapture>& capture : recovering_) {
        if (capture != nullptr &&
            capture->recoverCameraData(address, port, directory, found ? &metadata : nullptr) &&
            !capture->incomplete()) {
            log(LogLevel::Info, "{} recovered, {} frames", capture->displayName(), capture->minFrameCount());
        }
    }
    std::erase_if(recovering_,
                  [](const QPointer<RecordCapture>& c) { return c == nullptr || !c->incomplete(); });
}

} // namespace vela
