// A server's GPU: its identity from discovery records, its settings, its task list and model, its part of
// the system file written and read back, and its tasks announced as they leave.

#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/Plugin.h"
#include "devices/PointOfInterest.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceList.h"

#include "../servers/ServerTestSupport.h"
#include "TestEnvironment.h"
#include "app/Registration.h"

#include "tessel/TextField.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using vela::CudaDevice;
using vela::CudaProcessingTask;
using vela::Server;

namespace {

// Builds a discovery record with fixed memory figures, 3000 free of 8192 total, so tests can check
// the values copied into the device; only the index and name vary.
GpuDeviceInfo gpuRecord(int32_t index, const char* name) {
    GpuDeviceInfo record;
    record.id = index;
    GeneralUtility::CopyStringToCharArray(name, record.name);
    record.reserved = 1; // NUMA node
    record.freeMemory = 3000;
    record.totalMemory = 8192;
    return record;
}

// Builds a loaded, compatible plug-in description with only a name, so a plug-in task made from it
// carries that name and no parameters or ports.
tessel::PluginInfo pluginRecord(const char* name) {
    tessel::PluginInfo info;
    GeneralUtility::CopyStringToCharArray(name, info.name);
    info.isLoaded = true;
    info.isCompatible = true;
    return info;
}

} // namespace

class GpuDevicesTest : public QObject {
    Q_OBJECT

    vela::test::ModelContext model_;
    // Recreated in init and released in cleanup, so each test starts from a server with one RTMP
    // endpoint and no GPUs.
    std::unique_ptr<Server> server_;

    // The server is passed as parent and the device is also registered through addCudaDevice; the
    // fill byte repeated 16 times becomes the uuid.
    CudaDevice* newGpu(char fill = 'g') {
        auto* gpu = new CudaDevice(model_.context(), QByteArray(16, fill), server_.get());
        server_->addCudaDevice(gpu);
        return gpu;
    }

private slots:
    void initTestCase() {
        // Runs before any server is made, so that no test server reaches the network; both
        // registrations must succeed before QML or signal spies use the types.
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(vela::registerQmlTypes());
    }
    void init() {
        server_ = model_.makeServer();
        // This endpoint is what systemFileRoundTrip assigns to a task and expects to find again,
        // by name, on a second server.
        server_->userAddRtmpEndpointToSystem();
    }
    void cleanup() { server_.reset(); }

    // Unknown until a discovery record names the GPU; every field is announced with each record.
    void identityFromDiscovery() {
        CudaDevice* gpu = newGpu();
        // Before any discovery record the device has the placeholder name, -1 for index and NUMA
        // node, zero memory, and GPU direct on.
        QCOMPARE(gpu->name(), QStringLiteral("Unknown GPU Device"));
        QCOMPARE(gpu->id(), -1);
        QCOMPARE(gpu->numaNode(), -1);
        QCOMPARE(gpu->totalMemMB(), 0);
        QVERIFY(gpu->gpuDirectEnabled());

        QStringList order;
        connect(gpu, &CudaDevice::nameChanged, this, [&order] { order << "name"; });
        connect(gpu, &CudaDevice::idChanged, this, [&order] { order << "id"; });
        connect(gpu, &CudaDevice::freeMemChanged, this, [&order] { order << "free"; });
        connect(gpu, &CudaDevice::totalMemChanged, this, [&order] { order << "total"; });
        connect(gpu, &CudaDevice::numaNodeChanged, this, [&order] { order << "numa"; });
        // The same record is applied twice, and all five change signals fire both times, so these
        // signals are not filtered on equal values.
        gpu->updateFromDiscovery(gpuRecord(2, "Emulated GPU"));
        gpu->updateFromDiscovery(gpuRecord(2, "Emulated GPU"));
        QCOMPARE(order,
                 (QStringList{"name", "id", "free", "total", "numa", "name", "id", "free", "total", "numa"}));
        QCOMPARE(gpu->name(), QStringLiteral("Emulated GPU"));
        QCOMPARE(gpu->id(), 2);
        QCOMPARE(gpu->numaNode(), 1);
        QCOMPARE(gpu->freeMemMB(), 3000);
        QCOMPARE(gpu->totalMemMB(), 8192);
        // The uuid comes from construction, not from discovery.
        QCOMPARE(gpu->uuid(), QByteArray(16, 'g'));
    }

