#pragma once
// A capture server's playback and export relays: the objects through which the playback and export
// managers drive that server. Each is a child of its server and lives on the GUI thread; requests leave as
// queued signals to the server's request client, and the answers come back to the relay's slots.

#include "tessel/Records.h"

#include <QObject>
#include <QStringList>

#include <vector>

namespace vela {

class Server;

class PlaybackServer : public QObject {
    Q_OBJECT
public:
    // `server` becomes the parent.
    explicit PlaybackServer(Server* server);

private:
    Server* server_;
};

class ExportServer : public QObject {
    Q_OBJECT
public:
    // `server` becomes the parent; its request client must exist already.
    explicit ExportServer(Server* server);

    // Asks the server to empty the folders, one request entry per path, in order. No connection test.
    void deleteDirectories(const QStringList& paths);

public slots:
    void deleteDirectoriesReplyRecv(std::vector<tessel::DeletePathResponseInfo> responses);

signals:
    void deleteDirectoriesRequestSend(std::vector<tessel::DeletePathRequestInfo> requests);

private:
    Server* server_;
};

} // namespace vela
