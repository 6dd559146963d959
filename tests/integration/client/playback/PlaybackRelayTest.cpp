// A server's playback relay against a real capture server with simulated cameras: a take recorded on it is
// started, stopped and fetched frame by frame, and the relay's own refusals (no session, an unusable
// recording, a frame out of range, a server gone) answer at once without a request.

#include "PlaybackFixture.h"

#include "ThumbnailBuffer.h"
#include "takes/PlaybackManager.h"

#include "TestEnvironment.h"
#include "tessel/Protocol.h"

#include <QtTest>

#include <cstring>

using vela::PlaybackServer;
using vela::RecordCameraData;

Q_DECLARE_METATYPE(std::shared_ptr<vela::CThumbnailBuffer>)

class PlaybackRelayTest : public QObject {
    Q_OBJECT

    vela::test::PlaybackFixture f_;
    QObject holder_; // parent of the captures made by hand

    static constexpr int kFrames = 12;

    RecordCameraData* recorded() const { return f_.take_->cameraDataAt(0); }

private slots:
    void initTestCase() {
        QVERIFY(vela::registerQmlTypes());
        QVERIFY(vela::registerMetaTypes());
        QVERIFY(f_.recordTake(1, kFrames, 125));
    }

    void init() { f_.relay()->setRecordCameraData(nullptr); }

    // The client's request threads go while the test's logging still stands: after the last test they retry
    // the killed server and write each failure to the debug output, and a message that meets the test
    // logger's teardown crashes the program.
    void cleanupTestCase() { f_.reset(); }

    // Stop, parameters and loop leave nothing without a session; a skip answers (0, -1) at once.
    void withoutSessionNothingIsSent() {
        PlaybackServer* relay = f_.relay();
        relay->setRecordCameraData(recorded());
        QVERIFY(!relay->isPlaybackActive());
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy skipped(relay, &PlaybackServer::skipToSessionAndFrameReady);

        relay->stopPlayback();
        relay->setPlaybackParameters({2, 1}, 3);
        relay->playbackLoop(true);
        relay->skipToSessionAndFrame(0, 3, 1500);

        QCOMPARE(skipped.count(), 1);
        QCOMPARE(skipped.at(0).at(0).toUInt(), 0u);
        QCOMPARE(skipped.at(0).at(1).toInt(), -1);
        // A skip without a session must send nothing.
        QTest::qWait(300);
        QCOMPARE(f_.rig_->requestsOf(STOP_PLAYBACK, before).size(), std::size_t{0});
        QCOMPARE(f_.playbackRequests(before), std::size_t{0});
    }

    // A start names the recording's folder and the given properties; the answer opens the session, which
    // then carries stop and parameter changes; the stop answer closes it.
    void sessionOpensAndCloses() {
        PlaybackServer* relay = f_.relay();
        relay->setRecordCameraData(recorded());
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy ready(relay, &PlaybackServer::playbackReadyToStart);
        tessel::PlaybackPropertyInfo properties;
        properties.restartFrame = 4;
        properties.speed = {1, 2};
        tessel::PlaybackRequestInvariants invariants;
        std::strcpy(invariants.recordingPath, "overwritten");
        invariants.displayFrameRate = 15;

        relay->startPlayback(properties, invariants);
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.at(0).at(0).toBool(), true);
        QCOMPARE(ready.at(0).at(1).toUInt(), 4u);
        QVERIFY(relay->isPlaybackActive());
        const auto starts = f_.sent<StartPlaybackRequestInfo>(START_PLAYBACK, before);
        QCOMPARE(starts.size(), std::size_t{1});
        QCOMPARE(QString::fromUtf8(starts[0].invariants.recordingPath), recorded()->recordPath());
        QCOMPARE(starts[0].invariants.displayFrameRate, 15);
        QCOMPARE(starts[0].properties.restartFrame, 4);
        QCOMPARE(starts[0].properties.speed.denominator, 2);

        QSignalSpy set(relay, &PlaybackServer::playbackParametersSet);
        relay->setPlaybackParameters({-2, 1}, 7);
        QVERIFY(set.wait(10000));
        QCOMPARE(set.at(0).at(0).toBool(), true);
        QCOMPARE(set.at(0).at(2).toInt(), 7);
        const auto changes = f_.restarts(before);
        QCOMPARE(changes.size(), std::size_t{1});
        QCOMPARE(changes[0].properties.speed.numerator, -2);
        QCOMPARE(changes[0].properties.restartFrame, 7);

