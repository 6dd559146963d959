#pragma once
// A capture server's playback and export relays: the objects through which the playback and export
// managers drive that server. Each is a child of its server and lives on the GUI thread.

#include <QObject>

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
    // `server` becomes the parent.
    explicit ExportServer(Server* server);

private:
    Server* server_;
};

} // namespace vela
