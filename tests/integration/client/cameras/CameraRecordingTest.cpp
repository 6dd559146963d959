// Recording against the real capture server with simulated cameras: a 10-frame take into a temporary folder
// adopted as a disk (the camera's progress poll stops it), and a continuous take on two cameras stopped
// with one list request.

#include "app/Registration.h"
#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/StorageDevice.h"
#include "devices/StorageDeviceList.h"

#include "CameraSession.h"
#include "FolderAsDisk.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using vela::Camera;
using vela::CameraStatus;

// Registered so that QSignalSpy can hold the response argument of startedRecording and value<>()
// can read it back as that struct.
Q_DECLARE_METATYPE(tessel::StartRecordingResponseInfo)

namespace {

// Serial numbers of two simulated cameras that the capture server reports; adoptCamera waits up to
// 10 s for each one to be discovered.
constexpr tessel::serial_id_t kFirst = 21000101;
constexpr tessel::serial_id_t kSecond = 21000102;
// One fixed take time keeps the recording directory name predictable; tenFrameTakeStopsItself
// expects it to end with these fields zero-padded and joined by underscores, with the last field
// at three digits.
const tessel::RecordingTimestamp kTake{2026, 12, 14, 5, 30, 0, 7};

// Collects every regular file below the directory, recursing into subfolders, as bare names or,
// with fullPaths, as paths; an empty or missing directory gives an empty list.
QStringList filesUnder(const QString& directory, bool fullPaths = false) {
    QStringList names;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Bare names drop the folder, so two files with the same name in different subfolders both
        // appear, and contains() cannot tell them apart.
        names << (fullPaths ? it.filePath() : it.fileName());
    }
    return names;
}

} // namespace

class CameraRecordingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vela::test::CameraSession> session_;

    // Adopts the discovered camera, opens it streaming without a thumbnail, and returns it only
    // once it reports streaming within 15 s; it returns null on either failure, and callers check
    // that with QVERIFY.
    Camera* streamingCamera(tessel::serial_id_t serial) {
        Camera* camera = session_->adoptCamera(serial);
        if (camera == nullptr) {
            return nullptr;
        }
        // A target other than the discovered address would make open() force that address first
        // and then pause before opening.
        camera->info()->setTargetToDiscovered();
        camera->open(Camera::StreamNoThumbail);
        const bool streaming = QTest::qWaitFor(
            [camera] { return camera->status()->state() == CameraStatus::CameraStreaming; }, 15000);
        return streaming ? camera : nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        qputenv("LUMORAPRO_MANUAL_START", "1");
    }

    void init() {
        testing_support::ClientTestServer::Options options;
        // Only test functions whose names start with "encoder" get the emulated GPU; here that is
        // encoderTaskWritesH264, whose discovery wait expects exactly one CUDA device.
        options.emulatedGpu = QByteArray(QTest::currentTestFunction()).startsWith("encoder");
        session_ = std::make_unique<vela::test::CameraSession>(std::move(options));
        // A session that did not start, or did not come up within 20 s, fails here before any test
        // body runs.
        QVERIFY(session_->connected());
    }

    // Destroying the session tears down the server object, the relay and the capture server in
    // that order, so each test starts with fresh discovery.
    void cleanup() { session_.reset(); }

    void tenFrameTakeStopsItself() {
        Camera* camera = streamingCamera(kFirst);
        QVERIFY(camera != nullptr);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The temporary folder is presented as a storage device; the assignment below finds it by
        // that device name, so it must be added first.
        session_->server().addStorageDevice(vela::test::folderAsDisk(folder.path()));
        camera->userAssignStorageDevice(
            session_->server().storageDeviceList()->findByName("/dev/lumoratest1"));
        QVERIFY(camera->storageDevice() != nullptr);
        QCOMPARE(camera->status()->reopenRequired(), false);

        QSignalSpy started(camera, &Camera::startedRecording);
        QSignalSpy completed(camera, &Camera::recordingCompleted);
        QSignalSpy stopAsked(camera, &Camera::stopRecordingRequestSend);
        // A count of 10 frames gives a finite take; the camera's progress poll sends the stop
        // itself, which the stopAsked count checks.
        const auto request = camera->makeStartRecordingRequest(10, kTake, {});
        QVERIFY(request.has_value());
        session_->server().startRecording({*request});
        QVERIFY(started.wait(10000));
        // Argument 1 of startedRecording carries the server's answer, and its error code must be
        // success.
        QCOMPARE(started.at(0).at(1).value<tessel::StartRecordingResponseInfo>().result.error,
                 tessel::SUCCESS);
        QVERIFY(completed.wait(30000));
        // Argument 1 of recordingCompleted is true for a successful take.
        QCOMPARE(completed.at(0).at(1).toBool(), true);
        QCOMPARE(stopAsked.count(), 1);
        QCOMPARE(camera->status()->state(), CameraStatus::CameraStreaming);

        const QString directory = QString::fromUtf8(camera->lastRecordingInfo()->directory);
        QVERIFY2(directory.startsWith(folder.path()), qPrintable(directory));
        QVERIFY(directory.endsWith(QStringLiteral("2026_12_14_05_30_00_007")));
        QCOMPARE(camera->lastRecordingInfo()->result.countFrames, uint32_t{10});
        QCOMPARE(camera->status()->currentRecordSavedFrames(), uint{10});

        const QStringList files = filesUnder(directory);
        QVERIFY2(files.contains(QStringLiteral("meta.json")), qPrintable(files.join(',')));
        QVERIFY(files.contains(QStringLiteral("timestamps.txt")));
        // The two metadata files plus one file per frame make 12 files for 10 frames.
        QCOMPARE(files.size() - 2, 10);
    }

    // Two cameras recording without end: one stop list for both, each completing on its own answer.
    void continuousTakeStopsWithOneList() {
        Camera* first = streamingCamera(kFirst);
        Camera* second = streamingCamera(kSecond);
        QVERIFY(first != nullptr && second != nullptr);
        // A count of -1 starts a take without end, so only the explicit stop below ends it.
        const auto a = first->makeStartRecordingRequest(-1, kTake, {});
        const auto b = second->makeStartRecordingRequest(-1, kTake, {});
        QVERIFY(a.has_value() && b.has_value());
        session_->server().startRecording({*a, *b});
        QTRY_VERIFY_WITH_TIMEOUT(
            first->status()->isRecordingActive() && second->status()->isRecordingActive(), 10000);
        // qWait keeps the event loop running, so progress answers arrive, and the state check that
        // follows shows they did not end the take.
        QTest::qWait(1500); // a progress answer or two: a continuous take goes on

        QCOMPARE(first->status()->state(), CameraStatus::CameraRecordingActive);
        // Requests are counted from here, so only those caused by the stop are inspected; the
        // server object's own poll is filtered out later.
        const std::size_t before = session_->requestCount();
        QSignalSpy completedFirst(first, &Camera::recordingCompleted);
        QSignalSpy completedSecond(second, &Camera::recordingCompleted);
        session_->server().stopRecording({first, second});
        // The state changes synchronously on the stop call, before any answer arrives.
        QCOMPARE(first->status()->state(), CameraStatus::CameraStoppingRecording);
        QTRY_VERIFY_WITH_TIMEOUT(completedFirst.count() == 1 && completedSecond.count() == 1, 15000);
        const auto sent = session_->cameraRequestTypesSince(before);
        // One list request stops both cameras, and no per-camera stop is sent.
        QCOMPARE(std::count(sent.begin(), sent.end(), STOP_RECORD_LIST), 1);
        QCOMPARE(std::count(sent.begin(), sent.end(), STOP_RECORD), 0);
        QCOMPARE(first->status()->state(), CameraStatus::CameraStreaming);
    }

    // An encoder task on the emulated GPU writes an H.264 file that ffprobe reads.
    void encoderTaskWritesH264() {
        vela::Server& server = session_->server();
        QTRY_COMPARE_WITH_TIMEOUT(server.discoveredDevices()->cudaDevices().size(), 1, 20000);
        // The first discovered CUDA device's record supplies its uuid bytes as the identity of the
        // new device object, which is parented to the server.
        const GpuDeviceInfo record = server.discoveredDevices()->cudaDevices().at(0).record();
        auto* gpu = new vela::CudaDevice(
            server.context(), QByteArray(reinterpret_cast<const char*>(record.uuid), sizeof record.uuid),
            &server);
        gpu->updateFromDiscovery(record);
        gpu->addTask(vela::CudaProcessingTask::Nvenc);
        server.addCudaDevice(gpu);
        // The first entry of the task list is the Nvenc task just added; the cast gives null if
        // the entry has another type.
        auto* task = qobject_cast<vela::CudaNvencTask*>(gpu->taskList().at(0));
        QVERIFY(task != nullptr);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        server.addStorageDevice(vela::test::folderAsDisk(folder.path()));
        task->userAssignRecordingDevice(server.storageDeviceList()->findByName("/dev/lumoratest1"));

        // The GPU is chosen before the camera opens: the open request names it.
        Camera* camera = session_->adoptCamera(kFirst);
        QVERIFY(camera != nullptr);
        // Adding the task before opening sets the camera's device index and its H.264 file
        // extension, which the open request then carries.
        camera->userAddCudaProcessingTask(task);
        QCOMPARE(camera->cudaDeviceIndex(), record.id);
        QCOMPARE(camera->recordingFileExtension(), tessel::EXTENSION_H264);
        camera->info()->setTargetToDiscovered();
        camera->open(Camera::StreamNoThumbail);
        QTRY_COMPARE_WITH_TIMEOUT(camera->status()->state(), CameraStatus::CameraStreaming, 15000);

        QSignalSpy completed(camera, &Camera::recordingCompleted);
        const auto request = camera->makeStartRecordingRequest(10, kTake, {});
        QVERIFY(request.has_value());
        server.startRecording({*request});
        QVERIFY(completed.wait(30000));
        QCOMPARE(completed.at(0).at(1).toBool(), true);

        // Full paths are needed so ffprobe can open the file; filter keeps paths that contain
        // ".h264" anywhere.
        const QStringList videos = filesUnder(folder.path(), true).filter(QStringLiteral(".h264"));
        QCOMPARE(videos.size(), 1);
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                     videos.at(0)});
        // If ffprobe cannot be started or runs past 20 s, waitForFinished returns false and the
        // test fails.
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        // With codec-only csv output, ffprobe prints just each stream's codec name, so a single
        // video stream gives the one line "h264".
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("h264"));
    }
};

LUMORA_QTEST_MAIN(CameraRecordingTest)
#include "CameraRecordingTest.moc"
