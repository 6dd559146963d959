// A take whose capture server is killed while it records: the take is kept as incomplete (never a success)
// with each camera's folder, and once the server is back the frames it saved are recovered into the take, in
// memory and in the project file, and play back; also by a client started again, or a project loaded again,
// after the kill.

#include "RecordingFixture.h"

#include "app/CLumoraBackEnd.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "servers/ServerStatus.h"
#include "takes/PlaybackManager.h"

#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using testing_support::SimCamera;
using vela::RecordCameraData;
using vela::RecordCapture;
using vela::RecordingManager;

class RecordingServerLossTest : public QObject {
    Q_OBJECT

    vela::test::RecordingFixture f_;

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        // Every recovered frame is shown, so playing reaches the last one.
        f_.settings_.displaySettings.playbackDisplayRate = 30;
    }

    void cleanup() { f_.reset(); }

private:
    // A take of two cameras recording until each has whole frames on the server's disk, the server killed
    // (SIGKILL): the take ends incomplete, each entry keeps its folder, and the project file holds it so.
    void recordAndKillServer(QPointer<RecordCapture>& take) {
        const std::vector<SimCamera> cameras{
            {.serial = 52100101, .width = 256, .height = 128, .frameRate = 30},
            {.serial = 52100102, .width = 256, .height = 128, .frameRate = 30}};
        QVERIFY(f_.setUp(cameras, 81, false, vela::Camera::StreamNoThumbail, false));
        take = f_.newTake();
        QVERIFY(f_.manager_->startRecording(take));
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StartedRecording, 10000);
        // Whole frames, not files of any kind: the journal and the frames still being written (under their
        // temporary names) come first, and on a busy machine a kill then leaves no frame to recover.
        for (vela::Camera* camera : f_.rig_->cameras()) {
            QTRY_VERIFY_WITH_TIMEOUT(camera->lastRecordingInfo()->directory[0] != '\0', 10000);
            const QString folder = QString::fromUtf8(camera->lastRecordingInfo()->directory);
            QTRY_VERIFY_WITH_TIMEOUT(vela::test::RecordingFixture::wholeFrames(folder) >= 5, 30000);
        }

        f_.rig_->capture().process().kill();
        QTRY_COMPARE_WITH_TIMEOUT(f_.manager_->recordingState(), RecordingManager::StoppedRecording, 30000);
        QCOMPARE(f_.linesWith(QStringLiteral("complete, status:")),
                 QStringList{QStringLiteral("info [recorder] walk_take1 complete, status: incomplete")});
        QVERIFY(take != nullptr);
        QVERIFY(take->incomplete());
        QCOMPARE(take->numCameras(), 2);
        for (const RecordCameraData* entry : take->cameraData()) {
            QVERIFY(entry->awaitsRecovery());
            QVERIFY(!entry->recordPath().isEmpty());
        }
        // Saved as it stands: no camera a success, each with its folder.
        QTRY_COMPARE_WITH_TIMEOUT(f_.savedEntries().size(), 2, 5000);
        for (const QJsonObject& entry : f_.savedEntries()) {
            QCOMPARE(entry.value(QStringLiteral("success")).toBool(), false);
            QVERIFY(!entry.value(QStringLiteral("subDirectory")).toString().isEmpty());
        }
    }

    // The project file holds every entry of `take` as a success with the take's counts.
    bool savedAsRecovered(const RecordCapture* take) const {
        const QList<QJsonObject> saved = f_.savedEntries();
        const QList<RecordCameraData*> entries = take->cameraData();
        return std::all_of(entries.begin(), entries.end(), [&](const RecordCameraData* entry) {
            return entry->success() && std::any_of(saved.begin(), saved.end(), [&](const QJsonObject& e) {
                       return e.value(QStringLiteral("subDirectory")).toString() == entry->recordPath() &&
                              e.value(QStringLiteral("success")).toBool() &&
                              e.value(QStringLiteral("numTotalFrames")).toInt() == entry->totalFrames();
                   });
        });
    }

    // The client closed and started again: its models made anew from the same data folder, in the back
    // end's order (server list, record database, recording manager watching the database), then the server
    // added to the list as the system configuration would be read.
    // `whileClosed` is given the project file while no client holds it.
    void restartClient(const std::function<void(const QString&)>& whileClosed = {}) {
        const int port = f_.rig_->capture().port();
        const QString projectFile = f_.records_->projectFilePath(f_.projectName_);
        f_.manager_.reset();
        f_.records_.reset();
        f_.list_.reset();
        if (whileClosed) {
            whileClosed(projectFile);
        }
        f_.list_ = std::make_unique<vela::ServerList>(f_.context_);
        f_.records_ = std::make_unique<vela::RecordDatabase>(f_.context_);
        f_.manager_ = std::make_unique<RecordingManager>(f_.context_, f_.list_.get());
        f_.manager_->recovery()->watch(f_.records_.get());
        f_.list_->userAddServer(QStringLiteral("127.0.0.1"), port);
        f_.project_ = f_.records_->userGetProjectLoadIfNeeded(f_.projectName_);
    }

    // The project file with one more take, whose one entry awaits recovery from a folder the server at
    // `port` never had.
    static void addTakeOfMissingFolder(const QString& projectFile, int port, const QString& folder) {
        QFile file(projectFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        const QJsonObject entry{
            {"cameraSerialNumber", "52100109"}, {"serverAddress", "127.0.0.1"},    {"serverPort", port},
            {"subDirectory", folder},           {"recordingFileExtension", "raw"}, {"success", false}};
        const QJsonObject capture{{"timestampRecord", "2026_01_02_03_04_05_006"},
                                  {"aliasName", "gone_take1"},
                                  {"recordCameraData", QJsonArray{entry}}};
        QJsonArray takes = project.value(QStringLiteral("recordTakes")).toArray();
        takes.append(QJsonObject{{"recordCapture", capture}});
        project.insert(QStringLiteral("recordTakes"), takes);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(QJsonDocument(project).toJson()) > 0);
    }

    vela::RecordCapture* takeNamed(const QString& name) const {
        for (const vela::RecordTake* t : f_.project_->takes()) {
            if (t->capture()->displayName() == name) {
                return t->capture();
            }
        }
        return nullptr;
    }

