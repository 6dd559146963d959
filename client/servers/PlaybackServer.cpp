/*
 * Builds the playback relay as a child of its server, keeping the server pointer.
 */
#include "servers/PlaybackServer.h"

#include "servers/Server.h"

namespace vela {

PlaybackServer::PlaybackServer(Server* server) : QObject(server), server_(server) {}

} // namespace vela
