// Qt Quick tests of the pipeline editor's views with the feature switched on for this program only: one
// real capture server with three simulated cameras (the third one
// for removal), its emulated GPU reported twice (a second discovery
// record with its own id and UUID), a disk, a storage group and the example plug-in, uploaded as the
// operator does.

#include "app/CLumoraBackEnd.h"
#include "devices/CudaDevice.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "platform/graph/GraphModule.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"

#include "Adoption.h"
#include "FolderAsDisk.h"
#include "LiveRig.h"
#include "QmlTestSetup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <memory>

namespace {

// What QML cannot do on its own: switch the feature, and reach the server's disk and group.
class PipelineTestControl : public QObject {
    Q_OBJECT

public:
    PipelineTestControl(vela::CLumoraBackEnd* backEnd, vela::Server* server)
        : backEnd_(backEnd), server_(server) {}

    Q_INVOKABLE void setPipelineAvailable(bool on) { backEnd_->setPipelineAvailableForTesting(on); }
    // A disk the server does not list: it reads as not mounted once the server's listing has come.
    Q_INVOKABLE QObject* unlistedDisk() const {
        return server_->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest1"));
    }
    Q_INVOKABLE QObject* systemDisk() const { return systemDisk_; }
    Q_INVOKABLE QUrl examplePluginUrl() const {
        return QUrl::fromLocalFile(QStringLiteral(LMP_EXAMPLE_PLUGIN_PATH));
    }
    // A disk and a storage group of their own for the tests that remove them.
    Q_INVOKABLE QObject* addSpareDisk() {
        StorageDeviceInfo record = vela::test::folderAsDisk(spareFolder_.path()).record();
        GeneralUtility::CopyStringToCharArray("/dev/lumoraspare", record.mount.device);
        server_->addStorageDevice(vela::DiscoveredStorage(record));
        return server_->storageDeviceList()->findByName(QStringLiteral("/dev/lumoraspare"));
    }
    Q_INVOKABLE QObject* addSpareGroup() {
        server_->userAddStorageGroupToSystem();
        const auto& groups = server_->storageDeviceGroupList()->groups();
        return groups.isEmpty() ? nullptr : groups.at(groups.size() - 1);
    }
    void setSystemDisk(vela::StorageDevice* disk) { systemDisk_ = disk; }
    Q_INVOKABLE QObject* storageGroup() const {
        const auto& groups = server_->storageDeviceGroupList()->groups();
        return groups.isEmpty() ? nullptr : groups.at(0);
    }

private:
    vela::CLumoraBackEnd* backEnd_;             // owned by the setup
    vela::Server* server_;                      // owned by the server list
    vela::StorageDevice* systemDisk_ = nullptr; // owned by the server
    QTemporaryDir spareFolder_;
};

} // namespace

class PipelineViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        setup_.startBackEnd(vela::test::QmlTestSetup::Gpu::Emulated);
        setup_.backEnd()->setPipelineAvailableForTesting(true);
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            rig_ = setup_.liveRig(vela::test::LiveRig::simulated(3, 320, 240, 10));
            failure_ = rig_->ready() ? addDevices(rig_->server()) : rig_->failure();
        }
        platform::graph::initialize(*engine);
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        control_.reset();
        setup_.endBackEnd();
        rig_.reset();
    }

private:
    // A disk, a storage group, two GPUs from the emulated one's discovery record and the example plug-in;
    // why not, when something is missing.
    QString addDevices(vela::Server* server) {
        control_ = std::make_unique<PipelineTestControl>(setup_.backEnd(), server);
        server->addStorageDevice(vela::test::folderAsDisk(folder_.path()));
        server->userAddStorageGroupToSystem();
        control_->setSystemDisk(vela::test::adoptSystemDisk(server));
        if (control_->systemDisk() == nullptr) {
            return QStringLiteral("the server did not list its system disk");
        }

        if (!QTest::qWaitFor([server] { return !server->discoveredDevices()->cudaDevices().isEmpty(); },
                             10000)) {
            return QStringLiteral("the server reported no GPU");
        }
        GpuDeviceInfo record = server->discoveredDevices()->cudaDevices().first().record();
        for (int id = 0; id < 2; ++id) {
            record.id = id;
            record.uuid[15] = static_cast<uint8_t>(0xa0 + id);
            const QByteArray uuid(reinterpret_cast<const char*>(record.uuid), sizeof(record.uuid));
            auto* gpu = new vela::CudaDevice(server->context(), uuid, server);
            gpu->updateFromDiscovery(record);
            server->addCudaDevice(gpu);
        }

        server->userUploadPlugin(control_->examplePluginUrl());
        if (!QTest::qWaitFor([server] { return server->plugins().size() == 1; }, 10000)) {
            return QStringLiteral("the server did not list the uploaded plug-in");
        }
        // And a file that is no plug-in in the server's plug-in folder (an upload refuses such a file), which
        // the server lists as failing to load at its next look.
        const QDir plugins(QString::fromStdString(rig_->capture().process().appData().string()) +
                           QStringLiteral("/ZYT/LumoraPro/lmpPluginApi/plugins"));
        QFile broken(plugins.filePath(QStringLiteral("BrokenMarker.so")));
        if (!broken.open(QIODevice::WriteOnly) || broken.write("not a shared library") < 0) {
            return QStringLiteral("the broken plug-in could not be written");
        }
        broken.close();
        emit server->getPluginsRequestSend();
        if (!QTest::qWaitFor([server] { return server->plugins().size() == 2; }, 10000)) {
            return QStringLiteral("the server did not list both uploaded plug-ins");
        }
        return {};
    }

    vela::test::QmlTestSetup setup_;
    QTemporaryDir folder_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    std::unique_ptr<PipelineTestControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(pipeline_views, PipelineViewsSetup)

#include "main.moc"
