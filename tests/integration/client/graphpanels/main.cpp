// Qt Quick tests of the camera panels of the system graph against one real capture server with four
// simulated cameras, its emulated GPU with three encoder tasks, and two folders reported as disks, one of
// them in a disk group.

#include "app/CLumoraBackEnd.h"
#include "app/Registration.h"
#include "cameras/Camera.h"
#include "pipeline/CudaProcessingTask.h"
#include "servers/CudaDevice.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/StorageDevice.h"
#include "servers/StorageDeviceGroup.h"
#include "servers/StorageDeviceGroupList.h"
#include "servers/StorageDeviceList.h"

#include "Adoption.h"
#include "FolderAsDisk.h"
#include "LiveRig.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtQuickTest>

#include <memory>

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
    void applicationAvailable() {
        vela::registerQmlTypes();
        vela::registerMetaTypes();
        // The list must not start a local server of its own on the test server's port.
        qputenv("LUMORAPRO_MANUAL_START", "1");
        // The server started by the rig inherits this and reports one emulated GPU.
        qputenv("LUMORA_GPU_EMULATION", "1");
        backEnd_ = std::make_unique<vela::CLumoraBackEnd>();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        if (!rig_) {
            rig_ = std::make_unique<vela::test::LiveRig>(backEnd_->serverlist(),
                                                         vela::test::LiveRig::simulated(4, 320, 240, 10));
            if (rig_->ready()) {
                failure_ = addDevices(rig_->server());
            } else {
                failure_ = rig_->failure();
            }
        }
        QVariantList cameras;
        for (vela::Camera* camera : rig_->cameras()) {
            cameras << QVariant::fromValue(camera);
        }
        QQmlContext* context = engine->rootContext();
        context->setContextProperty(QStringLiteral("lumoraBackEnd"), backEnd_.get());
        context->setContextProperty(QStringLiteral("testRigFailure"), failure_);
        context->setContextProperty(QStringLiteral("testCameras"), cameras);
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
        context->setContextProperty(QStringLiteral("testOutputDir"), vela::test::testOutputDir());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        control_.reset();
        backEnd_.reset();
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

    vela::test::TemporaryEnvironment environment_; // before the application object reads the environment
    QTemporaryDir folders_[2];
    std::unique_ptr<vela::CLumoraBackEnd> backEnd_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    std::unique_ptr<PanelTestControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(graph_camera_panels, GraphPanelsSetup)

#include "main.moc"
