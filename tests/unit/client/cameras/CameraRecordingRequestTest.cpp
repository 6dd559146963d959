// A camera's recording destination and its element of the start-recording request, on a server object that
// reaches no network: the destination rules with their signals and reopen marks, and the request's bytes at
// the offsets of the wire records for disks, groups, encoder and plug-in tasks and the dummy writer.

#include "cameras/Camera.h"

#include "app/Registration.h"
#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceGroup.h"
#include "devices/StorageDeviceList.h"
#include "devices/TaskParameter.h"
#include "servers/DiscoveredDeviceTypes.h"
#include "servers/ServerInfo.h"

#include "../servers/ServerTestSupport.h"

#include "TestEnvironment.h"
#include "tessel/TextField.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstddef>
#include <cstring>
#include <memory>

using vela::Camera;
using vela::CameraStatus;
using vela::CudaProcessingTask;

namespace {

constexpr tessel::serial_id_t kSerial = 42;
const tessel::RecordingTimestamp kTake{2026, 3, 4, 5, 6, 7, 89};
const QString kStamp = QStringLiteral("2026_03_04_05_06_07_089");

template <typename T> T readAt(const tessel::StartRecordingRequestInfo& request, std::size_t offset) {
    T value{};
    std::memcpy(&value, reinterpret_cast<const char*>(&request) + offset, sizeof(T));
    return value;
}

QString textAt(const tessel::StartRecordingRequestInfo& request, std::size_t offset) {
    return QString::fromUtf8(reinterpret_cast<const char*>(&request) + offset);
}

// Offsets in the 8880-byte request: head 0, frames 24, time stamp 28, tasks 56 (4408 bytes each, count at
// 8872). In a task: kind 0, body 8. File saving: 4 paths of 256, count at 1024, writer at 1032. GPU task:
// GPU 0, type 4, settings 8 (encoder: codec, bit rate, factor, rate, kind 16, path 20; plug-in: name 0,
// parameters 256 of 516 bytes each, count at 4384).
constexpr std::size_t kTasks = 56;
[[maybe_unused]] constexpr std::size_t kTaskSize = 4408;
constexpr std::size_t kTaskCount = 8872;
constexpr std::size_t kBody = 8;

} // namespace

class CameraRecordingRequestTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::ModelContext> model_;
    std::unique_ptr<vela::Server> server_;
    Camera* camera_ = nullptr; // child of server_
    QTemporaryDir dir_;

    vela::StorageDevice* disk(const QString& name) {
        const QString mount = dir_.filePath(name);
        server_->addStorageDevice(
            vela::test::discoveredStorage(qPrintable(QStringLiteral("/dev/") + name), qPrintable(mount)));
        return server_->storageDeviceList()->findByName(QStringLiteral("/dev/") + name);
    }

    vela::CudaDevice* gpu(int id, int tasks) {
        auto* device =
            new vela::CudaDevice(model_->context(), QByteArray(16, static_cast<char>(id + 1)), server_.get());
        GpuDeviceInfo record{};
        record.id = id;
        device->updateFromDiscovery(record);
        for (int i = 0; i < tasks; ++i) {
            device->addTask(CudaProcessingTask::Nvenc);
        }
        server_->addCudaDevice(device);
        return device;
    }

