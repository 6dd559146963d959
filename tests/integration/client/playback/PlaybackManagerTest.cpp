// The playback manager against a real capture server with simulated cameras: a take recorded on it is played
// forward and backward, with and without loop, jumped through frame by frame and stepped through camera by
// camera, and the capture it plays is taken away by unloading its project.

#include "PlaybackFixture.h"
#include "PlaybackReceiver.h"

#include "cameras/CThumbnailPainterPlayBack.h"
#include "takes/PlaybackManager.h"
#include "takes/PlaybackSpeed.h"
#include "takes/RecordProject.h"

#include "TestEnvironment.h"
#include "tessel/Protocol.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using vela::PlaybackManager;
using vela::PlaybackReceiver;
using vela::PlaybackServer;
using vela::RecordCameraData;
using vela::RecordCapture;

class PlaybackManagerTest : public QObject {
    Q_OBJECT

    static constexpr int kFrames = 30;

    vela::test::PlaybackFixture f_;
    std::unique_ptr<PlaybackManager> playback_;
    std::unique_ptr<vela::CThumbnailPainterPlayBack> painter_;
    std::unique_ptr<QObject> holder_; // parent of the captures made by hand
    std::vector<int> frameIds_;       // every frameId notified, in order

    PlaybackManager* pm() const { return playback_.get(); }
    int shownFrame() const { return painter_->isRealImage() ? painter_->frame().frameNumber : -1; }

