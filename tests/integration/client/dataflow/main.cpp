// Qt Quick tests of the data-flow graph against two real capture servers with simulated cameras and the
// emulated GPU: the first with two cameras on a disk, a second disk in a storage group and a GPU holding an
// encoder task and a task of the example plug-in; the second with one camera and its GPU.

#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/Server.h"
#include "servers/ServerList.h"

#include "Adoption.h"
#include "FolderAsDisk.h"
#include "LiveRig.h"
#include "QmlTestSetup.h"
#include "SimRig.h"
#include "platform/graph/GraphModule.h"

#include <QTemporaryDir>
#include <QtQuickTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 30000;

vela::Plugin* findPlugin(const vela::Server& server, const QString& name) {
    for (vela::Plugin* plugin : server.plugins()) {
        if (plugin->name() == name) {
            return plugin;
        }
    }
    return nullptr;
}

// The second server's rig: one camera of its own serial, so the two servers' cameras differ.
vela::test::LiveRig::Options secondRig() {
    vela::test::LiveRig::Options options;
    const tessel::serial_id_t serial = 42000101;
    options.rigJson =
        testing_support::simRigJson({{.serial = serial, .width = 320, .height = 240, .frameRate = 10}}, 42);
    options.members = {{QStringLiteral("ZYT 1:0"), serial}};
    return options;
}

// What QML cannot do to the models on its own.
class DataFlowControl : public QObject {
    Q_OBJECT

public:
    DataFlowControl(vela::Server* server, QString diskFolder)
        : server_(server), diskFolder_(std::move(diskFolder)) {}

    // The server's GPU leaves the system and comes back with an encoder that already records to a disk of
    // the server, as a GPU read from the system file does. False when the server did not offer it again.
    Q_INVOKABLE bool readoptGpuWithLinkedTask() {
        server_->addStorageDevice(vela::test::folderAsDisk(diskFolder_));
        server_->userRemoveCudaDeviceFromSystem(server_->cudaDevices().at(0));
        const auto discovered = [this] { return !server_->discoveredDevices()->cudaDevices().isEmpty(); };
        if (!QTest::qWaitFor(discovered, kTimeoutMs)) {
            return false;
        }
        const vela::DiscoveredCudaDevice found = server_->discoveredDevices()->cudaDevices().first();
        auto* gpu = new vela::CudaDevice(server_->context(), found.uuid(), server_);
        gpu->updateFromDiscovery(found.record());
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        gpu->taskList().at(0)->userAssignRecordingDevice(
            server_->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest1")));
        server_->addCudaDevice(gpu);
        return true;
    }

private:
    vela::Server* server_; // owned by the server list
    QString diskFolder_;
};

} // namespace

class DataFlowSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(vela::test::QmlTestSetup::Gpu::Emulated); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        platform::graph::initialize(*engine);
        if (!rig_) {
            failure_ = startRigs();
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testCameras"),
                                    rig_ ? vela::test::cameraList(rig_->cameras()) : QVariantList());
        context->setContextProperty(QStringLiteral("testServer"), rig_ ? rig_->server() : nullptr);
        context->setContextProperty(QStringLiteral("testSecondServer"),
                                    second_ ? second_->server() : nullptr);
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server processes go.
        control_.reset();
        setup_.endBackEnd();
        second_.reset();
        rig_.reset();
    }

private:
    QString startRigs() {
        rig_ = setup_.liveRig(vela::test::LiveRig::simulated(2, 320, 240, 10));
        if (!rig_->ready()) {
            return rig_->failure();
        }
        vela::Server* server = rig_->server();
        // The server reads its plug-in folder when asked for the list, so the plug-in is there for the next.
        const fs::path plugins =
            rig_->capture().process().appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        fs::create_directories(plugins);
        fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, plugins / "ExampleBoxMarker.so",
                      fs::copy_options::overwrite_existing);
        emit server->getPluginsRequestSend();
        if (!QTest::qWaitFor([server] { return findPlugin(*server, "ExampleBoxMarker") != nullptr; },
                             kTimeoutMs)) {
            return QStringLiteral("the server did not report the example plug-in");
        }

        // "/dev/lumoratest1" takes both cameras; "/dev/lumoratest2" is the member of "StorageGroup".
        StorageDeviceInfo second = vela::test::folderAsDisk(folders_[1].path()).record();
        GeneralUtility::CopyStringToCharArray("/dev/lumoratest2", second.mount.device);
        server->addStorageDevice(vela::test::folderAsDisk(folders_[0].path()));
        server->addStorageDevice(vela::DiscoveredStorage(second));
        server->userAddStorageGroupToSystem();
        vela::StorageDeviceGroup* group = server->storageDeviceGroupList()->groups().at(0);
        group->addStorageDevice(server->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest2")));
        vela::StorageDevice* disk =
            server->storageDeviceList()->findByName(QStringLiteral("/dev/lumoratest1"));
        for (vela::Camera* camera : rig_->cameras()) {
            camera->userAssignStorageDevice(disk);
        }

        vela::CudaDevice* gpu = vela::test::adoptGpu(server, kTimeoutMs);
        if (gpu == nullptr) {
            return QStringLiteral("the first server reported no GPU");
        }
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        gpu->addPluginTask(findPlugin(*server, "ExampleBoxMarker"));

        second_ = setup_.liveRig(secondRig());
        if (!second_->ready()) {
            return second_->failure();
        }
        if (vela::test::adoptGpu(second_->server(), kTimeoutMs) == nullptr) {
            return QStringLiteral("the second server reported no GPU");
        }
        control_ = std::make_unique<DataFlowControl>(second_->server(), folders_[2].path());
        return {};
    }

    vela::test::QmlTestSetup setup_;
    QTemporaryDir folders_[3];
    std::unique_ptr<vela::test::LiveRig> rig_;    // its cameras belong to the back end's server list
    std::unique_ptr<vela::test::LiveRig> second_; // likewise
    std::unique_ptr<DataFlowControl> control_;
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(client_dataflow, DataFlowSetup)

#include "main.moc"
