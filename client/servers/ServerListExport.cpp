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
    exportFailedServers_.clear();
    if (item == nullptr) {
        return;
    }
    for (Server* server : servers_) {
        if (server->exportServer()->startExport(item, format)) {
            exportingServers_.append(endpointOf(server));
        }
    }
}

void ServerList::cancelExportOnAllServers() {
    for (Server* server : servers_) {
        server->exportServer()->cancelExport();
    }
}

void ServerList::serverExportEnded(Server* server) {
    const QString endpoint = endpointOf(server);
    if (server->exportServer()->currentExportFailed() && exportingServers_.contains(endpoint) &&
        !exportFailedServers_.contains(endpoint)) {
        exportFailedServers_.append(endpoint);
    }
    serverFinishedCurrentExport(endpoint);
}

void ServerList::serverFinishedCurrentExport(QString endpoint) {
    exportingServers_.removeAll(endpoint);
    if (exportingServers_.isEmpty()) {
        emit allServersFinishedExport();
    }
}

} // namespace vela