    // Sets the take (camera 0) and waits for its still frame.
    void selectTake() {
        pm()->setCapture(f_.take_);
        QCOMPARE(pm()->recordCameraData(), f_.take_->cameraDataAt(0));
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 0, 10000);
    }

    // Plays until playing ends by itself.
    void playToTheEnd() {
        frameIds_.clear();
        pm()->userTogglePlaying();
        QVERIFY(pm()->playing());
        QTRY_VERIFY_WITH_TIMEOUT(!pm()->playing(), 20000);
    }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        // Every recorded frame is shown, so the stream reaches the last one.
        f_.settings_.displaySettings.playbackDisplayRate = 30;
        QVERIFY(f_.recordTake(2, kFrames, 124));
    }

    void init() {
        holder_ = std::make_unique<QObject>();
        painter_ = std::make_unique<vela::CThumbnailPainterPlayBack>();
        painter_->setSize(QSizeF(320, 240));
        playback_ = std::make_unique<PlaybackManager>(f_.context_, f_.list_.get());
        playback_->registerPainter(painter_.get());
        frameIds_.clear();
        connect(pm(), &PlaybackManager::currentFrameIdChanged, pm(),
                [this] { frameIds_.push_back(pm()->frameId()); });
        f_.log_.clearLog();
    }

    void cleanup() {
        if (playback_) {
            playback_->reset();
        }
        // The server's stream of this test ends before the next one starts. A moment for the reset's
        // requests to reach the server: nothing tells when the link thread has sent them.
        QTest::qWait(200);
        playback_.reset();
        painter_.reset();
        holder_.reset();
    }

    // Selecting shows camera 0's still frame; playing runs through the frames in order and ends on the last
    // one without loop.
    void playsToTheLastFrame() {
        selectTake();
        const std::size_t before = f_.rig_->requestCount();
        playToTheEnd();
        QVERIFY(!frameIds_.empty());
        QVERIFY2(std::is_sorted(frameIds_.begin(), frameIds_.end()), "frame ids went back");
        QCOMPARE(pm()->frameId(), kFrames - 1);
        QCOMPARE(shownFrame(), kFrames - 1);
        const auto starts = f_.sent<StartPlaybackRequestInfo>(START_PLAYBACK, before);
        QCOMPARE(starts.size(), std::size_t{1});
        QCOMPARE(starts[0].properties.restartFrame, 0);
        QCOMPARE(starts[0].properties.loop, false);
        QCOMPARE(QString::fromUtf8(starts[0].invariants.recordingPath),
                 f_.take_->cameraDataAt(0)->recordPath());
    }

    // With loop the end is passed: the frames start over and playing goes on.
    void loopGoesOn() {
        selectTake();
        pm()->userToggleLoopAround();
        pm()->userTogglePlaying();
        QTRY_VERIFY_WITH_TIMEOUT(std::adjacent_find(frameIds_.begin(), frameIds_.end(), std::greater<>()) !=
                                     frameIds_.end(),
                                 20000);
        QVERIFY(pm()->playing());
        pm()->userTogglePlaying();
        QVERIFY(!pm()->playing());
    }

    // A jump, next and previous each show the frame they name; out of range is ignored without a request.
    void jumpsShowTheirFrame() {
        selectTake();
        pm()->userJumpToFrame(10);
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 10, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 10, 5000);
        pm()->userJumpToNext();
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 11, 10000);
        QCOMPARE(shownFrame(), 11);
        pm()->userJumpToPrev();
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 10, 10000);
        pm()->userJumpToPrev();
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 9, 10000);
        QCOMPARE(shownFrame(), 9);

        const std::size_t before = f_.rig_->requestCount();
        pm()->userJumpToFrame(kFrames);
        pm()->userJumpToFrame(-1);
        // Jumps out of range must start no playback.
        QTest::qWait(300);
        QCOMPARE(f_.rig_->requestsOf(START_PLAYBACK, before).size(), std::size_t{0});
        for (const auto& change : f_.restarts(before)) {
            QCOMPARE(change.properties.restartFrame, 9); // the last jump's, still on its way
        }
        QCOMPARE(pm()->frameId(), 9);
    }

    // Toggling the direction at 2/1 sends -2/1 with the frame shown; played backward the frames fall and
    // playing ends on frame 0.
    void reversePlaysBackward() {
        selectTake();
        pm()->userJumpToFrame(20);
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 20, 10000);
        pm()->setAbsSpeedFraction(2, 1);
        const auto lastChange = [this] {
            const auto changes = f_.restarts();
            return changes.empty() ? ChangePlaybackRequestInfo{} : changes.back();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastChange().properties.speed.numerator, 2, 5000);
        pm()->userToggleDirection();
        QCOMPARE(pm()->speed()->numerator(), -2);
        QCOMPARE(pm()->speed()->denominator(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(lastChange().properties.speed.numerator, -2, 5000);
        const ChangePlaybackRequestInfo change = lastChange();
        QCOMPARE(change.properties.speed.denominator, 1);
        QCOMPARE(change.properties.restartFrame, 20);

        pm()->setAbsSpeedFraction(1, 1);
        playToTheEnd();
        QVERIFY(!frameIds_.empty());
        QVERIFY2(std::is_sorted(frameIds_.rbegin(), frameIds_.rend()), "frame ids went forward");
        QCOMPARE(pm()->frameId(), 0);
    }

    // CameraSwitchMode steps to the next camera at the chosen switch time, each with its still frame, and
    // starts no playback on the server.
    void cameraSwitchStepsThroughCameras() {
        selectTake();
        pm()->userToggleLoopAround();
        pm()->userTogglePlaybackMode();
        pm()->setCameraSwitchTimeMs(500);
        QVector<qint64> switchedAt;
        QVector<qint64> stillAt;
        QElapsedTimer clock;
        clock.start();
        QObject scope; // ends the connections with the lists
        connect(pm(), &PlaybackManager::currentCameraIndexChanged, &scope,
                [&] { switchedAt << clock.elapsed(); });
        connect(f_.relay(), &PlaybackServer::recordedFrameReady, &scope,
                [&](bool success) { stillAt << (success ? clock.elapsed() : -1); });
        const std::size_t before = f_.rig_->requestCount();

        pm()->userTogglePlaying();
        QTRY_VERIFY_WITH_TIMEOUT(switchedAt.size() >= 5, 10000);
        pm()->userTogglePlaying();
        QTRY_VERIFY_WITH_TIMEOUT(stillAt.size() >= 5, 5000);
        // The switch timer keeps its schedule: a switch that a busy machine handles late makes its step
        // longer and the next one shorter by as much. The middle step of four is the interval (a doubled
        // interval would make it 1000 ms or more).
        std::vector<qint64> steps;
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(stillAt[i] >= switchedAt[i], "a camera switch without its still frame");
            if (i > 0) {
                steps.push_back(switchedAt[i] - switchedAt[i - 1]);
            }
        }
        std::sort(steps.begin(), steps.end());
        QVERIFY2(
            steps[2] >= 400 && steps[2] <= 900,
            qPrintable(
                QStringLiteral("steps %1 %2 %3 %4").arg(steps[0]).arg(steps[1]).arg(steps[2]).arg(steps[3])));
        QCOMPARE(f_.rig_->requestsOf(START_PLAYBACK, before).size(), std::size_t{0});
        QCOMPARE(f_.rig_->requestsOf(GET_RECORD_FRAMES, before).size() >= 4, true);
        QCOMPARE(shownFrame(), 0);
    }

    // Stepping from a camera whose frame shows to one whose frame cannot be fetched: the first camera's
    // picture goes with the switch and the reason shows in its place.
    void aCameraWithoutItsFrameShowsTheReasonNotAnotherCamerasPicture() {
        RecordCameraData::Fields missing = f_.onRigServer(30, kFrames);
        pm()->setCapture(f_.captureOf({f_.take_->cameraDataAt(0)->fields(), missing}, holder_.get()));
        pm()->userTogglePlaybackMode();
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 0, 10000);
        pm()->userJumpToCamera(1);
        QCOMPARE(pm()->cameraIndex(), 1);
        QVERIFY(!painter_->isRealImage());
        QTRY_COMPARE_WITH_TIMEOUT(painter_->text(),
                                  QStringLiteral("Image not available - Failed to receive frame from server"),
                                  10000);
        QVERIFY(!painter_->isRealImage());
        pm()->userJumpToCamera(0);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 0, 10000);
    }

    void frameInterval_data() {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<int>("interval");
        QTest::newRow("1/4 of 100 fps is above 15") << 1 << 4 << 66;
        QTest::newRow("1/16 of 100 fps is 6") << 1 << 16 << 166;
        QTest::newRow("0/1 is no rate") << 0 << 1 << 1000;
        QTest::newRow("2/1 backward") << -2 << 1 << 66;
    }

    // The frame timer runs at the display rate or the recording's rate at that speed, whichever is lower.
    void frameInterval() {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(int, interval);
        f_.settings_.displaySettings.playbackDisplayRate = 15;
        pm()->setCapture(f_.captureOf({f_.onRigServer(100, 50)}, holder_.get()));
        QVERIFY(pm()->recordCameraData() != nullptr);
        pm()->setAbsSpeedFraction(num, den);
        QCOMPARE(pm()->frameTimerInterval(), interval);
        f_.settings_.displaySettings.playbackDisplayRate = 30;
    }

    void cameraIndex_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<int>("to");
        QTest::newRow("3 forward stays") << 3 << true << false << 3;
        QTest::newRow("3 forward loops to 0") << 3 << true << true << 0;
        QTest::newRow("0 backward loops to 3") << 0 << false << true << 3;
        QTest::newRow("0 backward stays") << 0 << false << false << 0;
        QTest::newRow("1 forward") << 1 << true << false << 2;
    }

    // Four cameras on servers the list does not know: the index still steps, but nothing can be played.
    void cameraIndex() {
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(bool, loop);
        QFETCH(int, to);
        std::vector<RecordCameraData::Fields> fields(4);
        for (auto& entry : fields) {
            entry.serverAddress = QStringLiteral("10.200.0.9");
            entry.totalFrames = 10;
            entry.success = true;
        }
        pm()->setCapture(f_.captureOf(fields, holder_.get()));
        pm()->userTogglePlaybackMode();
        if (loop) {
            pm()->userToggleLoopAround();
        }
        pm()->userJumpToCamera(from);
        QCOMPARE(pm()->cameraIndex(), from);
        forward ? pm()->userJumpToNext() : pm()->userJumpToPrev();
        QCOMPARE(pm()->cameraIndex(), to);
    }

    // A capture whose server left the list: no relay, no camera data, nothing sent by play or jump.
    void serverNotInListLeavesPlaybackUnavailable() {
        RecordCameraData::Fields entry = f_.onRigServer(30, 10);
        entry.serverPort = 1;
        entry.recordPath = QStringLiteral("/nonexistent/left-the-list");
        // Only requests for this capture's recording count: an earlier test's requests may still be on their
        // way to the server on a loaded machine. A stop or restart needs a started playback first.
        const auto naming = [&](std::size_t from) {
            const QByteArray path = entry.recordPath.toUtf8();
            std::size_t count = 0;
            for (const int32_t type : {START_PLAYBACK, GET_RECORD_FRAMES}) {
                for (const auto& request : f_.rig_->requestsOf(type, from)) {
                    const QByteArray body(reinterpret_cast<const char*>(request.body.data()),
                                          static_cast<int>(request.body.size()));
                    count += body.contains(path) ? 1 : 0;
                }
            }
            return count;
        };
        const std::size_t before = f_.rig_->requestCount();
        pm()->setCapture(f_.captureOf({entry}, holder_.get()));
        QCOMPARE(pm()->playbackServer(), nullptr);
        QCOMPARE(pm()->recordCameraData(), nullptr);
        pm()->userJumpToFrame(3);
        pm()->userTogglePlaying();
        // A capture without a server must send nothing.
        QTest::qWait(300);
        QCOMPARE(naming(before), std::size_t{0});
        QCOMPARE(pm()->frameId(), 0);
    }

    // A skip the stream never reaches is logged, and the frame shown stays.
    void skipTimeoutKeepsFrame() {
        selectTake();
        pm()->userJumpToFrame(5);
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 5, 10000);
        f_.log_.clearLog();
        // Session 99 is never streamed: the receiver gives up after its wait.
        pm()->playbackParametersSetRecv(true, 99, 7);
        QTRY_COMPARE_WITH_TIMEOUT(
            f_.linesWith(QStringLiteral("Invalid frame ID")),
            QStringList{QStringLiteral("warning [Playback] Image not available - Invalid frame ID")}, 10000);
        QCOMPARE(pm()->frameId(), 5);
    }

    // A paused jump whose frame comes after the wait for it (a loaded server) is reported, and its frame is
    // shown when it comes. Here the manager waits for the next session before the server is asked for it,
    // and the server's reply is kept from the manager, so that only the late frame can show it.
    void aFrameAfterTheWaitIsShownWhenItComes() {
        selectTake();
        pm()->userJumpToFrame(5);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 5, 10000);
        PlaybackServer* server = pm()->playbackServer();
        QSignalSpy replies(server, &PlaybackServer::playbackParametersSet);
        pm()->userJumpToFrame(6);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 6, 10000);
        QCOMPARE(replies.size(), 1);
        const uint next = replies.takeFirst().at(1).toUInt() + 1;

        f_.log_.clearLog();
        QVERIFY(disconnect(server, &PlaybackServer::playbackParametersSet, pm(),
                           &PlaybackManager::playbackParametersSetRecv));
        pm()->playbackParametersSetRecv(true, next, 12);
        QTRY_COMPARE_WITH_TIMEOUT(
            f_.linesWith(QStringLiteral("Invalid frame ID")),
            QStringList{QStringLiteral("warning [Playback] Image not available - Invalid frame ID")}, 10000);
        QCOMPARE(shownFrame(), 6);

        server->setPlaybackParameters(pm()->speed()->multiplier(), 12);
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
        QCOMPARE(replies.at(0).at(1).toUInt(), next);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 12, 10000);
        QCOMPARE(pm()->frameId(), 12);
        QVERIFY(!pm()->playing());
    }

    // Paused steps whose frames the network holds back past the link's wait (a loaded machine): each is
    // reported, the frame shown stays meanwhile, and the frame of the step asked for last is shown when it
    // comes; a frame of an earlier step that comes with it is not, and one lost on the way is made up for
    // by the next frame of the same step.
    void framesHeldPastTheWaitAreShownWhenTheyCome() {
        testing_support::RecordingRelay& relay = f_.rig_->relay();
        relay.setCarryFrames(true);
        // The relay serves every test of this program: later playbacks go straight again.
        const auto straight = qScopeGuard([&] {
            relay.releaseFrames();
            relay.setCarryFrames(false);
        });
        const QString report = QStringLiteral("warning [Playback] Image not available - Invalid frame ID");
        selectTake();
        pm()->userJumpToFrame(5);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 5, 10000);
        QVERIFY(relay.framePacketsCarried() > 0);

        f_.log_.clearLog();
        relay.holdFrames();
        pm()->userJumpToNext();
        QTRY_VERIFY_WITH_TIMEOUT(relay.framePacketsHeld() > 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Invalid frame ID")), QStringList{report},
                                  10000);
        QCOMPARE(shownFrame(), 5);
        QCOMPARE(pm()->frameId(), 5);
        relay.releaseFrames();
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 6, 10000);
        QCOMPARE(pm()->frameId(), 6);
        QVERIFY(!pm()->playing());

        // Two jumps held back in turn, both reported: only the second one's frame is shown.
        f_.log_.clearLog();
        frameIds_.clear();
        relay.holdFrames();
        pm()->userJumpToFrame(12);
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Invalid frame ID")), QStringList{report},
                                  10000);
        pm()->userJumpToFrame(20);
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Invalid frame ID")).size(), 2, 10000);
        QCOMPARE(shownFrame(), 6);
        relay.releaseFrames();
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), 20, 10000);
        QCOMPARE(pm()->frameId(), 20);
        QCOMPARE(frameIds_, std::vector<int>{20});
        QVERIFY(!pm()->playing());

        // The step's own frame lost on the way (a receive buffer that overflowed): the session's next frame
        // is shown when it comes, and named as what it is.
        f_.log_.clearLog();
        frameIds_.clear();
        relay.holdFrames();
        pm()->userJumpToNext();
        QTRY_VERIFY_WITH_TIMEOUT(relay.heldPacketsOf(22) > 0, 10000);
        QVERIFY(relay.heldPacketsOf(21) > 0);
        relay.dropHeldPacketsOf(21);
        QTRY_COMPARE_WITH_TIMEOUT(f_.linesWith(QStringLiteral("Invalid frame ID")), QStringList{report},
                                  10000);
        relay.releaseFrames();
        // 22 unless the burst released at once overflowed the client's receive buffer too (a busy machine):
        // then a later frame of the same session is the first to arrive whole, and it is the one shown.
        QTRY_VERIFY_WITH_TIMEOUT(shownFrame() > 21, 10000);
        QCOMPARE(frameIds_, std::vector<int>{shownFrame()});
        QVERIFY(!pm()->playing());
    }

    // Paused on the last frame, the server sends it on every pass; when its hold comes late (here: never),
    // the client's pool of frames fills with it. A step back starts a new session whose first frame is the
    // one the step waits for, and it must find room even when it comes before the step's wait begins (here
    // the server's reply is kept from the manager until it has come).
    void aStepFromAFullPoolShowsItsFrame() {
        selectTake();
        PlaybackServer* server = pm()->playbackServer();
        PlaybackReceiver* receiver = server->playbackReceiver();
        QObject* link = receiver->parent();
        QVERIFY(disconnect(receiver, &PlaybackReceiver::holdPlayback, link, nullptr));
        // The server and its link outlive this test.
        const auto rewire = qScopeGuard([&] {
            connect(receiver, SIGNAL(holdPlayback()), link, SLOT(holdPlaybackRequest()),
                    Qt::QueuedConnection);
        });
        pm()->userJumpToFrame(kFrames - 1);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), kFrames - 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(receiver->waitingCount(), PlaybackReceiver::kBufferCount - 1, 10000);

        QSignalSpy replies(server, &PlaybackServer::playbackParametersSet);
        QVERIFY(disconnect(server, &PlaybackServer::playbackParametersSet, pm(),
                           &PlaybackManager::playbackParametersSetRecv));
        pm()->userJumpToPrev();
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
        // The earlier session's frames made room for the new one's.
        QTRY_VERIFY_WITH_TIMEOUT(receiver->waitingCount() < PlaybackReceiver::kBufferCount - 1, 10000);
        pm()->playbackParametersSetRecv(true, replies.at(0).at(1).toUInt(), kFrames - 2);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(), kFrames - 2, 10000);
        QCOMPARE(pm()->frameId(), kFrames - 2);
    }

    // Speeds show without their sign.
    void speedText() {
        pm()->setAbsSpeedFraction(1, 4);
        QCOMPARE(pm()->speed()->text(), QStringLiteral("1/4x"));
        pm()->userToggleDirection();
        QCOMPARE(pm()->speed()->numerator(), -1);
        QCOMPARE(pm()->speed()->text(), QStringLiteral("1/4x"));
        pm()->setAbsSpeedFraction(2, 1);
        QCOMPARE(pm()->speed()->text(), QStringLiteral("2x"));
    }

    // New display settings restart the capture at camera 0, frame 0.
    void displaySettingsRestart() {
        selectTake();
        pm()->userJumpToFrame(6);
        QTRY_COMPARE_WITH_TIMEOUT(pm()->frameId(), 6, 10000);
        pm()->userJumpToCamera(1);
        QCOMPARE(pm()->recordCameraData(), f_.take_->cameraDataAt(1));
        QSignalSpy captureChanged(pm(), &PlaybackManager::captureChanged);
        pm()->displaySettingsChanged();
        QCOMPARE(captureChanged.count(), 2);
        QCOMPARE(pm()->capture(), f_.take_);
        QCOMPARE(pm()->cameraIndex(), 0);
        QCOMPARE(pm()->frameId(), 0);
        QCOMPARE(pm()->recordCameraData(), f_.take_->cameraDataAt(0));
    }

    // Last: unloading the project deletes the capture being played. Playback stops, the session on the server
    // ends and the painter is cleared; nothing touches the deleted capture afterwards.
    void unloadingTheProjectStopsPlayback() {
        selectTake();
        pm()->userToggleLoopAround();
        pm()->userTogglePlaying();
        QTRY_VERIFY_WITH_TIMEOUT(pm()->frameId() > 2, 10000);
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy captureChanged(pm(), &PlaybackManager::captureChanged);

        const QPointer<vela::RecordProject> project = f_.project_;
        f_.records_->userUnloadProject(f_.project_);
        f_.project_ = nullptr;
        f_.take_ = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(project.isNull(), 5000);
        // What the view may still ask once the capture is gone.
        pm()->userJumpToCamera(1);
        pm()->userJumpToNext();

        QCOMPARE(captureChanged.count(), 1);
        QCOMPARE(pm()->capture(), nullptr);
        QVERIFY(!pm()->playing());
        QCOMPARE(pm()->recordCameraData(), nullptr);
        QCOMPARE(pm()->playbackServer(), nullptr);
        QCOMPARE(pm()->frameId(), 0);
        QVERIFY(!painter_->isRealImage());
        QTRY_COMPARE_WITH_TIMEOUT(f_.rig_->requestsOf(STOP_PLAYBACK, before).size(), std::size_t{1}, 5000);

        pm()->userTogglePlaying();
        pm()->displaySettingsChanged();
        pm()->reset();
        // A reset after the toggles must not bring the capture back.
        QTest::qWait(300);
        QCOMPARE(pm()->capture(), nullptr);
    }
};

LUMORA_QTEST_MAIN(PlaybackManagerTest)
#include "PlaybackManagerTest.moc"
