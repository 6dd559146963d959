// Qt Quick tests of the GPU nodes and panels of the graphs against one real capture server with two
// simulated cameras, its emulated GPU and its system disk. Its plug-in folder starts with a file that is no
// plug-in; the example plug-in is copied in by the test that needs it.

#include "cameras/Camera.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/StorageDevice.h"
#include "devices/TaskParameter.h"
#include "servers/Server.h"
#include "servers/ServerList.h"

#include "Adoption.h"
#include "LiveRig.h"
#include "QmlTestSetup.h"
#include "platform/graph/GraphModule.h"

#include "tessel/GeneralUtility.h"

#include <QJsonObject>
#include <QUuid>
#include <QtQuickTest>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// What QML cannot do to the server and its models on its own.
class GpuTestControl : public QObject {
    Q_OBJECT

public:
    GpuTestControl(vela::Server* server, fs::path pluginDir)
        : server_(server), pluginDir_(std::move(pluginDir)) {}

    // The server reads its plug-in folder again for every list it is asked for.
    Q_INVOKABLE void requestPlugins() { emit server_->getPluginsRequestSend(); }
    // Copied once: the server keeps the library it loaded mapped, and a copy over it would crash it.
    Q_INVOKABLE bool installExamplePlugin() {
        std::error_code error;
        fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, pluginDir_ / "ExampleBoxMarker.so",
                      fs::copy_options::skip_existing, error);
        return !error;
    }
    // A task of the example plug-in as the system file holds it: unavailable until the server's plug-in
    // list names the plug-in.
    Q_INVOKABLE QObject* addStoredPluginTask(vela::CudaDevice* gpu) {
        const QJsonObject stored{{"type", 1}, {"name", "ExampleBoxMarker"}, {"alias", ""}};
        vela::CudaProcessingTask* task = vela::CudaProcessingTask::fromJson(stored, gpu, server_);
        gpu->appendTask(task);
        return task;
    }
    // A GPU the server never reported, with the given NUMA node; a child of the server, outside its list.
    Q_INVOKABLE QObject* syntheticGpu(int numaNode) {
        GpuDeviceInfo record{};
        const QByteArray uuid = QUuid::createUuid().toRfc4122();
        std::copy(uuid.begin(), uuid.end(), reinterpret_cast<char*>(record.uuid));
        GeneralUtility::CopyStringToCharArray("Synthetic GPU", record.name);
        record.id = 3;
        record.reserved = numaNode;
        record.totalMemory = 8192;
        record.freeMemory = 6144;
        auto* gpu = new vela::CudaDevice(server_->context(), uuid, server_);
        gpu->updateFromDiscovery(record);
        return gpu;
    }
    // A parameter of `type` named `name`, a child of this object: OPTIONS offers 0, 1 and 2 shown as "Red",
    // "Green" and "Blue", holding 1; the other types hold `value`.
    Q_INVOKABLE QObject* makeParameter(int type, const QString& name, const QVariant& value) {
        using vela::TaskParameter;
        const auto paramType = static_cast<TaskParameter::PARAM_TYPE>(type);
        vela::TaskParameterValue initial;
        switch (paramType) {
        case TaskParameter::FLOAT32:
            initial = value.toFloat();
            break;
        case TaskParameter::INT32:
            initial = int32_t{value.toInt()};
            break;
        case TaskParameter::BOOL:
            initial = value.toBool();
            break;
        case TaskParameter::OPTIONS:
            initial = QVariant(1);
            break;
        default:
            initial = value.toString();
            break;
        }
        auto* parameter =
            new TaskParameter(name, paramType, name + QStringLiteral(" tooltip"), initial, this);
        if (paramType == TaskParameter::OPTIONS) {
            parameter->setOptions(QList<int>{0, 1, 2});
            parameter->setOptionStrFunction([](const QVariant& option) {
                static const QStringList names{QStringLiteral("Red"), QStringLiteral("Green"),
                                               QStringLiteral("Blue")};
                return names.value(option.toInt());
            });
        }
        return parameter;
    }
    Q_INVOKABLE void replaceOptions(vela::TaskParameter* parameter) {
        parameter->setOptions(QList<int>{0, 1, 2});
    }
    Q_INVOKABLE void clearReopenRequired(vela::Camera* camera) { camera->setReopenRequired(false); }

private:
    vela::Server* server_; // owned by the server list
    fs::path pluginDir_;
};

} // namespace

class GpuViewsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { setup_.startBackEnd(vela::test::QmlTestSetup::Gpu::Emulated); }

    void qmlEngineAvailable(QQmlEngine* engine) {
        platform::graph::initialize(*engine);
        if (!rig_) {
            rig_ = setup_.liveRig(vela::test::LiveRig::simulated(2, 320, 240, 10));
            failure_ = rig_->ready() ? prepare(rig_->server()) : rig_->failure();
        }
        QQmlContext* context = setup_.publish(engine, failure_);
        context->setContextProperty(QStringLiteral("testCameras"), vela::test::cameraList(rig_->cameras()));
        context->setContextProperty(QStringLiteral("testServer"), rig_->server());
        context->setContextProperty(QStringLiteral("testDisk"), disk_);
        context->setContextProperty(QStringLiteral("testControl"), control_.get());
    }

    void cleanupTestCase() {
        // The server objects end their connections before the server process goes.
        control_.reset();
        setup_.endBackEnd();
        rig_.reset();
    }

private:
    // The plug-in folder with a file that fails to load, and the emulated GPU adopted without tasks; why
    // not, when something is missing.
    QString prepare(vela::Server* server) {
        const fs::path plugins =
            rig_->capture().process().appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        std::error_code error;
        fs::create_directories(plugins, error);
        std::ofstream(plugins / "Broken.so") << "not a shared library";
        control_ = std::make_unique<GpuTestControl>(server, plugins);

        if (vela::test::adoptGpu(server) == nullptr) {
            return QStringLiteral("the server reported no GPU");
        }
        disk_ = vela::test::adoptSystemDisk(server);
        return disk_ != nullptr ? QString() : QStringLiteral("the server reported no system disk");
    }

    vela::test::QmlTestSetup setup_;
    std::unique_ptr<vela::test::LiveRig> rig_; // the cameras belong to the back end's server list
    std::unique_ptr<GpuTestControl> control_;
    vela::StorageDevice* disk_ = nullptr; // the server's system disk, owned by its storage list
    QString failure_;
};

LUMORA_QUICK_TEST_MAIN_WITH_SETUP(gpu_views, GpuViewsSetup)

#include "main.moc"
