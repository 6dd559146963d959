// The network adapters' configuration: every adopted adapter gets a /24 camera subnet of its own above the
// machine's other networks, and one request carries any change of adapter address, netmask and MTU. The
// addresses only travel as data in the request; the capture server applies them.

#include "servers/Server.h"

#include "cameras/Camera.h"
#include "devices/Ipv4Subnets.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Nic.h"
#include "servers/ServerStatus.h"

#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <QPointer>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vela {

namespace {

// The wait after the configuration reply before cameras are enabled again.
constexpr int kCameraReenableDelayMs = 4000;
// Every adopted adapter is given one /24.
constexpr int kSubnetPrefix = 24;

// The networks of the machine's adapters that are not part of the system; an adapter whose texts do not
// parse as IPv4 addresses is left out.
QList<QNetworkAddressEntry> usedSubnets(const QList<DiscoveredNic>& discovered) {
    QList<QNetworkAddressEntry> used;
    for (const DiscoveredNic& nic : discovered) {
        const QHostAddress address(nic.ip());
        const QHostAddress netmask(nic.netmask());
        if (address.protocol() != QAbstractSocket::IPv4Protocol ||
            netmask.protocol() != QAbstractSocket::IPv4Protocol) {
            continue;
        }
        QNetworkAddressEntry entry;
        entry.setIp(address);
        entry.setNetmask(netmask);
        // An entry whose netmask did not take stays out of the used list.
        if (!entry.netmask().isNull()) {
            used.append(entry);
        }
    }
    return used;
}

} // namespace

void Server::userAutoConfigureNics() {
    // The plan needs the adapters the connection reports, and it takes every camera down first: a down
    // server would be left with its cameras disabled and nothing sent.
    if (!status_->isConnected()) {
        log(LogLevel::Error, "Not connected, cannot auto configure the network interfaces");
        return;
    }
    autoConfigureNics();
}

void Server::autoConfigureNics() {
    // Only adapters that are not adopted mark networks as used; MACs are compared
    // case-insensitively.
    QList<DiscoveredNic> outside;
    for (const DiscoveredNic& nic : discoveredDevices_->nics()) {
        if (std::none_of(interfaces_.begin(), interfaces_.end(), [&](const Nic* adopted) {
                return adopted->macAddress().compare(nic.mac(), Qt::CaseInsensitive) == 0;
            })) {
            outside.append(nic);
        }
    }
    const QList<QNetworkAddressEntry> used = usedSubnets(outside);
    std::vector<NicConfigChange> changes;
    try {
        QNetworkAddressEntry current =
            addressEntry(QStringLiteral("192.168.1.0"), QStringLiteral("255.255.255.0"));
        for (Nic* nic : interfaces_) {
            const QNetworkAddressEntry entry = nextFreeSubnetEntry(current, used);
            changes.emplace_back(nic, entry.ip().toString(), entry.netmask().toString(),
                                 static_cast<int32_t>(Nic::kDefaultMtu));
            current = nextSubnet(entry, kSubnetPrefix);
        }
    } catch (const std::runtime_error& error) {
        // Any helper error abandons the whole plan: nothing is sent and no camera is disabled.
        log(LogLevel::Error, "Problem auto configuring NICs: {}", error.what());
        return;
    }
    setNicConfig(changes, true);
}

