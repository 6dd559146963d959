#include "servers/ServerRelays.h"

#include "servers/Server.h"

namespace vela {

PlaybackServer::PlaybackServer(Server* server) : QObject(server), server_(server) {}

ExportServer::ExportServer(Server* server) : QObject(server), server_(server) {}

} // namespace vela
