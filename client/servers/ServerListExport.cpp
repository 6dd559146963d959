// Exports fanned out to every server.

#include "servers/ServerList.h"

#include "servers/ExportServer.h"
#include "servers/Exportable.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"

namespace vela {

QString ServerList::endpointOf(const Server* server) {
    return QStringLiteral("%1:%2").arg(server->info()->ip()).arg(server->info()->port());
}

void ServerList::startExportOnServers(Exportable* item, ExportFormat format) {
    exportingServers_.clear();
    exportFailures_.clear();
    exportMissingFrames_.clear();
    exportPartKeys_.clear();
    if (item == nullptr) {
        return;
    }
    for (Server* server : servers_) {
        if (server->exportServer()->startExport(item, format)) {
            const QString key = endpointOf(server);
            exportingServers_.append(key);
            exportPartKeys_.insert(server, key);
        }
    }
}

void ServerList::cancelExportOnAllServers() {
    for (Server* server : servers_) {
        server->exportServer()->cancelExport();
    }
}

void ServerList::serverExportEnded(Server* server) {
    // The name taken when the part started, not the server's name now (see exportPartKeys_).
    // A server with no part (a second end of its part, or one that took no part) ends nothing: its name now
    // may be another server's part key.
    const auto part = exportPartKeys_.constFind(server);
    if (part == exportPartKeys_.constEnd()) {
        return;
    }
    const QString key = part.value();
    exportPartKeys_.erase(part);
    const ExportPartOutcome& outcome = server->exportServer()->partOutcome();
    if (outcome.failed()) {
        exportFailures_.insert(key, outcome.failureReason());
    }
    for (auto it = outcome.missingFrames().cbegin(); it != outcome.missingFrames().cend(); ++it) {
        exportMissingFrames_[it.key()] += it.value();
    }
    serverFinishedCurrentExport(key);
}

void ServerList::serverFinishedCurrentExport(QString endpoint) {
    exportingServers_.removeAll(endpoint);
    if (exportingServers_.isEmpty()) {
        emit allServersFinishedExport();
    }
}

} // namespace vela
