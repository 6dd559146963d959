#pragma once
// What the server model's unit tests share: an application context with its own settings and log list,
// server objects that can never reach a network, and small builders for adapters, disks and groups.

#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "settings/AppSettings.h"
#include "settings/ApplicationContext.h"

#include "tessel/TextField.h"

#include <QHostAddress>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace vela::test {

// A server's own connection attempt waits for a server started by hand, so a test's server object never
// starts a process nor opens an SSH session.
inline void keepServersOffTheNetwork() {
    qputenv("LUMORAPRO_MANUAL_START", "1");
}

class ModelContext {
public:
    ModelContext() { context_ = {&settings_, &log_}; }

    const ApplicationContext& context() const { return context_; }
    LogMessageList& log() { return log_; }

    // At 127.0.0.2 and a port where nothing listens: whatever the server object tries, it stays on the
    // loopback network and reaches nobody.
    std::unique_ptr<Server> makeServer() {
        return std::make_unique<Server>(context_, QHostAddress(QStringLiteral("127.0.0.2")), 1, QString(),
                                        QString());
    }

    // "level message" of the lines logged since the last call.
    QStringList takeLines() {
        QStringList lines;
        for (const auto& entry : log_.items()) {
            lines << logLevelName(entry.level()) + QLatin1Char(' ') + entry.message();
        }
        log_.clearLog();
        return lines;
    }

private:
    AppSettings settings_;
    LogMessageList log_;
    ApplicationContext context_;
};

inline tessel::NicInfo nicRecord(const char* name, const QString& ip, const QString& netmask, int32_t mtu,
                                 bool isUp = true) {
    tessel::NicInfo record;
    GeneralUtility::CopyStringToCharArray(name, record.name);
    GeneralUtility::CopyStringToCharArray(ip.toStdString(), record.ip);
    GeneralUtility::CopyStringToCharArray(netmask.toStdString(), record.netmask);
    record.mtu = mtu;
    record.isUp = isUp;
    return record;
}

// An adapter of `server` (its child), up with that address and a jumbo MTU; not yet in the server's list.
inline Nic* nicAt(Server& server, const QString& ip, const QString& netmask, const char* name = "eth1") {
    auto* nic = new Nic(server.context(), QStringLiteral("00:11:22:33:44:55"), &server);
    nic->updateFromNicInfo(nicRecord(name, ip, netmask, 9000));
    return nic;
}

inline DiscoveredStorage discoveredStorage(const char* device, const char* mountPoint, bool mounted = true) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray(device, record.mount.device);
    GeneralUtility::CopyStringToCharArray(mountPoint, record.mount.mountPoint);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    record.mount.isMounted = mounted;
    record.mount.isFormatted = true;
    return DiscoveredStorage(record);
}

inline StorageDeviceGroup* groupOf(Server& server, std::initializer_list<StorageDevice*> members) {
    auto* group = new StorageDeviceGroup(server.context(), server.storageDeviceGroupList(),
                                         QStringLiteral("StorageGroup"));
    for (StorageDevice* device : members) {
        group->addStorageDevice(device);
    }
    server.storageDeviceGroupList()->addGroup(group);
    return group;
}

} // namespace vela::test