    void settings() {
        CudaDevice* gpu = newGpu();
        gpu->updateFromDiscovery(gpuRecord(1, "gpu"));
        QSignalSpy gpuDirect(gpu, &CudaDevice::gpuDirectEnabledChanged);
        QSignalSpy alias(gpu, &CudaDevice::aliasChanged);
        // Setting the flag to its current value (on) and the alias to an empty string emits
        // nothing, so both setters compare before announcing.
        gpu->setGpuDirectEnabled(true);
        gpu->setAlias(QString());
        QCOMPARE(gpuDirect.count(), 0);
        QCOMPARE(alias.count(), 0);
        gpu->setGpuDirectEnabled(false);
        gpu->setAlias("left rack");
        // Repeating the same alias is ignored, so the alias spy sees one change.
        gpu->setAlias("left rack");
        QCOMPARE(gpuDirect.count(), 1);
        QCOMPARE(gpuDirect.at(0).at(0).toInt(), 1);
        QCOMPARE(alias.count(), 1);
    }

    void taskList() {
        CudaDevice* gpu = newGpu();
        QAbstractItemModel* model = gpu->tasksModel();
        QSignalSpy added(gpu, &CudaDevice::taskAdded);
        QSignalSpy rows(model, &QAbstractItemModel::rowsInserted);

        // addTask with the plug-in type adds nothing, neither a taskAdded signal nor a row;
        // plug-in tasks come from addPluginTask.
        gpu->addTask(CudaProcessingTask::Plugin);
        QCOMPARE(added.count(), 0);
        QCOMPARE(model->rowCount(), 0);

        gpu->addTask(CudaProcessingTask::Nvenc);
        gpu->addTask(CudaProcessingTask::Nvenc);
        QCOMPARE(added.count(), 2);
        CudaProcessingTask* last = gpu->taskList().back();
        QCOMPARE(added.at(1).at(0).value<CudaProcessingTask*>(), last);
        QCOMPARE(model->rowCount(), 2);
        // rowsInserted carries parent, first and last; the second insertion starts at row 1, so
        // tasks are appended at the end.
        QCOMPARE(rows.at(1).at(1).toInt(), 1);
        // UserRole + 1 on a row returns the task object itself.
        QCOMPARE(model->data(model->index(1, 0), Qt::UserRole + 1).value<QObject*>(), last);
        QCOMPARE(last->cudaDevice(), gpu);
        QCOMPARE(last->parent(), gpu);

        // A null plug-in adds no task.
        gpu->addPluginTask(nullptr);
        QCOMPARE(model->rowCount(), 2);

        QSignalSpy removed(server_.get(), &Server::cudaProcessingTaskRemovedFromSystem);
        QPointer<CudaProcessingTask> first = gpu->taskList().front();
        // The second removal of the same task is ignored, so the server announces the removal
        // once.
        gpu->removeTask(first);
        gpu->removeTask(first);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model->rowCount(), 1);
        // The task outlives removeTask and goes only when deferred deletions run.
        QVERIFY(first);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // Removing the first task renumbers the remaining one from 1 to 0.
        QCOMPARE(last->serverTaskIndex(), 0);
    }

    // Written and read back on a new server object: alias, flag, places and the tasks in their order.
    void systemFileRoundTrip() {
        // Sixteen 0x7f bytes as uuid; the file holds their Base64 text under "uuid".
        CudaDevice* gpu = newGpu('\x7f');
        gpu->setAlias("left rack");
        gpu->setGpuDirectEnabled(false);
        gpu->sysGraphLocation()->setPosition(120, -40);
        gpu->dataGraphLocation()->setPosition(7, 8);
        gpu->addTask(CudaProcessingTask::Nvenc);
        vela::Plugin plugin(pluginRecord("Marker"), server_.get());
        // The task order encoder, plug-in, encoder is kept in the written task array.
        gpu->addPluginTask(&plugin);
        gpu->addTask(CudaProcessingTask::Nvenc);
        gpu->taskList().back()->setAlias("second encoder");
        // The second encoder records to the server's only endpoint, which the reader must find
        // again on the other server by name.
        gpu->taskList().back()->userAssignRecordingDevice(server_->rtmpEndpoints().at(0));
        const QJsonObject written = gpu->toJson();
        QCOMPARE(written.value("uuid").toString(), QString::fromLatin1(QByteArray(16, '\x7f').toBase64()));
        QCOMPARE(written.value("enableGpuDirect").toBool(true), false);
        QCOMPARE(written.value("tasks").toArray().size(), 3);

        auto again = model_.makeServer();
        // The second server gets its own single endpoint, with the same default name, so the
        // written device name resolves there.
        again->userAddRtmpEndpointToSystem();
        std::unique_ptr<CudaDevice> read(CudaDevice::fromJson(model_.context(), written, again.get()));
        // Reading and writing again gives the identical object, so every written field is read
        // back.
        QCOMPARE(read->toJson(), written);
        QCOMPARE(read->uuid(), QByteArray(16, '\x7f'));
        // Name and index are not in the file; they stay at the pre-discovery defaults.
        QCOMPARE(read->name(), QStringLiteral("Unknown GPU Device"));
        QCOMPARE(read->id(), -1);
        QCOMPARE(read->taskList().at(1)->name(), QStringLiteral("Marker"));
        QCOMPARE(read->taskList().at(2)->recordingDevice(), again->rtmpEndpoints().at(0));
        QCOMPARE(read->tasksModel()->rowCount(), 3);
        // cudaDevicesToJson writes one entry per device, in the given order.
        QCOMPARE(vela::cudaDevicesToJson({gpu, read.get()}), (QJsonArray{written, written}));

        // A damaged entry keeps its defaults, and skips a task of an unknown type.
        std::unique_ptr<CudaDevice> damaged(CudaDevice::fromJson(
            model_.context(),
            QJsonDocument::fromJson(R"({"uuid": 5, "enableGpuDirect": "no", "tasks": [{"type": 7}, {}]})")
                .object(),
            again.get()));
        // uuid 5 is not a string, so the uuid stays empty; "no" is not a bool, so GPU direct stays
        // on; of the two tasks, type 7 is skipped and the entry without a type becomes an encoder.
        QVERIFY(damaged->uuid().isEmpty());
        QVERIFY(damaged->gpuDirectEnabled());
        QCOMPARE(damaged->taskList().size(), std::size_t{1});
        QCOMPARE(damaged->taskList().at(0)->type(), CudaProcessingTask::Nvenc);
    }

    // A GPU that goes announces each of its tasks, in order, as the server's.
    void destructionAnnouncesTasks() {
        CudaDevice* gpu = newGpu();
        gpu->addTask(CudaProcessingTask::Nvenc);
        gpu->addTask(CudaProcessingTask::Nvenc);
        // The list is copied before the delete because the device is gone after it; the copied
        // pointers are only compared, never dereferenced.
        const std::vector<CudaProcessingTask*> tasks = gpu->taskList();
        std::vector<CudaProcessingTask*> removed;
        connect(server_.get(), &Server::cudaProcessingTaskRemovedFromSystem, this,
                [&removed](CudaProcessingTask* task) { removed.push_back(task); });
        delete gpu;
        QCOMPARE(removed, tasks);
    }

    // What the graph views read of a GPU and its tasks.
    void seenFromQml() {
        CudaDevice* gpu = newGpu();
        gpu->updateFromDiscovery(gpuRecord(0, "Emulated GPU"));
        gpu->addTask(CudaProcessingTask::Nvenc);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("gpu", gpu);
        engine.rootContext()->setContextProperty("task", gpu->taskList().front());
        // Returns the QML error text instead of the value when evaluation fails, so a failed
        // comparison shows the reason.
        const auto evaluate = [&engine](const char* expression) {
            QQmlExpression qml(engine.rootContext(), nullptr, QString::fromLatin1(expression));
            const QVariant result = qml.evaluate();
            return qml.hasError() ? qml.error().toString() : result.toString();
        };
        QCOMPARE(evaluate("gpu.name + ' ' + gpu.tasks.rowCount()"), QStringLiteral("Emulated GPU 1"));
        QCOMPARE(evaluate("task.parameters.length"), QStringLiteral("5"));
        // The encoder's parameters are ordered Bitrate, Codec, Recording Device, Output
        // Resolution, Output Framerate, so at(3) is Output Resolution with five options and Full
        // selected.
        QCOMPARE(
            evaluate("task.parameters.at(3).options.length + ' ' + task.parameters.at(3).selectedOptionStr"),
            QStringLiteral("5 Full"));
        QCOMPARE(evaluate("task.parameters.at(1).type + ' ' + task.type"), QStringLiteral("4 0"));
        // A task with no recording device shows null to QML.
        QCOMPARE(evaluate("task.cudaDevice === gpu && task.recordingDevice === null"),
                 QStringLiteral("true"));
    }

    // A server with disks in groups, endpoints and encoder tasks goes away in one piece.
    void serverTeardown() {
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/d0", "/mnt/d0"));
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/d1", "/mnt/d1"));
        // /dev/d0 goes into a group, so the task below records to /dev/d1, the only disk it may
        // take.
        vela::test::groupOf(*server_, {server_->storageDeviceList()->devices().at(0)});
        CudaDevice* gpu = newGpu();
        gpu->addTask(CudaProcessingTask::Nvenc);
        gpu->taskList().back()->userAssignRecordingDevice(server_->storageDeviceList()->devices().at(1));
        // Nothing is checked: the test passes if resetting the server and then running pending
        // deferred deletions finish without a crash.
        server_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

LUMORA_QTEST_MAIN(GpuDevicesTest)
#include "GpuDevicesTest.moc"
