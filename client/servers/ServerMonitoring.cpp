// The status poll while the server is up, and the busy indication of long requests.

#include "servers/Server.h"

#include "servers/ServerStatus.h"

namespace vela {

void Server::pollSystem() {
    if (status_->serverRunState() != ServerStatus::SystemUp) {
        return;
    }
    emit systemDeviceDiscoveryRequestSend();
    emit updateSystemStatusRequestSend();
}

// Placeholders until the reconciliation with the server's reports is built.
void Server::systemDeviceDiscoveryReplyRecv(tessel::SystemDeviceInfo) {
    replyNotHandled("systemDeviceDiscoveryReplyRecv");
}

void Server::updateSystemStatusReplyRecv(bool, tessel::SystemStatus) {
    replyNotHandled("updateSystemStatusReplyRecv");
}

void Server::requestStarted() {
    longRequestTimer_->start();
}

void Server::requestEnded() {
    longRequestTimer_->stop();
    if (hasLongRequest_) {
        hasLongRequest_ = false;
        emit hasLongRequestChanged();
    }
}

void Server::longRequestTimeout() {
    hasLongRequest_ = true;
    emit hasLongRequestChanged();
}

} // namespace vela
