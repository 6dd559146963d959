#pragma once
// A capture server's playback relay: the object through which the playback manager drives that server. It is
// a child of its server and lives on the GUI thread; requests leave as queued signals to the server's request
// client, and the answers come back to the relay's slots.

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

} // namespace vela
