// The recording manager against a real capture server with simulated cameras recording into the server's
// temporary home: a continuous take of every camera, takes of a fixed number of frames that end by
// themselves, and the starts it refuses with the reasons it gives the operator.

#include "RecordingFixture.h"

#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaProcessingTask.h"
#include "log/LogMessageList.h"

#include <QtTest>

#include <algorithm>

using testing_support::SimCamera;
using vela::Camera;
using vela::CameraStatus;
using vela::RecordCapture;
using vela::RecordingManager;

namespace {

std::vector<SimCamera> cameras(int count, uint32_t width = 640, uint32_t height = 480) {
    std::vector<SimCamera> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({.serial = static_cast<tessel::serial_id_t>(51000101 + i),
                        .width = width,
                        .height = height,
                        .frameRate = 30});
    }
    return list;
}

} // namespace

class RecordingManagerTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void cleanup() { f_.reset(); }

    // Every camera starts, records until the operator stops and ends; the capture gets one complete entry
    // per camera, in display order, and the project file holds the take.
    void continuousTakeOfEveryCamera() {
        QVERIFY(f_.setUp(cameras(2), 51));
        RecordCapture* capture = f_.newTake();
        QVERIFY(capture != nullptr);
        QSignalSpy countDown(f_.manager_.get(), &RecordingManager::recordingCountDownStarted);
        QSignalSpy currentChanged(f_.manager_.get(), &RecordingManager::currentCaptureChanged);

        QVERIFY(f_.manager_->startRecording(capture));
        QCOMPARE(f_.manager_->currentCapture(), capture);
        QCOMPARE(currentChanged.count(), 1);
        QCOMPARE(countDown.count(), 1);
        QCOMPARE(countDown.at(0).at(0).toInt(), 0);
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StartingRecording);
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(START_RECORD_LIST).size(), std::size_t{1}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        // Recording, and every camera has saved frames.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(f_.rig_->cameras().begin(), f_.rig_->cameras().end(),
                                             [](const Camera* each) {
                                                 return each->status()->isRecordingActive() &&
                                                        each->status()->currentRecordSavedFrames() > 0;
                                             }),
                                 20000);

        f_.manager_->stopRecording();
        QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppingRecording);
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 20000);
        QCOMPARE(f_.states_, (std::vector<RecordingManager::RecordingState>{
                                 RecordingManager::StartingRecording, RecordingManager::StartedRecording,
                                 RecordingManager::StoppingRecording, RecordingManager::StoppedRecording}));
        QCOMPARE(f_.manager_->currentCapture(), nullptr);

        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(capture, 2, -1, &why), qPrintable(why));
        QCOMPARE(capture->cameraDataAt(0)->cameraSerialNumber(), QStringLiteral("51000101"));
        QCOMPARE(capture->cameraDataAt(1)->cameraSerialNumber(), QStringLiteral("51000102"));
        QVERIFY(capture->cameraDataAt(0)->recordPath().startsWith(
            QString::fromStdString(f_.rig_->capture().home().string())));
        QCOMPARE(f_.linesWith(QStringLiteral("walk_take1 complete, status: success")).size(), 1);
        QVERIFY(f_.shown_.isEmpty());

        QFile file(f_.records_->databaseDir().filePath(f_.projectName_ + QStringLiteral(".json")));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray saved = file.readAll();
        QVERIFY(saved.contains("walk_take1"));
        QVERIFY(saved.contains(capture->cameraDataAt(1)->recordPath().toUtf8()));

        // The manager is free for the next take.
        RecordCapture* next = f_.newTake(QStringLiteral("run"));
        QVERIFY(f_.manager_->startRecording(next));
        f_.manager_->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 20000);
    }

    void takeOfFixedLength_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("frames");
        QTest::newRow("frame burst of 10") << int(RecordingManager::MultiFrameRecording) << 10;
        QTest::newRow("single frame") << int(RecordingManager::SingleFrameRecording) << 1;
    }

    // A take of a fixed number of frames ends by itself with that many frames from every camera.
    void takeOfFixedLength() {
        QFETCH(int, mode);
        QFETCH(int, frames);
        QVERIFY(f_.setUp(cameras(2), 52));
        f_.manager_->setRecordingMode(static_cast<RecordingManager::RecordingMode>(mode));
        f_.manager_->setMultiFrameCount(10);
        RecordCapture* capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 20000);
        QVERIFY(std::find(f_.states_.begin(), f_.states_.end(), RecordingManager::StoppingRecording) ==
                f_.states_.end());
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(capture, 2, frames, &why), qPrintable(why));
    }

    // The Start/Stop button's press in each state: refused captures add nothing and start nothing; a new
    // capture of the chosen kind starts; a press while recording stops, and one while finishing is ignored.
    void startOrStopFollowsTheState() {
        QVERIFY(f_.setUp(cameras(1), 56));
        QVERIFY(f_.newTake(QStringLiteral("walk")) != nullptr); // shown as walk_take1
        RecordingManager& manager = *f_.manager_;
        struct Refusal {
            const char* why;
            vela::RecordProject* project;
            QString name;
        };
        for (const Refusal& refusal :
             {Refusal{"no project", nullptr, QStringLiteral("run")},
              Refusal{"name not a folder", f_.project_, QStringLiteral("a/b")},
              Refusal{"name the project has", f_.project_, QStringLiteral("walk_take1")}}) {
            QVERIFY2(!manager.startOrStop(refusal.project, RecordCapture::PERFORMANCE_CAPTURE, refusal.name),
                     refusal.why);
            QCOMPARE(f_.project_->takes().size(), 1);
            QCOMPARE(manager.recordingState(), RecordingManager::StoppedRecording);
        }
        QCOMPARE(
            f_.linesWith(QStringLiteral("The capture name \"a/b\" is refused: A name may not hold")).size(),
            1);

        QVERIFY(manager.startOrStop(f_.project_, RecordCapture::BACKGROUND_CAPTURE, QStringLiteral("empty")));
        QCOMPARE(manager.recordingState(), RecordingManager::StartingRecording);
        QCOMPARE(f_.project_->backgrounds().size(), 1);
        QCOMPARE(manager.currentCapture(), f_.project_->backgrounds().at(0));
        QTRY_COMPARE_WITH_TIMEOUT(manager.recordingState(), RecordingManager::StartedRecording, 10000);

        QVERIFY(manager.startOrStop(f_.project_, RecordCapture::BACKGROUND_CAPTURE, QStringLiteral("again")));
        QCOMPARE(manager.recordingState(), RecordingManager::StoppingRecording);
        QVERIFY(manager.startOrStop(f_.project_, RecordCapture::BACKGROUND_CAPTURE, QStringLiteral("again")));
        QCOMPARE(manager.recordingState(), RecordingManager::StoppingRecording);
        QTRY_COMPARE_WITH_TIMEOUT(manager.recordingState(), RecordingManager::StoppedRecording, 20000);
        QCOMPARE(f_.project_->backgrounds().size(), 1);
        QCOMPARE(f_.project_->takes().size(), 1);
    }

    // A second start while a capture is held, and a start with every camera closed, are refused with the
    // operator told why; a refused capture leaves its project.
    void refusedStarts() {
        QVERIFY(f_.setUp(cameras(2), 53));
        RecordCapture* first = f_.newTake();
        QVERIFY(f_.manager_->startRecording(first));
        RecordCapture* second = f_.newTake(QStringLiteral("run"));
        QVERIFY(!f_.manager_->startRecording(second));
        const QString inProgress = QStringLiteral("[recorder] A capture is already in progress. Aborting.");
        QCOMPARE(f_.linesWith(inProgress), QStringList{QStringLiteral("error ") + inProgress});
        QCOMPARE(f_.shown_, QStringList{inProgress});
        QCOMPARE(f_.manager_->currentCapture(), first);
        f_.manager_->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 20000);

        f_.list_->userCloseAllCameras();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(f_.rig_->cameras().begin(), f_.rig_->cameras().end(),
                                             [](const Camera* c) { return !c->status()->isOpen(); }),
                                 10000);
        f_.log_.clearLog();
        f_.shown_.clear();
        f_.states_.clear();
        QPointer<RecordCapture> third = f_.newTake(QStringLiteral("jump"));
        QCOMPARE(f_.project_->takes().size(), 3);
        QVERIFY(!f_.manager_->startRecording(third));
        const QString none = QStringLiteral("[recorder] No cameras are available to record with.");
        QCOMPARE(f_.shown_, QStringList{none});
        QCOMPARE(
            f_.linesWith(QStringLiteral("[recorder]")),
            (QStringList{"warning [recorder] [camera:51000101] Camera is closed. It will not be part of the "
                         "recording",
                         "warning [recorder] [camera:51000102] Camera is closed. It will not be part of the "
                         "recording",
                         "error " + none, "info [recorder] jump_take1 complete, status: fail"}));
        QVERIFY(f_.states_.empty());
        QCOMPARE(f_.manager_->currentCapture(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(f_.project_->takes().size(), 2, 5000);
    }

    void readiness_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("misaligned");
        // The simulated sensor's width comes in steps of 16 pixels and its height in steps of 2, so the
        // misaligned image is 1008 x 1000 (1 008 000 bytes).
        const QSize odd(1008, 1000);
        const QSize aligned(1024, 1000);
        QTest::newRow("aligned") << QList<QSize>{aligned, aligned} << QString() << QStringList{};
        QTest::newRow("one not ready") << QList<QSize>{aligned, odd}
                                       << QStringLiteral("1 camera not ready to record. See log for details.")
                                       << QStringList{"51000102"};
        QTest::newRow("two not ready")
            << QList<QSize>{odd, odd} << QStringLiteral("2 cameras not ready to record. See log for details.")
            << QStringList{"51000101", "51000102"};
    }

    // Raw frames written with Direct I/O must fill whole 512-byte blocks: a Mono8 image of 1008 x 1000 does
    // not, one of 1024 x 1000 does. Every camera is checked, and the refusal counts them.
    void readiness() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QString, refusal);
        QFETCH(QStringList, misaligned);
        std::vector<SimCamera> rig;
        for (int i = 0; i < sizes.size(); ++i) {
            rig.push_back({.serial = static_cast<tessel::serial_id_t>(51000101 + i),
                           .width = static_cast<uint32_t>(sizes[i].width()),
                           .height = static_cast<uint32_t>(sizes[i].height()),
                           .frameRate = 10,
                           .extra = {{"lineOrder", "Natural"}}});
        }
        QVERIFY(f_.setUp(rig, 54));
        QVERIFY(f_.rig_->server()->info()->isDirectIO());
        const bool started = f_.manager_->startRecording(f_.newTake());
        QCOMPARE(started, refusal.isEmpty());
        for (int i = 0; i < sizes.size(); ++i) {
            const QString serial = QStringLiteral("5100010%1").arg(i + 1);
            const QString bytes = QString::number(sizes[i].width() * sizes[i].height());
            const QString line =
                misaligned.contains(serial)
                    ? QStringLiteral(
                          "warning [recorder] [camera:%1] current image size of %2 bytes does not meet "
                          "the 512 byte aligned required by Direct I/O")
                    : QStringLiteral(
                          "debug [recorder] [camera:%1] current image size of %2 bytes meets the 512 "
                          "byte aligned required by Direct I/O");
            QCOMPARE(f_.linesWith(QStringLiteral("[camera:%1] current image size").arg(serial)),
                     QStringList{line.arg(serial, bytes)});
        }
        if (started) {
            QVERIFY(f_.shown_.isEmpty());
            f_.manager_->stopRecording();
            QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording,
                                      20000);
        } else {
            QCOMPARE(f_.shown_, QStringList{QStringLiteral("[recorder] ") + refusal});
            QCOMPARE(f_.manager_->recordingState(), RecordingManager::StoppedRecording);
            QCOMPARE(f_.rig_->requestsOf(START_RECORD_LIST).size(), std::size_t{0});
        }
    }

    // A camera whose only destination is an encoder writing to a disk records no raw frames, so its image
    // size is not held to the Direct I/O block size.
    void encoderOnlyCameraIsNotChecked() {
        QVERIFY(f_.setUp({{.serial = 51000101,
                           .width = 1008,
                           .height = 1000,
                           .frameRate = 10,
                           .extra = {{"lineOrder", "Natural"}}}},
                         55, true));
        vela::Server* server = f_.rig_->server();
        Camera* camera = f_.rig_->cameras().front();
        camera->userUnAssignStorageDevice();
        QTRY_COMPARE_WITH_TIMEOUT(server->discoveredDevices()->cudaDevices().size(), 1, 20000);
        const GpuDeviceInfo record = server->discoveredDevices()->cudaDevices().at(0).record();
        auto* gpu = new vela::CudaDevice(
            server->context(), QByteArray(reinterpret_cast<const char*>(record.uuid), sizeof record.uuid),
            server);
        gpu->updateFromDiscovery(record);
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        server->addCudaDevice(gpu);
        auto* task = qobject_cast<vela::CudaNvencTask*>(gpu->taskList().at(0));
        QVERIFY(task != nullptr);
        task->userAssignRecordingDevice(f_.rig_->disk());
        camera->userAddCudaProcessingTask(task);
        QCOMPARE(camera->recordingFileExtension(), tessel::EXTENSION_H264);
        // The camera is opened again on the task's GPU.
        f_.list_->userRestartCameras({camera});
        QTRY_VERIFY_WITH_TIMEOUT(!camera->status()->reopenRequired() &&
                                     camera->status()->state() == CameraStatus::CameraStreaming,
                                 20000);
        QVERIFY(f_.rig_->server()->info()->isDirectIO());
        f_.log_.clearLog();

        RecordCapture* capture = f_.newTake();
        QVERIFY(f_.manager_->startRecording(capture));
        QVERIFY(f_.linesWith(QStringLiteral("current image size")).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        // Recording, and every camera has saved frames.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(f_.rig_->cameras().begin(), f_.rig_->cameras().end(),
                                             [](const Camera* each) {
                                                 return each->status()->isRecordingActive() &&
                                                        each->status()->currentRecordSavedFrames() > 0;
                                             }),
                                 20000);
        f_.manager_->stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 20000);
        QVERIFY(f_.shown_.isEmpty());
        QCOMPARE(capture->numCameras(), 1);
        QVERIFY(capture->cameraDataAt(0)->success());
        QVERIFY(vela::test::RecordingFixture::filesIn(f_.rig_->disk()->imageAbsoluteDir())
                    .filter(QStringLiteral(".h264"))
                    .size() == 1);
    }
};

LUMORA_QTEST_MAIN(RecordingManagerTest)
#include "RecordingManagerTest.moc"