private slots:
    void initTestCase() {
        vela::test::keepServersOffTheNetwork();
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(dir_.isValid());
    }

    void init() {
        model_ = std::make_unique<vela::test::ModelContext>();
        server_ = model_->makeServer();
        camera_ = new Camera(model_->context(), kSerial, server_.get());
        server_->addCamera(camera_);
        model_->takeLines();
    }

    void cleanup() {
        server_.reset();
        model_.reset();
    }

    // Tasks of one GPU, at most two, each once; a disk takes the place of every task.
    void destinationRules() {
        vela::CudaDevice* first = gpu(0, 3);
        vela::CudaDevice* second = gpu(1, 1);
        const auto tasks = first->taskList();
        camera_->userAddCudaProcessingTask(tasks[0]);
        camera_->userAddCudaProcessingTask(tasks[1]);
        QCOMPARE(camera_->cudaDeviceIndex(), 0);

        QSignalSpy tasksChanged(camera_, &Camera::cudaProcessingTasksChanged);
        // Refused without a signal: another GPU, a third task, a repeated task.
        for (CudaProcessingTask* refused : {second->taskList()[0], tasks[2], tasks[0]}) {
            camera_->userAddCudaProcessingTask(refused);
        }
        QCOMPARE(tasksChanged.count(), 0);
        QCOMPARE(camera_->cudaProcessingTasks().size(), 2);

        // A disk: one task signal per task, then the device signal; the GPU index goes to -1.
        camera_->setReopenRequired(false);
        QVector<QString> order;
        connect(camera_, &Camera::cudaProcessingTasksChanged, this, [&] { order << "tasks"; });
        connect(camera_, &Camera::storageDeviceChanged, this, [&] { order << "storage"; });
        vela::StorageDevice* storage = disk("sdb1");
        camera_->userAssignStorageDevice(storage);
        QCOMPARE(order, (QVector<QString>{"tasks", "tasks", "storage"}));
        QCOMPARE(camera_->cudaDeviceIndex(), -1);
        QCOMPARE(camera_->status()->reopenRequired(), true);
        QCOMPARE(camera_->recordingFileExtension(), tessel::EXTENSION_RAW);

        // Another disk on a camera without tasks: no reopen.
        camera_->setReopenRequired(false);
        camera_->userAssignStorageDevice(disk("sdc1"));
        QCOMPARE(camera_->status()->reopenRequired(), false);

        // Removing a task that is not held still signals.
        tasksChanged.clear();
        camera_->userRemoveCudaProcessingTask(tasks[2]);
        QCOMPARE(tasksChanged.count(), 1);
    }

    // Removed devices and tasks, and a disk moved into a group, are let go with a warning each.
    void systemChangesUnassign() {
        vela::StorageDevice* storage = disk("sdd1");
        camera_->assignStorageDevice(storage);
        vela::test::groupOf(*server_, {storage});
        QVERIFY(camera_->storageDevice() == nullptr);

        vela::StorageDevice* other = disk("sde1");
        camera_->assignStorageDevice(other);
        emit server_->recordingDeviceRemovedFromSystem(other);
        QVERIFY(camera_->storageDevice() == nullptr);

        vela::CudaDevice* device = gpu(0, 1);
        CudaProcessingTask* task = device->taskList()[0];
        camera_->addCudaProcessingTask(task);
        emit server_->cudaProcessingTaskRemovedFromSystem(task);
        QVERIFY(camera_->cudaProcessingTasks().isEmpty());

        const QStringList lines = model_->takeLines();
        QCOMPARE(lines.filter("added to group").size(), 1);
        QCOMPARE(lines.filter("removed from system. Disconnecting attached camera.").size(), 2);
    }

    // Head, frames, time stamp and the file-saving part of one disk, by writer type.
    void diskRequestBytes_data() {
        QTest::addColumn<bool>("directIo");
        QTest::addColumn<int32_t>("frames");
        QTest::addColumn<int32_t>("writer");
        QTest::newRow("standard, 10 frames") << false << 10 << int32_t{0};
        QTest::newRow("direct I/O, continuous") << true << -1 << int32_t{1};
        QTest::newRow("standard, one frame") << false << 1 << int32_t{0};
    }
    void diskRequestBytes() {
        QFETCH(bool, directIo);
        QFETCH(int32_t, frames);
        QFETCH(int32_t, writer);
        server_->info()->setFrameOffset(3);
        server_->info()->setPtpSyncThreshUs(250);
        server_->info()->setDirectIO(directIo);
        vela::StorageDevice* storage = disk("sdf1");
        camera_->assignStorageDevice(storage);
        tessel::StreamingRequestInfo head;
        head.hasGateTime = true;
        head.gateTime = 123456789;
        const auto request = camera_->makeStartRecordingRequest(frames, kTake, head);
        QVERIFY(request.has_value());
        QCOMPARE(sizeof(*request), std::size_t{8880});
        QCOMPARE(readAt<uint32_t>(*request, 0), kSerial);
        QCOMPARE(readAt<bool>(*request, 4), true);
        QCOMPARE(readAt<uint64_t>(*request, 8), uint64_t{123456789});
        QCOMPARE(readAt<uint16_t>(*request, 16), uint16_t{3});
        QCOMPARE(readAt<int32_t>(*request, 20), 250);
        QCOMPARE(readAt<int32_t>(*request, 24), frames);
        QCOMPARE(readAt<tessel::RecordingTimestamp>(*request, 28), kTake);
        QCOMPARE(readAt<uint64_t>(*request, kTaskCount), uint64_t{1});
        QCOMPARE(readAt<int32_t>(*request, kTasks), 0);
        const QString expected = storage->imageAbsoluteDir() + "/00000042/" + kStamp;
        QCOMPARE(textAt(*request, kTasks + kBody), expected);
        QCOMPARE(readAt<uint64_t>(*request, kTasks + kBody + 1024), uint64_t{1});
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody + 1032), writer);
        QCOMPARE(QString::fromUtf8(camera_->lastRecordingInfo()->directory), expected);
        QCOMPARE(camera_->status()->currentRecordFramesToSave(), static_cast<uint>(frames));
    }

    // A group of five disks gives four directories and the error line; a camera with no destination
    // records with the dummy writer and no directory.
    void groupAndDummy() {
        QList<vela::StorageDevice*> members;
        for (const char* name : {"sdg1", "sdh1", "sdi1", "sdj1", "sdk1"}) {
            members << disk(name);
        }
        vela::StorageDeviceGroup* group =
            vela::test::groupOf(*server_, {members[0], members[1], members[2], members[3], members[4]});
        camera_->assignStorageDevice(group);
        auto request = camera_->makeStartRecordingRequest(10, kTake, {});
        QVERIFY(request.has_value());
        QCOMPARE(readAt<uint64_t>(*request, kTasks + kBody + 1024), uint64_t{4});
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(textAt(*request, kTasks + kBody + 256 * i),
                     members[i]->imageAbsoluteDir() + "/00000042/" + kStamp);
        }
        QCOMPARE(model_->takeLines().filter("Too many recording drives. Got 5 but expected at most 4").size(),
                 1);

        camera_->assignStorageDevice(nullptr);
        request = camera_->makeStartRecordingRequest(10, kTake, {});
        QVERIFY(request.has_value());
        QCOMPARE(readAt<uint64_t>(*request, kTasks + kBody + 1024), uint64_t{0});
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody + 1032), 2);
        QCOMPARE(camera_->lastRecordingInfo()->directory[0], '\0');
        QCOMPARE(camera_->recordingFileExtension(), tessel::EXTENSION_NONE);
    }

    // An encoder element per output kind: a disk (0), an RTMP endpoint (1), none (2).
    void encoderElement() {
        vela::CudaDevice* device = gpu(1, 1);
        auto* task = qobject_cast<vela::CudaNvencTask*>(device->taskList()[0]);
        QVERIFY(task != nullptr);
        camera_->addCudaProcessingTask(task);
        vela::StorageDevice* storage = disk("sdl1");
        auto* endpoint = new vela::RtmpEndpoint(server_.get(), "live", "rtmp://127.0.0.1/live/cam");

        const std::size_t settings = kTasks + kBody + 8;
        task->userAssignRecordingDevice(storage);
        auto request = camera_->makeStartRecordingRequest(-1, kTake, {});
        QVERIFY(request.has_value());
        QCOMPARE(readAt<int32_t>(*request, kTasks), 1);
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody), 1);
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody + 4), 0);
        QCOMPARE(readAt<int32_t>(*request, settings), static_cast<int32_t>(task->codec()));
        QCOMPARE(readAt<int32_t>(*request, settings + 4), task->bitrate());
        QCOMPARE(readAt<int32_t>(*request, settings + 8), task->resolutionDecimation());
        QCOMPARE(readAt<int32_t>(*request, settings + 12), task->outputFramerate());
        QCOMPARE(readAt<int32_t>(*request, settings + 16), 0);
        const QString directory = storage->imageAbsoluteDir() + "/00000042/" + kStamp;
        QCOMPARE(textAt(*request, settings + 20), directory);
        QCOMPARE(QString::fromUtf8(camera_->lastRecordingInfo()->directory), directory);

        task->userAssignRecordingDevice(endpoint);
        request = camera_->makeStartRecordingRequest(-1, kTake, {});
        QCOMPARE(readAt<int32_t>(*request, settings + 16), 1);
        QCOMPARE(textAt(*request, settings + 20), QStringLiteral("rtmp://127.0.0.1/live/cam"));

        task->userAssignRecordingDevice(nullptr);
        request = camera_->makeStartRecordingRequest(-1, kTake, {});
        QCOMPARE(readAt<int32_t>(*request, settings + 16), 2);
        QCOMPARE(textAt(*request, settings + 20), QString());
        delete endpoint;
    }

    // A plug-in element carries the task's name and the first 8 of its 9 parameter records.
    void pluginElement() {
        tessel::PluginInfo info;
        GeneralUtility::CopyStringToCharArray("denoise", info.name);
        info.isLoaded = true;
        info.isCompatible = true;
        for (int i = 0; i < 8; ++i) {
            PluginParameterInfo parameter;
            GeneralUtility::CopyStringToCharArray("p" + std::to_string(i), parameter.name);
            GeneralUtility::CopyStringToCharArray("v" + std::to_string(i), parameter.value);
            info.parameters.push_back(parameter);
        }
        auto* plugin = new vela::Plugin(info, server_.get());
        vela::CudaDevice* device = gpu(2, 0);
        device->addPluginTask(plugin);
        QCOMPARE(device->taskList().size(), std::size_t{1});
        CudaProcessingTask* task = device->taskList()[0];
        // A plug-in describes at most 8; a ninth the task holds is not carried.
        task->addParameter(vela::TaskParameterDefinition{QStringLiteral("p8"), vela::TaskParameter::STRING,
                                                         QString(), QStringLiteral("v8")});
        QCOMPARE(task->parameterList().size(), 9);
        camera_->addCudaProcessingTask(task);
        const auto request = camera_->makeStartRecordingRequest(5, kTake, {});
        QVERIFY(request.has_value());
        const std::size_t settings = kTasks + kBody + 8;
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody), 2);
        QCOMPARE(readAt<int32_t>(*request, kTasks + kBody + 4), 1);
        QCOMPARE(textAt(*request, settings), QStringLiteral("denoise"));
        QCOMPARE(readAt<uint64_t>(*request, settings + 4384), uint64_t{8});
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(textAt(*request, settings + 256 + 516 * i), QStringLiteral("p%1").arg(i));
            QCOMPARE(textAt(*request, settings + 256 + 516 * i + 260), QStringLiteral("v%1").arg(i));
        }
        QCOMPARE(camera_->lastRecordingInfo()->directory[0], '\0');
    }

    // A directory that does not fit its field leaves the camera without a request, with a warning.
    void tooLongDirectory() {
        const QString deep = dir_.filePath(QString(300, 'd'));
        server_->addStorageDevice(vela::test::discoveredStorage("/dev/sdm1", qPrintable(deep)));
        camera_->assignStorageDevice(server_->storageDeviceList()->findByName("/dev/sdm1"));
        QVERIFY(!camera_->makeStartRecordingRequest(10, kTake, {}).has_value());
        QCOMPARE(model_->takeLines().filter("path too long").size(), 1);
    }

    // The answers, without the event loop (the server object here falls back to closing its cameras):
    // progress at the target stops the camera, the stop answer keeps the results. The timed poll is shown
    // against the real server.
    void startProgressStop() {
        camera_->status()->setState(CameraStatus::CameraStreaming);
        QSignalSpy stopAsked(camera_, &Camera::stopRecordingRequestSend);
        tessel::StartRecordingResponseInfo started;
        started.result.error = tessel::SUCCESS;
        started.serial = kSerial;
        camera_->startRecordingReplyRecv(started);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraRecordingActive);

        tessel::RecordingProgressUpdate update;
        update.isActive = true;
        update.framesToSave = 10;
        update.framesSaved = 10;
        update.taskProcessingTime = 17;
        camera_->getRecordingProgressUpdateReplyRecv(true, update);
        QCOMPARE(stopAsked.count(), 1);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraStoppingRecording);
        QCOMPARE(camera_->taskProcessingTime(), 17);

        QSignalSpy completed(camera_, &Camera::recordingCompleted);
        tessel::StopRecordingResponseInfo stopped;
        stopped.error = tessel::SUCCESS;
        stopped.metadata.countFrames = 10;
        camera_->stopRecordingReplyRecv(stopped);
        QCOMPARE(camera_->lastRecordingInfo()->result.countFrames, uint32_t{10});
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraStreaming);
        QCOMPARE(completed.at(0).at(1).toBool(), true);

        // A continuous take never stops on progress.
        camera_->startRecordingReplyRecv(started);
        update.framesToSave = 0xFFFFFFFFu;
        update.framesSaved = 500;
        camera_->getRecordingProgressUpdateReplyRecv(true, update);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraRecordingActive);

        // framesSaved counts the frames on disk: a take the server ended below its target (frames lost or
        // not written) is stopped all the same.
        stopAsked.clear();
        update.isActive = false;
        update.framesToSave = 10;
        update.framesSaved = 3;
        camera_->getRecordingProgressUpdateReplyRecv(true, update);
        QCOMPARE(stopAsked.count(), 1);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraStoppingRecording);

        // Closed while stopping: the recording failed, and a late stop answer leaves the camera closed.
        completed.clear();
        camera_->markStoppingRecording();
        camera_->close();
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).at(1).toBool(), false);
        camera_->stopRecordingReplyRecv(stopped);
        QCOMPARE(camera_->status()->state(), CameraStatus::CameraClosed);
    }
};

LUMORA_QTEST_MAIN(CameraRecordingRequestTest)
#include "CameraRecordingRequestTest.moc"
