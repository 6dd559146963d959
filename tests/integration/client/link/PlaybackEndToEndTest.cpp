// A recording played back by the real server to the playback receiver of a server's request object: the
// frames come out in order, and a slow taker holds and resumes the server's stream through the receiver's
// queued hold and resume requests.

#include "ClientOnThread.h"
#include "PlaybackReceiver.h"

#include "PollUntil.h"
#include "SampleRecording.h"

#include "ClientTestServer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include <opencv2/core.hpp>

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using vela::test::ClientOnThread;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFrames = vela::test::SampleRecording::kFrames;

// Occurrences of a text in the server's output, by position.
std::vector<std::size_t> positionsOf(const std::string& output, const std::string& text) {
    std::vector<std::size_t> at;
    for (auto p = output.find(text); p != std::string::npos; p = output.find(text, p + 1)) {
        at.push_back(p);
    }
    return at;
}

} // namespace

class PlaybackEndToEndTest : public QObject {
    Q_OBJECT

    // Each test has a server of its own, so its output holds only that test's hold lines.
    std::unique_ptr<testing_support::ClientTestServer> server_;
    testing_support::TempDir recordingDir_;
    std::unique_ptr<ClientOnThread> c_;
    vela::RemoteServerClient* client_ = nullptr; // owned by c_
    vela::PlaybackReceiver* receiver_ = nullptr; // owned by client_

    // A client connected to the server, playing the sample recording to its receiver at 100 frames a second.
    void startPlayback() {
        server_ = std::make_unique<testing_support::ClientTestServer>();
        QVERIFY(server_->ready());
        QVERIFY(vela::test::SampleRecording::write(recordingDir_.path()));
        c_ = std::make_unique<ClientOnThread>();
        emit c_->connectionRequestSend(QStringLiteral("127.0.0.1"), server_->port(),
                                       QStringLiteral("0.1.32"));
        QTRY_COMPARE_WITH_TIMEOUT(c_->events, QStringList{"connectionReply 1"}, 10000);

        client_ = c_->client();
        receiver_ = client_->playbackReceiver();
        tessel::Error started = tessel::GENERAL;
        // The request thread starts the receiver and sends its port, as the playback request does.
        onRequestThread([&] {
            // A socket buffer of a few frames, so none is lost while the taker converts one.
            const auto receiving = receiver_->start({"127.0.0.1", 480, 640});
            if (receiving.error != 0) {
                return;
            }
            tessel::PlaybackRequestInvariants invariants;
            invariants.fileReaderCount = 1;
            invariants.displayFrameRate = 100;
            tessel::PlaybackPropertyInfo properties;
            properties.speed = {1, 1};
            started =
                client_->requestReplyClient()
                    ->startPlayback(receiving.port, recordingDir_.path().string(), invariants, properties)
                    ->status.error;
        });
        QCOMPARE(started, tessel::SUCCESS);
    }

    bool takeOne() {
        cv::Mat image;
        int32_t frameId = -1, exponent = 0;
        THUMBNAIL_OVERLAY overlay;
        return receiver_->takeImage(image, frameId, exponent, overlay);
    }

    template <class Work> void onRequestThread(Work work) {
        QMetaObject::invokeMethod(client_, work, Qt::BlockingQueuedConnection);
    }

    std::vector<std::size_t> serverLines(const std::string& text) {
        return positionsOf(server_->process().output(), text);
    }

private slots:
    void cleanup() {
        if (client_ != nullptr) {
            onRequestThread([&] {
                client_->requestReplyClient()->stopPlayback();
                receiver_->stop();
            });
        }
        client_ = nullptr;
        receiver_ = nullptr;
        c_.reset();
        server_.reset();
    }

