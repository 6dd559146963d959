#include "takes/TakeRecovery.h"

#include "log/LogMessageList.h"
#include "log/QtFormat.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"
#include "takes/RecordDatabase.h"
#include "takes/RecordProject.h"

#include <algorithm>

namespace vela {

TakeRecovery::TakeRecovery(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList) {
    // Servers come and go with the system configuration (at start after the projects are read).
    connect(serverList_, &ServerList::serversChanged, this, &TakeRecovery::watchServers);
    watchServers();
}

TakeRecovery::~TakeRecovery() = default;

void TakeRecovery::watch(RecordCapture* capture) {
    if (capture == nullptr || !capture->incomplete()) {
        return;
    }
    if (std::find(captures_.begin(), captures_.end(), capture) == captures_.end()) {
        captures_.emplace_back(capture);
    }
    // Also for a capture watched already: an entry it has gained since is asked for, the others are not.
    for (const QPointer<Server>& server : servers_) {
        if (server != nullptr && server->status()->isConnected()) {
            ask(server, {capture});
        }
    }
}

void TakeRecovery::watch(RecordDatabase* database) {
    const auto watchLoaded = [this, database] {
        for (const RecordProject* project : database->loadedProjects()) {
            for (RecordCapture* capture : project->allCaptures()) {
                watch(capture);
            }
        }
    };
    connect(database, &RecordDatabase::loadedRecordProjectsChanged, this, watchLoaded);
    watchLoaded();
}

void TakeRecovery::watchServers() {
    std::erase_if(servers_, [](const QPointer<Server>& s) { return s == nullptr; });
    for (Server* server : serverList_->serverObjects()) {
        if (std::find(servers_.begin(), servers_.end(), server) != servers_.end()) {
            continue;
        }
        servers_.emplace_back(server);
        // Every connection goes with the server (the sender or its child); the reply arrives queued from
        // the server's request thread, while the server exists.
        connect(server->status(), &ServerStatus::serverFullyUp, this, [this, server] { askAll(server); });
        connect(server->status(), &ServerStatus::serverDisconnected, this,
                [this, server] { asked_.remove(server); });
        connect(server, &QObject::destroyed, this, [this, server] { asked_.remove(server); });
        connect(
            server, &Server::recordMetadataReceived, this,
            [this, server](const QString& directory, bool found, const tessel::RecordingMetadata& metadata) {
                received(server, directory, found, metadata);
            });
        if (server->status()->isConnected()) {
            askAll(server);
        }
    }
}

void TakeRecovery::askAll(Server* server) {
    dropFinished();
    ask(server, captures_);
}

void TakeRecovery::dropFinished() {
    std::erase_if(captures_,
                  [](const QPointer<RecordCapture>& c) { return c == nullptr || !c->incomplete(); });
}

void TakeRecovery::ask(Server* server, const std::vector<QPointer<RecordCapture>>& captures) {
    const QString address = server->info()->ip();
    const int port = server->info()->port();
    QSet<QString>& asked = asked_[server];
    for (const QPointer<RecordCapture>& capture : captures) {
        if (capture == nullptr) {
            continue;
        }
        for (const RecordCameraData* data : capture->cameraData()) {
            if (!data->awaitsRecovery() || data->serverAddress() != address || data->serverPort() != port ||
                asked.contains(data->recordPath())) {
                continue;
            }
            asked.insert(data->recordPath());
            log(LogLevel::Info, "[camera:{}] asking {}:{} for the frames saved in {}",
                data->cameraSerialNumber(), address, port, data->recordPath());
            emit server->recordMetadataRequestSend(data->recordPath());
        }
    }
}

void TakeRecovery::received(Server* server, const QString& directory, bool found,
                            const tessel::RecordingMetadata& metadata) {
    const QString address = server->info()->ip();
    const int port = server->info()->port();
    if (!found) {
        // Perhaps a folder removed since, a disk not mounted now, or a recording the server still ends: the
        // entry keeps its folder, to be asked for again when the server is next up.
        asked_[server].remove(directory);
        const QString key = QStringLiteral("%1:%2 %3").arg(address).arg(port).arg(directory);
        if (!reportedMissing_.contains(key)) {
            reportedMissing_.insert(key);
            log(LogLevel::Warning, "server {}:{} holds no recording at {}; its entry keeps waiting", address,
                port, directory);
        }
        return;
    }
    // A copy: a recovered capture has its project saved, and nothing said here must change what is walked.
    const std::vector<QPointer<RecordCapture>> captures = captures_;
    for (const QPointer<RecordCapture>& capture : captures) {
        if (capture == nullptr || !capture->recoverCameraData(address, port, directory, metadata) ||
            capture->incomplete()) {
            continue;
        }
        const QList<RecordCameraData*> entries = capture->cameraData();
        if (std::all_of(entries.begin(), entries.end(),
                        [](const RecordCameraData* e) { return e->success(); })) {
            log(LogLevel::Info, "{} recovered, {} frames", capture->displayName(), capture->minFrameCount());
        } else {
            log(LogLevel::Warning, "{} recovered, but not every camera saved frames", capture->displayName());
        }
    }
    dropFinished();
}

void TakeRecovery::writeLog(LogLevel level, const QString& message) {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, QStringLiteral("[recorder] ") + message);
    }
}

} // namespace vela
