/*
 * Models one network adapter of a capture server: its live address, MTU and state from the
 * server's reports, a saved address kept in configuration JSON, and its attached cameras. Address
 * changes reach statusChanged through reCheckAddressConflict. User actions become configuration
 * requests through the server. camerasToConfigure() and autoAssignCameraAddresses() choose the
 * address each attached camera is given.
 */
#include "servers/Nic.h"

#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "devices/Ipv4Subnets.h"
#include "log/LogMessageList.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"

#include "platform/graph/ObjectListModel.h"
#include "tessel/TextField.h"

#include <QJsonValue>

namespace vela {

NicConfigChange::NicConfigChange(Nic* adapter, const QString& address, const QString& mask, int32_t mtuBytes)
    : nic(adapter), mtu(mtuBytes) {
    GeneralUtility::CopyStringToCharArray(address.toStdString(), ip);
    GeneralUtility::CopyStringToCharArray(mask.toStdString(), netmask);
}

Nic::Nic(const ApplicationContext& context, const QString& macAddress, Server* server)
    : QObject(server), context_(context), server_(server), macAddress_(macAddress),
      sysGraphLocation_(new PointOfInterest(this)) {
    // Both address signals re-emit reCheckAddressConflict, which is itself forwarded to
    // statusChanged, so one address change reaches the views through a single chain.
    connect(this, &Nic::currentAddressChanged, this, &Nic::reCheckAddressConflict);
    connect(this, &Nic::savedAddressChanged, this, &Nic::reCheckAddressConflict);
    connect(this, &Nic::reCheckAddressConflict, this, &Nic::statusChanged);
    connect(this, &Nic::mtuChanged, this, &Nic::statusChanged);
    connect(this, &Nic::stateChanged, this, &Nic::statusChanged);
    connect(server->status(), &ServerStatus::serverDisconnected, this, &Nic::markNotFound);
    connect(server, &Server::camerasRemovedFromSystem, this, [this](const std::vector<Camera*>& cams) {
        for (Camera* camera : cams) {
            // Only cameras on this adapter are removed, so cameraRemoved fires for those alone.
            if (containsCamera(camera)) {
                removeCamera(camera);
            }
        }
    });
}

void Nic::writeLog(LogLevel level, const std::string& message) {
    // Without a log list the message is dropped.
    if (context_.logList == nullptr) {
        return;
    }
    context_.logList->addLog(
        level, fmt::format("[server:{}] [interface:{}] {}", server_->info()->ip(), name_, message));
}

QString Nic::ip() const {
    return current_.ip().toString();
}

QString Nic::subnetMask() const {
    return current_.netmask().toString();
}

QString Nic::savedIp() const {
    return saved_.ip().toString();
}

QString Nic::savedSubnetMask() const {
    return saved_.netmask().toString();
}

QAbstractItemModel* Nic::camerasModel() {
    return cameras_.model();
}

bool Nic::isValidCurrentAddress() const {
    return hasValidNetmask(current_);
}

bool Nic::currentVsSavedAddressConflict() const {
    // Only two valid entries can conflict, so an unset saved address never does; a different
    // address or a different mask counts.
    return hasValidNetmask(current_) && hasValidNetmask(saved_) &&
           (current_.ip() != saved_.ip() || current_.netmask() != saved_.netmask());
}

bool Nic::hasMtuWarning() const {
    // An MTU of 0 means unknown and warns of nothing. The warning is for a known MTU below
    // kDefaultMtu on a discovered, validly addressed adapter that is not a ZytNic.
    return isDiscovered() && isValidCurrentAddress() && !isZytNic_ && mtu_ >= 1 && mtu_ < kDefaultMtu;
}

void Nic::setState(NicState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    emit stateChanged();
}

void Nic::setName(const QString& name) {
    if (name_ == name) {
        return;
    }
    name_ = name;
    emit nameChanged();
}

void Nic::setSavedAddress(const QNetworkAddressEntry& entry) {
    if (saved_.ip() == entry.ip() && saved_.netmask() == entry.netmask()) {
        return;
    }
    saved_ = entry;
    emit savedAddressChanged();
}

void Nic::setBandwidthKbps(int kbps) {
    // Unlike the other setters this always emits, even for the same value.
    bandwidthKbps_ = kbps;
    emit bandwidthKbpsChanged();
}

void Nic::updateFromNicInfo(const tessel::NicInfo& info) {
    setName(QString::fromStdString(tessel::readText(info.name)));

    const QHostAddress address(QString::fromStdString(tessel::readText(info.ip)));
    // Address and mask are compared apart, so one report can emit currentAddressChanged twice.
    if (current_.ip() != address) {
        current_.setIp(address);
        emit currentAddressChanged();
    }
    const QHostAddress netmask(QString::fromStdString(tessel::readText(info.netmask)));
    if (current_.netmask() != netmask) {
        current_.setNetmask(netmask);
        emit currentAddressChanged();
    }
    // A negative MTU from a peer is no size: taken as unknown.
    const uint32_t mtu = info.mtu > 0 ? static_cast<uint32_t>(info.mtu) : 0;
    if (mtu_ != mtu) {
        mtu_ = mtu;
        emit mtuChanged();
    }
    setState(info.isUp ? NicStateUp : NicStateDown);
    if (isZytNic_ != info.isZytNic) {
        isZytNic_ = info.isZytNic;
        emit isZytNicChanged();
    }
    if (numaNode_ != info.numaNode) {
        numaNode_ = info.numaNode;
        emit numaNodeChanged();
    }
    if (temp_ != info.temp) {
        temp_ = info.temp;
        emit tempChanged();
    }
}

void Nic::addCamera(Camera* camera) {
    if (camera == nullptr) {
        return;
    }
    cameras_.append(camera);
    emit cameraAdded(camera);
}

void Nic::removeCamera(Camera* camera) {
    if (cameras_.remove(camera)) {
        emit cameraRemoved(camera);
    }
}

void Nic::removeAllCameras() {
    // The list is copied and cleared before any signal, so a listener already sees the adapter
    // without cameras.
    const std::vector<Camera*> former(cameras_.begin(), cameras_.end());
    cameras_.clear();
    for (Camera* camera : former) {
        emit cameraRemoved(camera);
    }
}

bool Nic::containsCamera(const Camera* camera) const {
    return cameras_.contains(camera);
}

void Nic::closeAllCameras() {
    for (Camera* camera : cameras_) {
        camera->close();
    }
}

void Nic::requestConfiguration(const QString& ip, const QString& netmask, uint32_t mtu) {
    server_->setNicConfig({NicConfigChange(this, ip, netmask, static_cast<int32_t>(mtu))}, false);
}

void Nic::userApplyDefaultMtu() {
    if (!isDiscovered() || !isValidCurrentAddress()) {
        log(LogLevel::Warning, "Cannot set MTU for interface in it's current state");
        return;
    }
    // Keeps the current address and mask and asks only for kDefaultMtu.
    requestConfiguration(ip(), subnetMask(), kDefaultMtu);
}

void Nic::userRestoreSavedSettings() {
    if (!isDiscovered() || !isValidCurrentAddress()) {
        log(LogLevel::Warning, "Cannot set current Ip to saved Ip for interfacein it's current state");
        return;
    }
    // Restoring the saved address also resets the MTU to kDefaultMtu.
    requestConfiguration(savedIp(), savedSubnetMask(), kDefaultMtu);
}

void Nic::userChangeNicConfiguration(QString newIp, QString newSubnet, uint newMtu) {
    // An MTU above kDefaultMtu is refused along with a malformed address or mask.
    if (!isValidIpv4Address(newIp) || !isValidNetmask(newSubnet) || newMtu > kDefaultMtu) {
        log(LogLevel::Error, "Invalid nic configuration request");
        return;
    }
    // Compared as text and against the current MTU, so a request already in effect sends nothing.
    if (ip() == newIp && subnetMask() == newSubnet && newMtu == mtu_) {
        log(LogLevel::Info, "Current nic configuration already matches request");
        return;
    }
    requestConfiguration(newIp, newSubnet, newMtu);
}

void Nic::userSetSavedToCurrent() {
    setSavedAddress(current_);
}

void Nic::userAutoConfigureCameras() {
    // Cameras are disabled while their saved addresses change and re-enabled afterwards; the
    // addresses come from the adapter's current entry.
    for (Camera* camera : cameras_) {
        camera->userDisable();
    }
    autoAssignCameraAddresses(current_);
    for (Camera* camera : cameras_) {
        camera->userEnable();
    }
}

Nic* Nic::fromJson(const ApplicationContext& context, const QJsonObject& object, Server* server) {
    auto* nic = new Nic(context, object.value(QStringLiteral("mac")).toString(), server);
    nic->setName(object.value(QStringLiteral("name")).toString());
    // A saved address is taken only when both keys are present; otherwise it stays unset.
    if (object.contains(QStringLiteral("ip")) && object.contains(QStringLiteral("netmask"))) {
        nic->setSavedAddress(addressEntry(object.value(QStringLiteral("ip")).toString(),
                                          object.value(QStringLiteral("netmask")).toString()));
    }
    nic->sysGraphLocation_->fromJson(object.value(QStringLiteral("sysGraphLocation")).toObject());
    return nic;
}

QJsonObject Nic::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("mac"), macAddress_);
    object.insert(QStringLiteral("name"), name_);
    // The saved address is written when valid, else the current one, else neither key; fromJson()
    // reads either back as the saved address.
    const QNetworkAddressEntry* stored =
        hasValidNetmask(saved_) ? &saved_ : (hasValidNetmask(current_) ? &current_ : nullptr);
    if (stored != nullptr) {
        object.insert(QStringLiteral("ip"), stored->ip().toString());
        object.insert(QStringLiteral("netmask"), stored->netmask().toString());
    }
    object.insert(QStringLiteral("sysGraphLocation"), sysGraphLocation_->toJson());
    return object;
}

