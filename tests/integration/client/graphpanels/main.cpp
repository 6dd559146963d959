// Qt Quick tests of the camera panels of the system graph against one real capture server with four
// simulated cameras, its emulated GPU with three encoder tasks, and two folders reported as disks, one of
// them in a disk group.

#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"

#include "Adoption.h"
#include "FolderAsDisk.h"
#include "LiveRig.h"
#include "QmlTestSetup.h"

#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>
#include <utility>

namespace {

// What QML cannot do to the models on its own.
class PanelTestControl : public QObject {
    Q_OBJECT

public:
    explicit PanelTestControl(vela::Server* server) : server_(server) {}

    Q_INVOKABLE void setAutoConfigureCpus(bool on) { server_->info()->setAutoConfigureCpus(on); }

private:
    vela::Server* server_; // owned by the server list
};

} // namespace

class GraphPanelsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(vela::test::QmlTestSetup::Gpu::Emulated); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            // The panels show the cameras, never their pictures: opened, not streaming.
            auto options = vela::test::LiveRig::simulated(4, 320, 240, 10);
            options.setting = vela::Camera::NoStream;
            rig_ = setup_.liveRig(std::move(options));
            if (rig_->ready()) {
                failure_ = addDevices(rig_->server());
            } else {
                failure_ = rig_->failure();
            }
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testCameras"), vela::test::cameraList(rig_->cameras()));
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
    // Two disks ("/dev/lumoratest1" free, "/dev/lumoratest2" in the group "StorageGroup") and the emulated
    // GPU with three encoder tasks; why not, when something is missing.
    QString addDevices(vela::Server* server) {
        control_ = std::make_unique<PanelTestControl>(server);
        StorageDeviceInfo second = vela::test::folderAsDisk(folders_[1].path()).record();
        GeneralUtility::CopyStringToCharArray("/dev/lumoratest2", second.mount.device);
        server->addStorageDevice(vela::test::folderAsDisk(folders_[0].path()));
        server->addStorageDevice(vela::DiscoveredStorage(second));
        server->userAddStorageGroupToSystem();
        vela::StorageDeviceGroup* group = server->storageDeviceGroupList()->groups().at(0);
        group->addStorageDevice(server->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest2")));

        vela::CudaDevice* gpu = vela::test::adoptGpu(server);
        if (gpu == nullptr) {
            return QStringLiteral("the server reported no GPU");
        }
        for (int i = 0; i < 3; ++i) {
            gpu->addTask(vela::CudaProcessingTask::Nvenc);
        }
        return {};
    }

    vela::test::QmlTestSetup setup_;
    QTemporaryDir folders_[2];
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    std::unique_ptr<PanelTestControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(graph_camera_panels, GraphPanelsSetup)

#include "main.moc"
