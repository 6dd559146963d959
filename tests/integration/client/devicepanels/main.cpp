// Qt Quick tests of the adapter, disk, disk-group and RTMP panels of the system graph against one real
// capture server with two simulated cameras, its system disk, seven folders reported as disks (four in one
// group, one in another) and two RTMP endpoints; and a server that is never reached, with one disk.

#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/ExportServer.h"
#include "servers/Nic.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "takes/RecordDatabase.h"

#include "Adoption.h"
#include "FolderAsDisk.h"
#include "LiveRig.h"
#include "QmlTestSetup.h"

#include "platform/graph/GraphModule.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <array>
#include <memory>
#include <utility>

namespace {

vela::DiscoveredStorage folderDisk(const QString& folder, const QString& device) {
    StorageDeviceInfo record = vela::test::folderAsDisk(folder).record();
    GeneralUtility::CopyStringToCharArray(device.toStdString(), record.mount.device);
    return vela::DiscoveredStorage(record);
}

// What QML cannot do to the models on its own. Lives on the GUI thread; the servers it names outlive it.
class DevicePanelControl : public QObject {
    Q_OBJECT

public:
    DevicePanelControl(vela::Server* server, vela::Server* offline, vela::RecordDatabase* records)
        : server_(server), offline_(offline), records_(records) {
        connect(server_->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend, this,
                [this] { ++deleteRequests_; });
        connect(offline_->exportServer(), &vela::ExportServer::deleteDirectoriesRequestSend, this,
                [this] { ++deleteRequests_; });
    }

    // The server as a Windows host (false) or a Linux one.
    Q_INVOKABLE void setUnix(bool isUnix) { server_->info()->setIsUnix(isUnix); }

    // An adapter of the server's own (owned by the server) that the server does not hold, so its state
    // stays what the test sets. With `inSystem` the server holds it (and may remove it).
    Q_INVOKABLE vela::Nic* makeNic(const QString& name, int mtu, bool inSystem) {
        auto* nic =
            new vela::Nic(server_->context(),
                          QStringLiteral("02:00:00:00:%1:01").arg(++nics_, 2, 10, QLatin1Char('0')), server_);
        tessel::NicInfo record;
        GeneralUtility::CopyStringToCharArray(name.toStdString(), record.name);
        GeneralUtility::CopyStringToCharArray("192.168.77.1", record.ip);
        GeneralUtility::CopyStringToCharArray("255.255.255.0", record.netmask);
        record.mtu = mtu;
        record.isUp = true;
        record.numaNode = -1;
        nic->updateFromNicInfo(record);
        if (inSystem) {
            server_->addNic(nic);
        }
        return nic;
    }
    Q_INVOKABLE void setNicState(vela::Nic* nic, int state) {
        switch (state) {
        case vela::Nic::NicStateNotFound:
            nic->markNotFound();
            break;
        case vela::Nic::NicStateUnkown:
            nic->setStateUnknown();
            break;
        case vela::Nic::NicStateConfiguring:
            nic->setConfiguring();
            break;
        default: {
            tessel::NicInfo record;
            GeneralUtility::CopyStringToCharArray(nic->name().toStdString(), record.name);
            GeneralUtility::CopyStringToCharArray(nic->ip().toStdString(), record.ip);
            GeneralUtility::CopyStringToCharArray(nic->subnetMask().toStdString(), record.netmask);
            record.mtu = static_cast<int32_t>(nic->mtu());
            record.isUp = state == vela::Nic::NicStateUp;
            record.numaNode = nic->numaNode();
            nic->updateFromNicInfo(record);
        }
        }
    }

    Q_INVOKABLE void setSavedAddress(vela::Nic* nic, const QString& ip, const QString& netmask) {
        QNetworkAddressEntry entry;
        entry.setIp(QHostAddress(ip));
        entry.setNetmask(QHostAddress(netmask));
        nic->setSavedAddress(entry);
    }

    // Delete requests the two servers sent since the start.
    Q_INVOKABLE int deleteRequests() const { return deleteRequests_; }
    // Whether the captures of the record database were ever marked deleted.
    Q_INVOKABLE bool takesMarkedDeleted() const { return records_->lastDiskClear().isValid(); }

private:
    vela::Server* server_;          // owned by the back end's server list
    vela::Server* offline_;         // owned by the test's setup
    vela::RecordDatabase* records_; // owned by the back end
    int deleteRequests_ = 0;
    int nics_ = 0;
};

} // namespace

class DevicePanelsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        platform::graph::initialize(*engine);
        if (!rig_) {
            // The panels show the cameras, never their pictures: opened, not streaming.
            auto options = vela::test::LiveRig::simulated(2, 320, 240, 10);
            options.setting = vela::Camera::NoStream;
            rig_ = setup_.liveRig(std::move(options));
            failure_ = rig_->ready() ? addDevices(rig_->server()) : rig_->failure();
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testOfflineServer"), offline_.get());
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        control_.reset();
        offline_.reset();
        setup_.endBackEnd();
        rig_.reset();
    }

private:
    // Why not, when something is missing.
    QString addDevices(vela::Server* server) {
        if (vela::test::adoptSystemDisk(server) == nullptr) {
            return QStringLiteral("the server listed no system disk");
        }
        for (std::size_t i = 0; i < folders_.size(); ++i) {
            server->addStorageDevice(
                folderDisk(folders_[i].path(), QStringLiteral("/dev/lumoratest%1").arg(i + 1)));
        }
        vela::StorageDeviceList* disks = server->storageDeviceList();
        server->userAddStorageGroupToSystem();
        server->userAddStorageGroupToSystem();
        const auto& groups = server->storageDeviceGroupList()->groups();
        groups.at(0)->setGroupName(QStringLiteral("Four"));
        groups.at(1)->setGroupName(QStringLiteral("Other"));
        for (int i = 1; i <= 4; ++i) {
            groups.at(0)->addStorageDevice(disks->findByName(QStringLiteral("/dev/lumoratest%1").arg(i)));
        }
        groups.at(1)->addStorageDevice(disks->findByName(QStringLiteral("/dev/lumoratest5")));
        server->userAddRtmpEndpointToSystem();
        server->userAddRtmpEndpointToSystem();

        offline_ = std::make_unique<vela::Server>(
            server->context(), QHostAddress(QStringLiteral("127.0.0.2")), 1, QString(), QString());
        offline_->info()->setIsUnix(true);
        offline_->addStorageDevice(folderDisk(offlineFolder_.path(), QStringLiteral("/dev/lumoraoffline")));
        control_ =
            std::make_unique<DevicePanelControl>(server, offline_.get(), setup_.backEnd()->recordDatabase());
        return {};
    }

    vela::test::QmlTestSetup setup_;
    std::array<QTemporaryDir, 7> folders_;
    QTemporaryDir offlineFolder_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    std::unique_ptr<vela::Server> offline_;
    std::unique_ptr<DevicePanelControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(graph_device_panels, DevicePanelsSetup)

#include "main.moc"
