// A take whose capture server is killed while it records: the take is kept as incomplete (never a success)
// with each camera's folder, and once the server is back the frames it saved are recovered into the take, in
// memory and in the project file, and play back.

#include "RecordingFixture.h"

#include "cameras/CThumbnailPainterPlayBack.h"
#include "takes/PlaybackManager.h"

#include <QtTest>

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

    void killedServerTakeIsRecoveredWhenItReturns() {
        const std::vector<SimCamera> cameras{
            {.serial = 52100101, .width = 256, .height = 128, .frameRate = 30},
            {.serial = 52100102, .width = 256, .height = 128, .frameRate = 30}};
        QVERIFY(f_.setUp(cameras, 81, false, vela::Camera::StreamNoThumbail, false));
        QPointer<RecordCapture> take = f_.newTake();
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
};

LUMORA_QTEST_MAIN(RecordingServerLossTest)
#include "RecordingServerLossTest.moc"
