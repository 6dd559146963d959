// The operator's server settings and connection data, and the plug-in upload.

#include "servers/Server.h"

#include "servers/ServerInfo.h"
#include "servers/ServerSecret.h"
#include "servers/ServerStatus.h"

namespace vela {

void Server::userSetDirectIO(bool isDirectIO) {
    info_->setDirectIO(isDirectIO);
}

void Server::userSetServerAlias(QString alias) {
    info_->setServerAlias(alias);
}

void Server::userSetCpuPerformanceScaling(bool enable) {
    info_->setCpuPerformanceScaling(enable);
    emit cpuPerformanceScalingRequestSend(enable);
}

void Server::userSetAutoConfigureCpus(bool autoConfigure) {
    // The assignment needs the core count and NUMA layout the connection reports.
    if (!status_->isConnected()) {
        return;
    }
    info_->setAutoConfigureCpus(autoConfigure);
    if (info_->autoConfigureCpus()) {
        autoAssignCpus(true);
    }
}

void Server::userReconfigureConnectionInfo(QString newIpStr, int newPort, QString newUsername,
                                           QString newPassword) {
    bool changed = false;
    const QHostAddress address(newIpStr);
    if (!address.isEqual(info_->hostAddress(), QHostAddress::ConvertV4MappedToIPv4)) {
        info_->setIp(address);
        changed = true;
    }
    if (newPort != info_->port()) {
        info_->setPort(newPort);
        changed = true;
    }
    if (newUsername != info_->username()) {
        info_->setUsername(newUsername);
        changed = true;
    }
    // The connection panel never shows the stored password, so an empty field means "keep it": otherwise
    // changing only the address or port would wipe it.
    if (!newPassword.isEmpty() && newPassword != info_->password()) {
        info_->setPassword(newPassword);
        changed = true;
    }
    if (!changed) {
        return;
    }
    // The store's entry is named after user and address, so any change needs the password stored again.
    if (info_->hasPassword()) {
        secret_->markForStore();
    }
    const ServerStatus::ServerState state = status_->serverRunState();
    if (state == ServerStatus::SystemDown || state == ServerStatus::SystemConnecting) {
        connectToServer();
    }
}

void Server::userUploadPlugin(QUrl pluginUrl) {
    emit uploadPluginRequestSend(pluginUrl);
}

} // namespace vela
