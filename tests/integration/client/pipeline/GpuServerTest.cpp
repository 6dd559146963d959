// A server session against the real capture server with its emulated GPU and the example plug-in in its
// plug-in folder: the GPU the discovery reports, adopted from the system file, takes its identity from the
// next poll; the server's plug-in list becomes plug-in objects, and plug-in tasks follow it.

#include "ClientTestServer.h"
#include "SessionUnderTest.h"
#include "TestEnvironment.h"
#include "app/Registration.h"
#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/DiscoveredDevices.h"

#include "tessel/TextField.h"

#include <QJsonObject>
#include <QtTest>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using vela::CudaDevice;
using vela::CudaProcessingTask;
using vela::test::SessionUnderTest;

namespace {

constexpr int kTimeoutMs = 20000;

vela::Plugin* findPlugin(const vela::Server& server, const QString& name) {
    for (vela::Plugin* plugin : server.plugins()) {
        if (plugin->name() == name) {
            return plugin;
        }
    }
    return nullptr;
}

} // namespace

class GpuServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing_support::ClientTestServer> capture_;
    std::unique_ptr<SessionUnderTest> session_;

    vela::Server& server() { return session_->server(); }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
        testing_support::ClientTestServer::Options options;
        options.emulatedGpu = true;
        capture_ = std::make_unique<testing_support::ClientTestServer>(std::move(options));
        QVERIFY(capture_->ready());
        // The server reads its plug-in folder when it is asked for the list, so the plug-in is there in time.
        const fs::path plugins =
            capture_->process().appData() / "ZYT" / "LumoraPro" / "lmpPluginApi" / "plugins";
        fs::create_directories(plugins);
        fs::copy_file(LMP_EXAMPLE_PLUGIN_PATH, plugins / "ExampleBoxMarker.so");
        session_ = std::make_unique<SessionUnderTest>(QStringLiteral("127.0.0.1"), capture_->port());
        QVERIFY(session_->waitForState(vela::ServerStatus::SystemUp, kTimeoutMs));
    }

    void cleanupTestCase() {
        session_.reset();
        capture_.reset();
    }

    // Read from the file, the GPU is unknown; the next discovery reply gives it the emulated device's values.
    void discoveredGpuTakesItsIdentityFromThePoll() {
        QTRY_COMPARE_WITH_TIMEOUT(server().discoveredDevices()->cudaDevices().size(), 1, kTimeoutMs);
        const GpuDeviceInfo record = server().discoveredDevices()->cudaDevices().at(0).record();
        QCOMPARE(tessel::readText(record.name), std::string("Emulated GPU"));
        QVERIFY(record.totalMemory > 0);

        const QByteArray uuid(reinterpret_cast<const char*>(record.uuid), sizeof record.uuid);
        const QJsonObject stored{{"uuid", QString::fromLatin1(uuid.toBase64())}, {"alias", "emulated"}};
        CudaDevice* gpu = CudaDevice::fromJson(server().context(), stored, &server());
        QCOMPARE(gpu->name(), QStringLiteral("Unknown GPU Device"));
        QCOMPARE(gpu->id(), -1);
        server().addCudaDevice(gpu);

        QTRY_COMPARE_WITH_TIMEOUT(gpu->name(), QStringLiteral("Emulated GPU"), kTimeoutMs);
        QCOMPARE(gpu->id(), record.id);
        QCOMPARE(gpu->numaNode(), record.reserved);
        QCOMPARE(gpu->totalMemMB(), static_cast<int>(record.totalMemory));
        QVERIFY(gpu->freeMemMB() > 0);
        QCOMPARE(gpu->alias(), QStringLiteral("emulated"));
        // An adopted GPU is no longer offered for adoption.
        QTRY_COMPARE_WITH_TIMEOUT(server().discoveredDevices()->cudaDevices().size(), 0, kTimeoutMs);
    }

    // The example plug-in arrives with the list the session asks for once it is up; a plug-in task read from
    // the file is unavailable until the next list names its plug-in.
    void pluginListMakesPluginsAndTasksAvailable() {
        QTRY_VERIFY_WITH_TIMEOUT(findPlugin(server(), "ExampleBoxMarker") != nullptr, kTimeoutMs);
        vela::Plugin* plugin = findPlugin(server(), "ExampleBoxMarker");
        QVERIFY(plugin->isLoaded());
        QVERIFY(plugin->isCompatible());
        QVERIFY(plugin->isAvailable());
        QVERIFY(!plugin->apiVersion().isEmpty());
        QCOMPARE(plugin->parent(), &server());

        QVERIFY(!server().cudaDevices().isEmpty());
        CudaDevice* gpu = server().cudaDevices().at(0);
        gpu->addPluginTask(plugin);
        CudaProcessingTask* task = gpu->taskList().back();
        QVERIFY(task->available());
        QCOMPARE(task->parameterList().size(), 5);
        QCOMPARE(task->parameterByName("Colour")->getSelectedOptionStr(), QStringLiteral("White"));
        QCOMPARE(task->parameterByName("Line width")->valInt(), 2);
        QVERIFY(!task->inputList().isEmpty());

        gpu->appendTask(CudaProcessingTask::fromJson(task->toJson(), gpu, &server()));
        CudaProcessingTask* fromFile = gpu->taskList().back();
        QVERIFY(!fromFile->available());
        QCOMPARE(fromFile->serverTaskIndex(), 1);
        QSignalSpy pluginsChanged(&server(), &vela::Server::pluginsChanged);
        emit server().getPluginsRequestSend();
        QVERIFY(pluginsChanged.wait(kTimeoutMs));
        QVERIFY(fromFile->available());
        QCOMPARE(fromFile->parameterByName("Colour")->getSelectedOptionStr(), QStringLiteral("White"));
    }
};

LUMORA_QTEST_MAIN(GpuServerTest)
#include "GpuServerTest.moc"
