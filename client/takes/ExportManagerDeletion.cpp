// The deletion of a capture's images on the servers that hold them.

#include "takes/ExportManager.h"

#include "log/LogMessageList.h"
#include "servers/ExportServer.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "settings/ApplicationContext.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include <QSet>
#include <QStringList>

namespace vela {

void ExportManager::deleteCapture(RecordCapture* capture) {
    if (capture == nullptr || serverList_ == nullptr) {
        return;
    }
    QSet<const Server*> sent;
    for (Server* server : serverList_->serverObjects()) {
        QStringList paths;
        for (const RecordCameraData* data : capture->cameraDataOnServer(server)) {
            paths << data->recordPath();
        }
        if (server->exportServer()->deleteCaptureDirectories(capture->displayName(), paths)) {
            sent.insert(server);
        }
    }
    // Marked deleted only when every server holding frames of it was asked to delete them: a capture whose
    // frames stay on a server keeps its entry, so that the operator can delete it again.
    QStringList missed;
    for (const RecordCameraData* data : capture->cameraData()) {
        const Server* holder = serverList_->findServer(data->serverAddress(), data->serverPort());
        const QString where = QStringLiteral("%1:%2").arg(data->serverAddress()).arg(data->serverPort());
        if ((holder == nullptr || !sent.contains(holder)) && !missed.contains(where)) {
            missed << where;
        }
    }
    if (!missed.isEmpty()) {
        // Not the export queue's line: it names no export, so it goes to the log as the server list wrote it.
        if (context_.logList != nullptr) {
            context_.logList->addLog(
                LogLevel::Error, fmt::format("Images of capture {} could not be deleted on {}; the capture "
                                             "is kept.",
                                             capture->displayName(), missed.join(QStringLiteral(", "))));
        }
        return;
    }
    capture->markDeleted();
}

} // namespace vela