    void aSlowTakerHoldsAndResumesTheServersStream() {
        startPlayback();
        if (QTest::currentTestFailed()) {
            return;
        }

        // The taker: about 30 frames a second against the server's 100.
        std::vector<int32_t> ids;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while ((ids.empty() || ids.back() < static_cast<int32_t>(kFrames) - 1) &&
               std::chrono::steady_clock::now() < end) {
            cv::Mat image;
            int32_t frameId = -1, exponent = 0;
            THUMBNAIL_OVERLAY overlay;
            if (receiver_->takeImage(image, frameId, exponent, overlay)) {
                QCOMPARE(static_cast<int32_t>(image.at<cv::Vec4b>(0, 0)[0]), frameId);
                ids.push_back(frameId);
            }
            // The taker's pace is the subject: slower than the server sends.
            std::this_thread::sleep_for(30ms);
        }
        // In order, each frame once, up to the last. The hold reaches the server a round trip after the
        // receiver asks for it at 31 waiting frames, nine frames (90 ms here) before its 40 buffers are
        // full; a loaded machine can take longer, and the frames that find no buffer meanwhile are lost.
        // Without the hold about half are lost.
        QVERIFY(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end());
        QVERIFY(!ids.empty());
        QCOMPARE(ids.back(), static_cast<int32_t>(kFrames) - 1);
        const std::size_t lost = kFrames - ids.size();
        QVERIFY2(lost <= kFrames / 10,
                 qPrintable(QStringLiteral("%1 of %2 frames lost").arg(lost).arg(kFrames)));

        const auto holds = serverLines("Playback set on hold to: true");
        const auto resumes = serverLines("Playback set on hold to: false");
        QVERIFY(!holds.empty());
        QVERIFY2(!resumes.empty() && resumes.back() > holds.front(), "no resume after the first hold");
    }

    // A skip that frees the frames a hold was asked for, as a jump of a paused playback does: the server goes
    // on at once, so the frame looked for comes while the skip still looks for it. Without that, a playback
    // restarted while its hold was on the way froze.
    void aSkipPastTheHeldFramesLetsTheServerGoOn() {
        startPlayback();
        if (QTest::currentTestFailed()) {
            return;
        }
        // Frames taken until the receiver lets the server go on, as the first still frame is; then none, so
        // the queue fills and the receiver asks for a hold.
        pollUntil(
            [&] {
                // Whatever has come is taken at once; the pace only while nothing waits.
                while (receiver_->holdRequested() && takeOne()) {
                }
                return !receiver_->holdRequested();
            },
            10s, 5ms);
        QVERIFY(!receiver_->holdRequested());
        QTRY_VERIFY_WITH_TIMEOUT(receiver_->holdRequested(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!serverLines("Playback set on hold to: true").empty(), 10000);

        // A skip past every waiting frame, to one the server has not sent yet (it holds at about 60).
        std::optional<int> found;
        QObject context;
        connect(client_, &vela::RemoteServerClient::skipToSessionAndFrameReply, &context,
                [&](uint, int frame) { found = frame; });
        QMetaObject::invokeMethod(client_, [&] { client_->skipToSessionAndFrameRequest(0, 90, 3000); });
        QTRY_VERIFY_WITH_TIMEOUT(found.has_value(), 10000);
        QCOMPARE(*found, 90);
    }

    // A skip waits for its frame beside the request thread: a request sent while it waits is answered before
    // the wait ends. Waiting on that thread, the skip kept the resume a jump needs queued behind it.
    void aSkipWaitingForItsFrameLeavesTheRequestThreadFree() {
        startPlayback();
        if (QTest::currentTestFailed()) {
            return;
        }
        QStringList replies;
        QObject context;
        connect(client_, &vela::RemoteServerClient::skipToSessionAndFrameReply, &context,
                [&](uint, int frame) { replies << QStringLiteral("skip %1").arg(frame); });
        connect(client_, &vela::RemoteServerClient::playbackLoopReply, &context,
                [&](bool success) { replies << QStringLiteral("loop %1").arg(success); });
        // A session the server never plays: the skip waits out its time-out.
        QMetaObject::invokeMethod(client_, [&] { client_->skipToSessionAndFrameRequest(7, 0, 8000); });
        QMetaObject::invokeMethod(client_, [&] { client_->playbackLoopRequest(true); });
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 2, 20000);
        QCOMPARE(replies, (QStringList{"loop 1", "skip -1"}));
    }
};

LUMORA_QTEST_MAIN(PlaybackEndToEndTest)
#include "PlaybackEndToEndTest.moc"