        relay->stopPlayback();
        QTRY_VERIFY_WITH_TIMEOUT(!relay->isPlaybackActive(), 10000);
        QCOMPARE(f_.rig_->requestsOf(STOP_PLAYBACK, before).size(), std::size_t{1});
    }

    // A recording that did not succeed is not played and not fetched; nothing is sent.
    void unsuccessfulRecordingIsRefused() {
        RecordCameraData failed(f_.context_, f_.onRigServer(30, kFrames, false), &holder_);
        PlaybackServer* relay = f_.relay();
        relay->setRecordCameraData(&failed);
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy ready(relay, &PlaybackServer::playbackReadyToStart);
        QSignalSpy frame(relay, &PlaybackServer::recordedFrameReady);

        relay->startPlayback({}, {});
        relay->getRecordedFrame(0, 1);

        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(0).toBool(), false);
        QCOMPARE(ready.at(0).at(1).toUInt(), 0u);
        QCOMPARE(frame.count(), 1);
        QCOMPARE(frame.at(0).at(0).toBool(), false);
        // A failed start must send nothing more.
        QTest::qWait(300);
        QCOMPARE(f_.playbackRequests(before), std::size_t{0});
        relay->setRecordCameraData(nullptr);
    }

    // Frame ids run from 0 to the count less one: the count is answered at once, the last is fetched.
    void stillFrameRange() {
        PlaybackServer* relay = f_.relay();
        relay->setRecordCameraData(recorded());
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy frame(relay, &PlaybackServer::recordedFrameReady);

        relay->getRecordedFrame(kFrames, 1);
        QCOMPARE(frame.count(), 1);
        QCOMPARE(frame.at(0).at(0).toBool(), false);
        QVERIFY(!frame.at(0).at(1).value<std::shared_ptr<vela::CThumbnailBuffer>>());
        QCOMPARE(f_.playbackRequests(before), std::size_t{0});

        relay->getRecordedFrame(kFrames - 1, 1);
        QVERIFY(frame.wait(10000));
        QCOMPARE(frame.at(1).at(0).toBool(), true);
        const auto buffer = frame.at(1).at(1).value<std::shared_ptr<vela::CThumbnailBuffer>>();
        QVERIFY(buffer);
        QCOMPARE(buffer->header().frameId, kFrames - 1);
    }

    // The server refuses a recording it does not hold: no session, so a later stop sends nothing.
    void failedStartLeavesNoSession() {
        RecordCameraData missing(f_.context_, f_.onRigServer(30, kFrames), &holder_);
        PlaybackServer* relay = f_.relay();
        relay->setRecordCameraData(&missing);
        const std::size_t before = f_.rig_->requestCount();
        QSignalSpy ready(relay, &PlaybackServer::playbackReadyToStart);

        relay->startPlayback({}, {});
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.at(0).at(0).toBool(), false);
        QVERIFY(!relay->isPlaybackActive());
        relay->stopPlayback();
        // A stop of a playback never started must send nothing.
        QTest::qWait(300);
        QCOMPARE(f_.rig_->requestsOf(STOP_PLAYBACK, before).size(), std::size_t{0});
        relay->setRecordCameraData(nullptr);
    }

    // Camera data deleted with its capture are forgotten, which closes the session's books.
    void deletedRecordingIsForgotten() {
        PlaybackServer* relay = f_.relay();
        auto* data = new RecordCameraData(f_.context_, recorded()->fields(), &holder_);
        relay->setRecordCameraData(data);
        QSignalSpy changed(relay, &PlaybackServer::recordCameraDataChanged);
        delete data;
        QCOMPARE(changed.count(), 1);
        QCOMPARE(relay->recordCameraData(), nullptr);
        QSignalSpy frame(relay, &PlaybackServer::recordedFrameReady);
        relay->getRecordedFrame(0, 1);
        QCOMPARE(frame.count(), 1);
        QCOMPARE(frame.at(0).at(0).toBool(), false);
    }

    // Last: the server goes down while a manager shows its take. The recording is forgotten before the relay
    // says so, a frame fetch afterwards fails at once, and the manager lets the capture go.
    void serverGoneForgetsRecording() {
        vela::PlaybackManager manager(f_.context_, f_.list_.get());
        manager.setCapture(f_.take_);
        PlaybackServer* relay = f_.relay();
        QCOMPARE(manager.playbackServer(), relay);
        QCOMPARE(relay->recordCameraData(), recorded());
        manager.userTogglePlaying();
        QStringList order;
        QObject scope; // ends the connections with the list
        connect(relay, &PlaybackServer::recordCameraDataChanged, &scope, [&] { order << "data"; });
        connect(relay, &PlaybackServer::serverDisconnected, &scope, [&] { order << "disconnected"; });

        f_.rig_->capture().process().kill();
        QTRY_VERIFY_WITH_TIMEOUT(order.contains("disconnected"), 30000);
        QCOMPARE(order, (QStringList{"data", "disconnected"}));
        QCOMPARE(relay->recordCameraData(), nullptr);
        QSignalSpy frame(relay, &PlaybackServer::recordedFrameReady);
        relay->getRecordedFrame(0, 1);
        QCOMPARE(frame.count(), 1);
        QCOMPARE(frame.at(0).at(0).toBool(), false);
        QCOMPARE(manager.capture(), nullptr);
        QVERIFY(!manager.playing());
        QCOMPARE(manager.playbackServer(), nullptr);
    }
};

LUMORA_QTEST_MAIN(PlaybackRelayTest)
#include "PlaybackRelayTest.moc"
