// Exports fanned out to every server, and the deletion of a capture's images on the servers that hold them.

#include "servers/ServerList.h"

#include "servers/ExportServer.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/Exportable.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include <fmt/format.h>

#include <QSet>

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

void ServerList::deleteCapture(vela::RecordCapture* capture) {
    if (capture == nullptr) {
        return;
    }
    QSet<const Server*> sent;
    for (Server* server : servers_) {
        if (server->exportServer()->deleteDirectoriesOfCapture(capture)) {
            sent.insert(server);
        }
    }
    // Marked deleted only when every server holding frames of it was asked to delete them: a capture whose
    // frames stay on a server keeps its entry, so that the operator can delete it again.
    QStringList missed;
    for (const RecordCameraData* data : capture->cameraData()) {
        const Server* holder = findServer(data->serverAddress(), data->serverPort());
        const QString where = QStringLiteral("%1:%2").arg(data->serverAddress()).arg(data->serverPort());
        if ((holder == nullptr || !sent.contains(holder)) && !missed.contains(where)) {
            missed << where;
        }
    }
    if (!missed.isEmpty()) {
        log(LogLevel::Error,
            fmt::format("Images of capture {} could not be deleted on {}; the capture is kept.",
                        capture->displayName(), missed.join(QStringLiteral(", "))));
        return;
    }
    capture->markDeleted();
}

} // namespace vela
