// A capture exported through the real server: a simulated camera records 100 frames on a real
// LumoraProServer, the capture built from that camera's recording gives its export job, and the job sent
// through the server's request client leaves exactly one file per recorded frame in the capture's folder.

#include "ClientOnThread.h"

#include "../../../unit/client/servers/ServerTestSupport.h"
#include "PollUntil.h"
#include "cameras/Camera.h"
#include "takes/ExportPath.h"
#include "takes/RecordCapture.h"

#include "ClientTestServer.h"
#include "SimRig.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include "tessel/TextField.h"

#include <QtTest>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <set>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using vela::test::ClientOnThread;
namespace fs = std::filesystem;

namespace {

constexpr tessel::serial_id_t kSerial = 52000001;
// Used as the rig camera's serial, in every request, and as the last folder name of the export
// path; 52000001 there is this value.
constexpr uint32_t kFrames = 100;

// Runs on the request thread: opens the camera, records kFrames frames into `folder` and stops. The stop
// answer's metadata, or an error text.
QString recordOnServer(vela::CRequestReplyClient& client, const fs::path& folder,
                       tessel::RecordingMetadata& metadata) {
    // Waits up to 10 s, polling every 50 ms, until the server's camera configuration lists at
    // least one camera, so the open below has something to find.
    pollUntil([&] { return client.getCameraConfig()->record.size() != 0; }, 10s, 50ms);
    tessel::OpenCameraRequestInfo open;
    open.serial = kSerial;
    if (const auto opened = client.openCamera(open); opened->record.result.error != tessel::SUCCESS) {
        return QStringLiteral("open: ") +
               QString::fromStdString(tessel::readText(opened->record.result.message));
    }
    // One start request with one FileSaving task whose only path is `folder`; framesToSave bounds
    // the recording to kFrames frames.
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = kSerial;
    request.common.framesToSave = kFrames;
    request.common.recordingTimestamp = {2024, 5, 17, 10, 30, 0, 250};
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = FileSaving;
    task.fileSaving = tessel::FileSavingStartInfo{};
    GeneralUtility::CopyStringToCharArray(folder.string(), task.fileSaving.paths.emplace_back());
    // The span holds just this request, so the reply must carry exactly one record.
    const auto started = client.startRecordList({&request, 1});
    if (started->record.size() != 1 || started->record[0].result.error != tessel::SUCCESS) {
        return QStringLiteral("start refused");
    }
    // Waits up to 30 s for the recording to stop being active; only then does the stop reply carry
    // the finished recording's metadata.
    pollUntil([&] { return !client.getCurrentRecordInfo(kSerial)->record.isActive; }, 30s, 20ms);
    const auto stopped = client.stopRecord(kSerial);
    if (stopped->record.error != tessel::SUCCESS) {
        return QStringLiteral("stop refused");
    }
    // An empty return means success; the caller tests failure.isEmpty().
    metadata = stopped->record.metadata;
    return {};
}

} // namespace

class CaptureExportServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { vela::test::keepServersOffTheNetwork(); }

    void everyRecordedFrameArrivesInTheCapturesFolder() {
        // One simulated camera at 500 frames a second, so the 100 frames take about 0.2 s of
        // recording.
        testing_support::ClientTestServer server(testing_support::ClientTestServer::Options{
            .rigJson = testing_support::simRigJson({{.serial = kSerial, .frameRate = 500}}, 103)});
        QVERIFY(server.ready());
        testing_support::TempDir recordings;
        testing_support::TempDir exports;
        const fs::path recordingFolder = recordings.path() / "cam";

        ClientOnThread link;
        emit link.connectionRequestSend(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("0.1.32"));
        // Passes only once the sole event seen is a successful connection reply, within 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(link.events, QStringList{"connectionReply 1"}, 10000);
        vela::RemoteServerClient* client = link.client();
        QString failure;
        tessel::RecordingMetadata metadata;
        // BlockingQueuedConnection runs the lambda on the client's thread and waits for it, so the
        // captured locals stay alive and are filled in when this call returns.
        QMetaObject::invokeMethod(
            client,
            [&] { failure = recordOnServer(*client->requestReplyClient(), recordingFolder, metadata); },
            Qt::BlockingQueuedConnection);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(metadata.countFrames, kFrames);

        // The capture as the recording manager builds it: the camera's entry from its last recording.
        vela::test::ModelContext model;
        auto serverModel = model.makeServer();
        auto* camera = new vela::Camera(model.context(), kSerial, serverModel.get());
        serverModel->addCamera(camera);
        GeneralUtility::CopyStringToCharArray(recordingFolder.string(),
                                              camera->lastRecordingInfo()->directory);
        camera->lastRecordingInfo()->result = metadata;
        QObject project;
        vela::RootExportPath root(QString::fromStdString(exports.path().string()));
        vela::SubExportPath projectPath(&root, QStringLiteral("ProjA"));
        auto* capture =
            new vela::RecordCapture(model.context(), QStringLiteral("take1"),
                                    vela::RecordCapture::PERFORMANCE_CAPTURE, &projectPath, &project);
        capture->addCameraData(camera, true);
        QVERIFY(capture->checkCompleted({camera->serialNumber()}));
        // One camera on one server yields one job.
        const std::vector<tessel::ExportJob> jobs = capture->exportJobsForServer(serverModel.get());
        QCOMPARE(jobs.size(), std::size_t{1});

        // Seeded with one element so that empty() turns true only when the reply replaces it; an
        // empty reply means no job was refused.
        std::vector<tessel::ExportError> refused{tessel::ExportError{}};
        connect(client, &vela::RemoteServerClient::exportCapturesReply, this,
                [&](std::vector<tessel::ExportError> errors) { refused = std::move(errors); });
        // Queued so the request runs on the client's thread; the argument type must be registered
        // as a Qt metatype for Q_ARG to carry it.
        QMetaObject::invokeMethod(client, "exportCapturesRequest", Qt::QueuedConnection,
                                  Q_ARG(std::vector<tessel::ExportJob>, jobs));
        QTRY_VERIFY_WITH_TIMEOUT(refused.empty(), 10000);
        // Each try sends a progress request and waits up to 5 s for a reply beyond the count seen
        // before it, succeeding once no jobs are left; all tries share a 30 s limit.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int answers = link.count("exportProgressReply");
                emit link.exportProgressRequestSend();
                if (!QTest::qWaitFor([&] { return link.count("exportProgressReply") > answers; }, 5000)) {
                    return false;
                }
                return link.exportProgress.jobsLeft == 0;
            },
            30000));
        QVERIFY(link.exportErrors.empty());

        // The export root, then project, capture name, the "capture" level and the camera serial.
        const fs::path folder = exports.path() / "ProjA" / "take1" / "capture" / "52000001";
        std::set<std::string> names;
        for (const auto& file : fs::directory_iterator(folder)) {
            names.insert(file.path().filename().string());
        }
        std::set<std::string> expected;
        // For example frame 7 gives "frame0000000007.raw": the index zero-padded to ten digits.
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            expected.insert(fmt::format("frame{:010}.raw", frame));
        }
        // The size check reports a count on failure; the set comparison then checks every name.
        QCOMPARE(names.size(), std::size_t{kFrames});
        QVERIFY(names == expected);
    }
};

LUMORA_QTEST_MAIN(CaptureExportServerTest)
#include "CaptureExportServerTest.moc"