private slots:
    void killedServerTakeIsRecoveredWhenItReturns() {
        QPointer<RecordCapture> take;
        recordAndKillServer(take);
        if (QTest::currentTestFailed()) {
            return;
        }

        QVERIFY(f_.rig_->capture().restart());
        QTRY_VERIFY_WITH_TIMEOUT(!take->incomplete(), 30000);
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(take, 2, -1, &why), qPrintable(why));
        QVERIFY(take->minFrameCount() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QJsonObject> saved = f_.savedEntries();
                return saved.size() == 2 &&
                       std::all_of(saved.begin(), saved.end(), [&](const QJsonObject& e) {
                           const RecordCameraData* entry =
                               take->cameraDataAt(e.value(QStringLiteral("cameraSerialNumber")).toString() ==
                                                          take->cameraDataAt(0)->cameraSerialNumber()
                                                      ? 0
                                                      : 1);
                           return e.value(QStringLiteral("success")).toBool() &&
                                  e.value(QStringLiteral("numTotalFrames")).toInt() == entry->totalFrames();
                       });
            }(),
            5000);

        // The recovered frames play from the first to the last.
        QTRY_VERIFY_WITH_TIMEOUT(f_.rig_->server()->status()->isConnectedButNotUpdating(), 10000);
        vela::CThumbnailPainterPlayBack painter;
        painter.setSize(QSizeF(320, 240));
        vela::PlaybackManager playback(f_.context_, f_.list_.get());
        playback.registerPainter(&painter);
        playback.setCapture(take);
        const auto shown = [&] { return painter.isRealImage() ? int(painter.frame().frameNumber) : -1; };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), 0, 10000);
        playback.userTogglePlaying();
        QVERIFY(playback.playing());
        QTRY_VERIFY_WITH_TIMEOUT(!playback.playing(), 60000);
        QCOMPARE(playback.frameId(), take->cameraDataAt(0)->totalFrames() - 1);
        playback.reset();
    }

    // Closed and started again before the server returns, the client asks the returned server for the
    // stored entries that await their frames: they get the counts of their folders, in the project file too.
    // An entry of a folder the server does not have keeps waiting, reported once however often it is asked.
    void takeOfKilledServerIsRecoveredByTheNextClient() {
        QPointer<RecordCapture> recorded;
        recordAndKillServer(recorded);
        if (QTest::currentTestFailed()) {
            return;
        }
        const int port = f_.rig_->capture().port();
        const QString missing =
            QString::fromStdString((f_.rig_->capture().home() / "LumoraProData" / "never_recorded").string());
        restartClient(
            [&](const QString& projectFile) { addTakeOfMissingFolder(projectFile, port, missing); });
        QVERIFY(f_.project_ != nullptr);
        QPointer<RecordCapture> take = takeNamed(QStringLiteral("walk_take1"));
        QPointer<RecordCapture> gone = takeNamed(QStringLiteral("gone_take1"));
        QVERIFY(take != nullptr && gone != nullptr);
        QVERIFY(take->incomplete());
        QVERIFY(gone->incomplete());
        vela::Server* server = f_.list_->serverObjects().at(0);
        QSignalSpy answers(server, &vela::Server::recordMetadataReceived);

        QVERIFY(f_.rig_->capture().restart());
        QTRY_VERIFY_WITH_TIMEOUT(!take->incomplete(), 60000);
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(take, 2, -1, &why), qPrintable(why));
        QVERIFY(take->minFrameCount() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(savedAsRecovered(take), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, 30000);
        QVERIFY(gone->incomplete());
        QCOMPARE(gone->cameraDataAt(0)->recordPath(), missing);
        const QString missingLine = QStringLiteral("holds no recording at %1").arg(missing);
        QCOMPARE(f_.linesWith(missingLine).size(), 1);

        // Up again without a new connection (as at the end of a camera update round), the server is asked
        // again for the folder it did not have.
        server->status()->setServerRunState(vela::ServerStatus::SystemUpdating);
        server->status()->setServerRunState(vela::ServerStatus::SystemUp);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 4, 30000);
        QVERIFY(gone->incomplete());
        QCOMPARE(f_.linesWith(missingLine).size(), 1);

        // Asked again on the server's next connection, the entry keeps waiting and is not reported again.
        QVERIFY(f_.rig_->capture().restart());
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 5, 60000);
        QVERIFY(gone->incomplete());
        QCOMPARE(f_.linesWith(missingLine).size(), 1);
    }

    // The whole client closed (its system saved, as the close offers) and started again while the server is
    // down: the back end it starts with asks the returned server and recovers the take.
    void takeOfKilledServerIsRecoveredByTheNextBackEnd() {
        auto backEnd = std::make_unique<vela::CLumoraBackEnd>();
        vela::test::useSharedDiskLevels(*backEnd->config());
        const std::vector<SimCamera> cameras{
            {.serial = 52100201, .width = 256, .height = 128, .frameRate = 30},
            {.serial = 52100202, .width = 256, .height = 128, .frameRate = 30}};
        vela::test::RecordingRig rig(backEnd->serverlist(), cameras, 82, false,
                                     vela::Camera::StreamNoThumbail, false);
        QVERIFY2(rig.ready(), qPrintable(rig.failure()));
        vela::RecordDatabase* database = backEnd->recordDatabase();
        QVERIFY(database->userAddNewProject(QStringLiteral("restarted")));
        vela::RecordProject* project = database->userGetProjectLoadIfNeeded(QStringLiteral("restarted"));
        QVERIFY(project != nullptr);
        RecordCapture* recorded = project->userAddNewTake(QStringLiteral("run"));
        RecordingManager* recorder = backEnd->recording();
        QVERIFY(recorder->startRecording(recorded));
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordingState(), RecordingManager::StartedRecording, 10000);
        for (vela::Camera* camera : rig.cameras()) {
            QTRY_VERIFY_WITH_TIMEOUT(camera->lastRecordingInfo()->directory[0] != '\0', 10000);
            const QString folder = QString::fromUtf8(camera->lastRecordingInfo()->directory);
            QTRY_VERIFY_WITH_TIMEOUT(vela::test::RecordingFixture::wholeFrames(folder) >= 5, 30000);
        }
        rig.capture().process().kill();
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recordingState(), RecordingManager::StoppedRecording, 30000);
        QVERIFY(recorded->incomplete());
        QVERIFY(backEnd->saveSystemInfo());
        backEnd.reset();

        backEnd = std::make_unique<vela::CLumoraBackEnd>();
        project = backEnd->recordDatabase()->userGetProjectLoadIfNeeded(QStringLiteral("restarted"));
        QVERIFY(project != nullptr && project->takes().size() == 1);
        QPointer<RecordCapture> take = project->takes().at(0)->capture();
        QVERIFY(take->incomplete());
        QVERIFY(rig.capture().restart());
        QTRY_VERIFY_WITH_TIMEOUT(!take->incomplete(), 60000);
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(take, 2, -1, &why), qPrintable(why));
        backEnd.reset();
    }

    // A project unloaded while its take waits is recovered when it is loaded again with the server back.
    void takeOfKilledServerIsRecoveredWhenItsProjectIsLoadedAgain() {
        QPointer<RecordCapture> recorded;
        recordAndKillServer(recorded);
        if (QTest::currentTestFailed()) {
            return;
        }
        f_.records_->userUnloadProject(f_.project_);
        QTRY_VERIFY_WITH_TIMEOUT(recorded == nullptr, 5000);
        QVERIFY(f_.rig_->capture().restart());
        QTRY_VERIFY_WITH_TIMEOUT(f_.rig_->server()->status()->isConnectedButNotUpdating(), 30000);

        f_.records_->userLoadProject(f_.projectName_);
        f_.project_ = f_.records_->userGetProjectLoadIfNeeded(f_.projectName_);
        QVERIFY(f_.project_ != nullptr);
        QPointer<RecordCapture> take = takeNamed(QStringLiteral("walk_take1"));
        QVERIFY(take != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!take->incomplete(), 60000);
        QString why;
        QVERIFY2(vela::test::RecordingFixture::entriesComplete(take, 2, -1, &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(savedAsRecovered(take), 5000);
    }
};

LUMORA_QTEST_MAIN(RecordingServerLossTest)
#include "RecordingServerLossTest.moc"
