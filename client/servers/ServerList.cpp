/*
 * Keeps the client's servers in a list model for views and ties each server's signals to the list:
 * camera removals reach the display groups, export ends and record-limit replies are tagged with
 * their server, and the busy state of all servers folds into one wait cursor. Servers join through
 * appendServer, which connects them, and leave through dropServer, which disconnects what
 * connectServer connected and deletes them later. A timer calls statusUpdate every
 * kStatusUpdateMs, and the aggregate queries walk the servers in list order.
 */
#include "servers/ServerList.h"

#include "cameras/DisplayGroupList.h"
#include "log/LogMessageList.h"
#include "servers/ExportServer.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ThumbnailArrivals.h"
#include "settings/AppSettings.h"

#include "platform/graph/ObjectListModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHostAddress>
#include <QMetaEnum>
#include <QQmlEngine>

#include <fmt/format.h>

namespace vela {

ServerList::ServerList(const ApplicationContext& context, QObject* parent)
    : QObject(parent), context_(context), displayGroups_(new DisplayGroupList(this)),
      statusTimer_(new QTimer(this)) {
    // Parented to the list and not stored, so it lives exactly as long as the list; the rate
    // lambda reads the settings at each call and gives 0 when the context has none.
    new ThumbnailArrivals([this] { refreshNewThumbnails(); },
                          [this] {
                              return context_.settings != nullptr
                                         ? context_.settings->displaySettings.liveDisplayRate
                                         : 0;
                          },
                          this);
    // Cameras leaving the system through any server are taken out of every display group.
    connect(this, &ServerList::camerasRemovedFromSystem, displayGroups_,
            &DisplayGroupList::removeListFromAll);
    connect(statusTimer_, &QTimer::timeout, this, &ServerList::statusUpdate);
    statusTimer_->start(kStatusUpdateMs);
}

ServerList::~ServerList() {
    // A wait cursor pushed by updateHasLongRequest is popped so it does not outlive the list; only
    // a QGuiApplication has an override cursor, so under a plain core application nothing was
    // pushed.
    if (hasLongRequest_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

QAbstractItemModel* ServerList::servers() {
    return servers_.model();
}

void ServerList::log(LogLevel level, const std::string& message) const {
    if (context_.logList != nullptr) {
        context_.logList->addLog(level, message);
    }
}

bool ServerList::containsLocalHost() const {
    return std::any_of(servers_.begin(), servers_.end(),
                       [](const Server* server) { return server->info()->isLocal(); });
}

SystemFigures ServerList::figures() const {
    std::vector<ServerFigures> servers;
    for (const Server* server : servers_) {
        servers.push_back(ServerFigures::of(*server));
    }
    return foldServerFigures(servers);
}

QString ServerList::globalLowestRunStateDescription() const {
    // Gives the state's enum key name rather than its number.
    return QString::fromLatin1(
        QMetaEnum::fromType<ServerStatus::ServerState>().valueToKey(globalLowestRunState()));
}

std::vector<Camera*> ServerList::allCameras() const {
    std::vector<Camera*> cameras;
    for (const Server* server : servers_) {
        const std::vector<Camera*> own = server->cameraList();
        cameras.insert(cameras.end(), own.begin(), own.end());
    }
    return cameras;
}

std::vector<Camera*> ServerList::camerasFromSerials(const QStringList& serials) const {
    std::vector<Camera*> cameras;
    // The result follows server order and then each server's camera order, not the order of the
    // serials; a serial listed twice still adds its camera once.
    for (Camera* camera : allCameras()) {
        if (serials.contains(camera->serialNumber())) {
            cameras.push_back(camera);
        }
    }
    return cameras;
}

std::vector<std::pair<Server*, std::vector<Camera*>>>
ServerList::serverCameraGroups(const std::vector<Camera*>& cameras) const {
    std::vector<std::pair<Server*, std::vector<Camera*>>> groups;
    for (Server* server : servers_) {
        // Servers holding none of the given cameras get no group.
        std::vector<Camera*> own = server->camerasOnServer(cameras);
        if (!own.empty()) {
            groups.emplace_back(server, std::move(own));
        }
    }
    return groups;
}

void ServerList::forEachServerWith(
    const std::vector<Camera*>& cameras,
    const std::function<void(Server*, const std::vector<Camera*>&)>& action) const {
    // A copy: an action may end in a reply that changes the list.
    const std::vector<Server*> servers(servers_.begin(), servers_.end());
    for (Server* server : servers) {
        // Unlike serverCameraGroups, the action runs for every server, also with an empty camera
        // list.
        action(server, server->camerasOnServer(cameras));
    }
}

Server* ServerList::findServer(const QString& address, int port) const {
    for (Server* server : servers_) {
        // Both must match: the same address on another port is a different server.
        if (server->info()->ip() == address && server->info()->port() == port) {
            return server;
        }
    }
    return nullptr;
}

void ServerList::userAddServer(QString ipAddress, int port, QString username, QString password) {
    // The checks run in this order: duplicate, then address parsing, then port range.
    if (findServer(ipAddress, port) != nullptr) {
        log(LogLevel::Warning,
            fmt::format("A server with address {}:{} cannot be added since it already exists in the system.",
                        ipAddress, port));
        return;
    }
    const QHostAddress address(ipAddress);
    // An address that does not parse is dropped without a log line.
    if (address.isNull()) {
        return;
    }
    if (port <= 0 || port > 0xFFFF) {
        log(LogLevel::Warning, fmt::format("A server with address {}:{} cannot be added: the port must lie "
                                           "between 1 and 65535.",
                                           ipAddress, port));
        return;
    }
    appendServer(new Server(context_, address, port, username, password, this));
}

void ServerList::appendServer(Server* server) {
    servers_.append(server);
    // Keeps the QML engine from deleting a server handed to a view; the list alone deletes it, in
    // dropServer.
    QQmlEngine::setObjectOwnership(server, QQmlEngine::CppOwnership);
    connectServer(server);
    emit serversChanged();
}

void ServerList::userAddServer(QString ipAddress, int port, QString username) {
    userAddServer(std::move(ipAddress), port, std::move(username), QString());
}

void ServerList::userAddServer(QString ipAddress, int port) {
    userAddServer(std::move(ipAddress), port, QString(), QString());
}

void ServerList::connectServer(Server* server) {
    // The int broadcast type is cast back to the parameter enum before the list rebroadcasts it.
    connect(server, &Server::forwardBroadcastParameter, this,
            [this](Camera* camera, tessel::CAMERA_PARAMETER parameter, int type) {
                broadcastParameter(camera, parameter, static_cast<CQmlCameraParameter::BROADCAST_TYPE>(type));
            });
    connect(server, &Server::forwardBroadcastParameterList, this,
            [this](Camera* camera, QList<tessel::CAMERA_PARAMETER> parameters, int type) {
                broadcastParameterList(camera, std::move(parameters),
                                       static_cast<CQmlCameraParameter::BROADCAST_TYPE>(type));
            });
    connect(server, &Server::camerasRemovedFromSystem, this, &ServerList::camerasRemovedFromSystem);
    connect(server, &Server::camerasAddedToTheSystem, this, &ServerList::addCamerasToDefaultDisplayGroup);
    // The lambda captures the server so the list knows whose export ended; the capture is safe to
    // hold because dropServer disconnects it before deleting the server.
    connect(server->exportServer(), &ExportServer::currentExportCompleted, this,
            [this, server] { serverExportEnded(server); });
    connect(server, &Server::hasLongRequestChanged, this, &ServerList::updateHasLongRequest);
    connect(server, &Server::recordLimitInfoReceived, this,
            [this, server](std::vector<tessel::GetRecordLimitInfoResponseInfo> info) {
                recordLimitInfoReceived(server, std::move(info));
            });
    connect(server, &Server::cudaDeviceRemovedFromSystem, this, &ServerList::cudaDeviceRemovedFromSystem);
    connect(server, &Server::pluginsChanged, this, &ServerList::pluginsChanged);
    connect(server, &Server::sshHostKeyQuestion, this,
            [this, server](const QString& host, const QString& fingerprint, bool changed) {
                emit sshHostKeyQuestion(server, host, fingerprint, changed);
            });
    // A lost connection is handled the same way as a removal's cleanup, through
    // serverCannotAnswer.
    connect(server->status(), &ServerStatus::serverDisconnected, this,
            [this, server] { serverCannotAnswer(server); });
}

bool ServerList::userRemoveServer(vela::Server* server) {
    // Refused while the server's status is updating; false tells the caller nothing was removed.
    if (server == nullptr || !servers_.contains(server) || server->status()->isUpdating()) {
        return false;
    }
    dropServer(server);
    return true;
}

void ServerList::dropServer(Server* server) {
    // The layout change brackets the removal so attached views re-read the model once.
    servers_.beginLayoutChange();
    servers_.remove(server);
    servers_.endLayoutChange();
    // Emitted while the server still exists, so receivers see its cameras before it is deleted.
    emit camerasRemovedFromSystem(server->cameraList());
    emit serversChanged();
    serverCannotAnswer(server);
    forgetRecordLimitReply(server);
    // A server removed during its part of an export answers no more: the part fails, the others go on.
    server->exportServer()->abandonExport("the server was removed");
    // These three disconnects undo every connection connectServer made to this list, so nothing
    // the dying server emits before deleteLater runs reaches the list.
    server->disconnect(this);
    server->status()->disconnect(this);
    server->exportServer()->disconnect(this);
    server->deleteLater();
    // A busy server leaving must not leave the busy cursor behind.
    updateHasLongRequest();
}

void ServerList::updateHasLongRequest() {
    const bool busy = std::any_of(servers_.begin(), servers_.end(),
                                  [](const Server* server) { return server->hasLongRequest(); });
    // Acting only on a change keeps each setOverrideCursor paired with exactly one
    // restoreOverrideCursor, since Qt stacks override cursors.
    if (busy == hasLongRequest_) {
        return;
    }
    hasLongRequest_ = busy;
    emit hasLongRequestChanged();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    if (busy) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

void ServerList::addCamerasToDefaultDisplayGroup(std::vector<vela::Camera*> cams) {
    // Every added camera goes to the first display group only.
    displayGroups_->addToFirstGroup(cams);
}

} // namespace vela