QJsonArray Nic::listToJson(const std::vector<Nic*>& nics) {
    QJsonArray array;
    for (const Nic* nic : nics) {
        array.append(nic->toJson());
    }
    return array;
}

// The cameras take consecutive host addresses from the bottom of the subnet. The adapter's own address
// (the configured entry's and the current one) and every address the server refuses for the camera are
// skipped, so no camera shares an address with the adapter, the server or another camera; when the hosts
// run out before the broadcast address, the remaining cameras keep their saved addresses.
void Nic::autoAssignCameraAddresses(const QNetworkAddressEntry& entry) {
    if (!hasValidNetmask(entry)) {
        log(LogLevel::Warning, "Invalid address {}/{}, cannot auto configure the cameras",
            entry.ip().toString(), entry.netmask().toString());
        return;
    }
    const uint32_t broadcast = broadcastAddress(entry).toIPv4Address();
    uint64_t candidate = uint64_t{networkAddress(entry).toIPv4Address()} + 1;
    const std::vector<Camera*> attached(cameras_.begin(), cameras_.end());
    for (std::size_t k = 0; k < attached.size(); ++k) {
        Camera* camera = attached[k];
        const auto refused = [&](const QHostAddress& address) {
            return address == entry.ip() || address == current_.ip() ||
                   !server_->isCameraAddressAvailable(camera, address);
        };
        while (candidate < broadcast && refused(QHostAddress(static_cast<quint32>(candidate)))) {
            ++candidate;
        }
        // k cameras are already assigned, so size − k are left; with 5 cameras and 3 free hosts, 2
        // are reported.
        if (candidate >= broadcast) {
            log(LogLevel::Warning, "No free address left in {}/{} for {} of {} cameras",
                entry.ip().toString(), entry.netmask().toString(), attached.size() - k, attached.size());
            return;
        }
        camera->info()->setSavedIp(QHostAddress(static_cast<quint32>(candidate)));
        camera->info()->setSavedSubnetMask(entry.netmask());
        log(LogLevel::Info, "Auto assigned camera {} with static address {}/{}", camera->serialNumber(),
            camera->info()->savedIp(), camera->info()->savedSubnetMask());
        // The assigned address is consumed so the next camera cannot get it.
        ++candidate;
    }
}