void Server::setNicConfig(const std::vector<NicConfigChange>& changes, bool autoConfigureCams) {
    // An empty change list sends nothing and leaves the cameras enabled.
    if (changes.empty()) {
        return;
    }
    if (hasUpdatingCameras()) {
        log(LogLevel::Error,
            "Cameras connected to this server are updating. Cannot change network configuration");
        return;
    }
    for (Camera* camera : cameras_) {
        // Every camera is disabled before the request. They are enabled again after the reply and
        // a delay, or by releaseNicConfiguration if the connection drops first.
        camera->userDisable();
    }
    nicConfigurationPending_ = true;
    tessel::SetNicConfigRequestList requests;
    for (const NicConfigChange& change : changes) {
        if (change.nic == nullptr) {
            continue;
        }
        // The request list has a fixed capacity; an overflowing change is dropped and its adapter
        // is not marked configuring.
        if (requests.size() == requests.capacity()) {
            log(LogLevel::Warning, "Too many network adapters in one configuration request; {} left out",
                change.nic->name());
            continue;
        }
        change.nic->setConfiguring();
        log(LogLevel::Debug, "Setting Nic {} to ip {}/{} with mtu {}", change.nic->name(),
            tessel::readText(change.ip), tessel::readText(change.netmask), change.mtu);
        tessel::SetNicConfigRequest request;
        GeneralUtility::CopyStringToCharArray(change.nic->name().toStdString(), request.name);
        std::memcpy(request.ip, change.ip, sizeof(request.ip));
        std::memcpy(request.netmask, change.netmask, sizeof(request.netmask));
        // A zero or negative MTU is sent as 0.
        request.mtu = change.mtu > 0 ? static_cast<uint32_t>(change.mtu) : 0;
        requests.push_back(request);
    }
    emit setNicConfigRequestSend(requests, autoConfigureCams);
}

void Server::setNicConfigReplyRecv(tessel::SetNicConfigResponseList responses, bool autoConfigureCams) {
    // Cleared first, so a later connection loss does not enable the cameras a second time through
    // releaseNicConfiguration.
    nicConfigurationPending_ = false;
    for (const tessel::SetNicConfigResponse& response : responses) {
        const QString name = QString::fromStdString(tessel::readText(response.request.name));
        const QString ip = QString::fromStdString(tessel::readText(response.request.ip));
        const QString netmask = QString::fromStdString(tessel::readText(response.request.netmask));
        const uint32_t mtu = response.request.mtu;
        if (response.error == tessel::SUCCESS) {
            log(LogLevel::Info, "Nic {} configured with ip {}/{} and mtu {}", name, ip, netmask, mtu);
        } else {
            log(LogLevel::Error, "Problem configuring nic {} with ip {}/{} and mtu {}", name, ip, netmask,
                mtu);
        }
        Nic* nic = findNic(name);
        if (nic == nullptr) {
            continue;
        }
        const QNetworkAddressEntry entry = addressEntry(ip, netmask);
        // The saved address is stored whether or not the adapter accepted it.
        nic->setSavedAddress(entry);
        if (autoConfigureCams && response.error == tessel::SUCCESS) {
            if (hasValidNetmask(entry)) {
                nic->autoAssignCameraAddresses(entry);
            } else {
                log(LogLevel::Warning, "Nic {} has invalid ip {}/{} cannot auto configure its cameras", name,
                    ip, netmask);
            }
        }
        // Unknown state lets the next device poll update the adapter, since reconcileNics skips
        // adapters still configuring.
        nic->setStateUnknown();
    }
    log(LogLevel::Debug, "Nic configuration complete, waiting for nics to come back up");
    // The timer is bound to this server, so it does not fire after the server is destroyed. It
    // enables every camera held at that moment.
    QTimer::singleShot(kCameraReenableDelayMs, this, [this] {
        log(LogLevel::Debug, "Re-enabling cameras after nic configuration delay");
        for (Camera* camera : cameras_) {
            camera->userEnable();
        }
    });
}

void Server::releaseNicConfiguration() {
    // Acts only while a configuration answer is outstanding.
    if (!nicConfigurationPending_) {
        return;
    }
    nicConfigurationPending_ = false;
    log(LogLevel::Warning,
        "The answer to the nic configuration was lost with the connection; re-enabling cameras");
    for (Nic* nic : interfaces_) {
        // Adapters left configuring are returned to unknown, so polling updates them again.
        if (nic->state() == Nic::NicStateConfiguring) {
            nic->setStateUnknown();
        }
    }
    for (Camera* camera : cameras_) {
        camera->userEnable();
    }
}

} // namespace vela
