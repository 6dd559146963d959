// A take whose cameras do not end the normal way: the end timer gives up on a stalled server, or the
// operator force-reboots or closes the cameras of the server panel while the take records. The take stays
// in its project with every camera's folder, is never logged a success, and once the server answers each
// entry holds the frame counts the server left on its disk.

#include "RecordingFixture.h"

#include "tessel/Protocol.h"

#include <QtTest>

#include <csignal>

using testing_support::SimCamera;
using vela::Camera;
using vela::RecordCapture;
using vela::RecordingManager;
using vela::Server;

namespace {

enum class Ending { EndTimer, ForceReboot, CloseAll, RemoveCamera };

} // namespace

Q_DECLARE_METATYPE(Ending)

class TakeAbnormalEndTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

    // Starts `take` and waits until every camera of the rig records and has saved a frame; `folders` gets
    // each camera's recording folder, in the rig's order.
    bool recordUntilEveryCameraSaved(RecordCapture* take, QStringList& folders) {
        if (!f_.manager_->startRecording(take)) {
            return false;
        }
        const auto& cameras = f_.rig_->cameras();
        const bool saving = QTest::qWaitFor(
            [&] {
                return f_.manager_->recordingState() == RecordingManager::StartedRecording &&
                       std::all_of(cameras.begin(), cameras.end(), [](const Camera* each) {
                           return each->status()->isRecordingActive() &&
                                  each->status()->currentRecordSavedFrames() > 0;
                       });
            },
            30000);
        for (Camera* camera : cameras) {
            folders << QString::fromUtf8(camera->lastRecordingInfo()->directory);
        }
        return saving && !folders.contains(QString());
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
    }

    void cleanup() { f_.reset(); }

    void everyCameraKeepsItsFolder_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("subnet");
        QTest::newRow("end timer, server stalled") << Ending::EndTimer << 97;
        QTest::newRow("force reboot all cameras") << Ending::ForceReboot << 98;
        QTest::newRow("close all cameras") << Ending::CloseAll << 99;
        // The last camera, so that the entries keep their order: a removed camera's comes after the others.
        QTest::newRow("remove a camera, then stop") << Ending::RemoveCamera << 96;
    }

    void everyCameraKeepsItsFolder() {
        QFETCH(Ending, ending);
        QFETCH(int, subnet);
        const auto serial = [&](int i) {
            return static_cast<tessel::serial_id_t>(52400000 + subnet * 10 + i);
        };
        const std::vector<SimCamera> cameras{
            {.serial = serial(1), .width = 256, .height = 128, .frameRate = 30},
            {.serial = serial(2), .width = 256, .height = 128, .frameRate = 30}};
        QVERIFY(f_.setUp(cameras, subnet));
        f_.manager_->setEndTimeout(std::chrono::milliseconds(1500));
        QPointer<RecordCapture> take = f_.newTake();
        QStringList folders;
        QVERIFY(recordUntilEveryCameraSaved(take, folders));

        Server* server = f_.rig_->server();
        const pid_t pid = f_.rig_->capture().process().pid();
        switch (ending) {
        case Ending::EndTimer:
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            f_.manager_->stopRecording();
            break;
        case Ending::ForceReboot:
            server->userRequestServerRestart(Server::ForceRebootAllCameras);
            break;
        case Ending::CloseAll:
            server->userCloseAllCameras();
            break;
        case Ending::RemoveCamera:
            server->userRemoveCameraFromSystem(f_.rig_->cameras().back());
            f_.manager_->stopRecording();
            break;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 30000);

        // Kept, with each camera's folder, waiting for its frames: not a success.
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")),
                 QStringList{QStringLiteral("info [recorder] walk_take1 complete, status: incomplete")});
        QVERIFY(take != nullptr);
        QCOMPARE(take->numCameras(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(take->cameraDataAt(i)->recordPath(), folders.at(i));
        }

        // Once the server answers, its description of each recording fills the entry.
        if (ending == Ending::EndTimer) {
            QCOMPARE(::kill(pid, SIGCONT), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(take != nullptr && !take->incomplete(), 30000);
        QVERIFY(f_.linesWith(QStringLiteral("holds no recording")).isEmpty());
        // The removed camera's recording is the only one that did not end normally.
        QVERIFY(f_.rig_->requestsOf(GET_RECORD_METADATA).size() >=
                (ending == Ending::RemoveCamera ? 1U : 2U));
        QVERIFY(f_.project_->takes().size() == 1);
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(take, 2, -1, &why), qPrintable(why));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(take->cameraDataAt(i)->recordPath(), folders.at(i));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QJsonObject> saved = f_.savedEntries();
                return saved.size() == 2 &&
                       std::all_of(saved.begin(), saved.end(), [&](const QJsonObject& e) {
                           const QString folder = e.value(QStringLiteral("subDirectory")).toString();
                           const int at = static_cast<int>(folders.indexOf(folder));
                           return at >= 0 && e.value(QStringLiteral("success")).toBool() &&
                                  e.value(QStringLiteral("numTotalFrames")).toInt() ==
                                      take->cameraDataAt(at)->totalFrames();
                       });
            }(),
            5000);
    }

    // A server removed from the list while its cameras record: each keeps its entry with its folder, the take
    // ends and is kept, waiting for a server of that address to be added again.
    void removedServerKeepsItsCamerasEntries() {
        const std::vector<SimCamera> cameras{
            {.serial = 52400951, .width = 256, .height = 128, .frameRate = 30},
            {.serial = 52400952, .width = 256, .height = 128, .frameRate = 30}};
        QVERIFY(f_.setUp(cameras, 95));
        QPointer<RecordCapture> take = f_.newTake();
        QStringList folders;
        QVERIFY(recordUntilEveryCameraSaved(take, folders));
        QVERIFY(f_.list_->userRemoveServer(f_.rig_->server()));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 10000);
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")),
                 QStringList{QStringLiteral("info [recorder] walk_take1 complete, status: incomplete")});
        QVERIFY(take != nullptr);
        QCOMPARE(take->numCameras(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(take->cameraDataAt(i)->recordPath(), folders.at(i));
            QVERIFY(take->cameraDataAt(i)->awaitsRecovery());
        }
        QCOMPARE(f_.project_->takes().size(), 1);
    }
};

LUMORA_QTEST_MAIN(TakeAbnormalEndTest)
#include "TakeAbnormalEndTest.moc"