std::vector<Camera*> Nic::camerasToConfigure() {
    // Cameras are configured only through an adapter that is up, has a valid address and agrees
    // with its saved one.
    if (state_ != NicStateUp || !isValidCurrentAddress() || currentVsSavedAddressConflict()) {
        return {};
    }
    std::vector<Camera*> ready;
    for (Camera* camera : cameras_) {
        // Cameras not ready to open are left out and their target is not touched.
        if (!camera->isReadyToOpen()) {
            continue;
        }
        CameraInfo* info = camera->info();
        const QHostAddress discovered = info->discoveredAddress();
        // The saved address wins. Next comes the discovered one, if it lies in the adapter's
        // subnet and the server allows it. Otherwise the server picks a free address for the
        // current entry.
        if (info->hasSavedIp()) {
            info->setTargetToSaved();
        } else if (info->isDiscovered() && !discovered.isNull() &&
                   discovered.isInSubnet(current_.ip(), current_.prefixLength()) &&
                   server_->isCameraAddressAvailable(camera, discovered)) {
            info->setTargetToDiscovered();
        } else {
            info->setTargetIp(server_->findFreeCameraAddress(camera, current_));
            info->setTargetSubnetMask(current_.netmask());
        }
        ready.push_back(camera);
    }
    return ready;
}

} // namespace vela
