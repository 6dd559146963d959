// The connection procedure and start of the capture server: placeholders until it is built; each slot
// here only notes what reached it.

#include "servers/Server.h"

namespace vela {

void Server::connectToServer() {}

void Server::connectToCaptureApp() {}

void Server::connectAndLoginResultSSHRecv(vela::SshConnection::SshError) {
    replyNotHandled("connectAndLoginResultSSHRecv");
}

void Server::commandExecutedSSHRecv(QString, vela::SshConnection::SshError, QString) {
    replyNotHandled("commandExecutedSSHRecv");
}

void Server::disconnectFromHostSSHRecv() {}

void Server::connectionReplyRecv(bool, tessel::ServerHostInfo) {
    replyNotHandled("connectionReplyRecv");
}

void Server::disconnectionReplyRecv(bool) {
    replyNotHandled("disconnectionReplyRecv");
}

void Server::serverLostRemoteConnection(QString) {
    replyNotHandled("serverLostRemoteConnection");
}

void Server::userRequestServerRestart(vela::Server::ServerRestartType) {}

} // namespace vela
