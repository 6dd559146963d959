// A recording played back by the real server to the playback receiver of a server's request object: the
// frames come out in order, and a slow taker holds and resumes the server's stream through the receiver's
// queued hold and resume requests.

#include "ClientOnThread.h"
#include "PlaybackReceiver.h"

#include "SampleRecording.h"

#include "ClientTestServer.h"
#include "TempDir.h"
#include "TestEnvironment.h"

#include <opencv2/core.hpp>

#include <QtTest>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <thread>

using namespace std::chrono_literals;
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

private slots:
    void aSlowTakerHoldsAndResumesTheServersStream() {
        testing_support::ClientTestServer server;
        QVERIFY(server.ready());
        testing_support::TempDir recordingDir;
        QVERIFY(vela::test::SampleRecording::write(recordingDir.path()));
        ClientOnThread c;
        emit c.connectionRequestSend(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("0.1.32"));
        QTRY_COMPARE_WITH_TIMEOUT(c.events, QStringList{"connectionReply 1"}, 10000);

        vela::RemoteServerClient* client = c.client();
        vela::PlaybackReceiver* receiver = client->playbackReceiver();
        tessel::Error started = tessel::GENERAL;
        // The request thread starts the receiver and sends its port, as the playback request does.
        QMetaObject::invokeMethod(
            client,
            [&] {
                // A socket buffer of a few frames, so none is lost while the taker converts one.
                const auto receiving = receiver->start({"127.0.0.1", 480, 640});
                if (receiving.error != 0) {
                    return;
                }
                tessel::PlaybackRequestInvariants invariants;
                invariants.fileReaderCount = 1;
                invariants.displayFrameRate = 100;
                tessel::PlaybackPropertyInfo properties;
                properties.speed = {1, 1};
                started =
                    client->requestReplyClient()
                        ->startPlayback(receiving.port, recordingDir.path().string(), invariants, properties)
                        ->status.error;
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(started, tessel::SUCCESS);

        // The taker: about 30 frames a second against the server's 100.
        std::vector<int32_t> ids;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while ((ids.empty() || ids.back() < static_cast<int32_t>(kFrames) - 1) &&
               std::chrono::steady_clock::now() < end) {
            cv::Mat image;
            int32_t frameId = -1, exponent = 0;
            THUMBNAIL_OVERLAY overlay;
            if (receiver->takeImage(image, frameId, exponent, overlay)) {
                QCOMPARE(static_cast<int32_t>(image.at<cv::Vec4b>(0, 0)[0]), frameId);
                ids.push_back(frameId);
            }
            std::this_thread::sleep_for(30ms);
        }
        std::vector<int32_t> all(kFrames);
        std::iota(all.begin(), all.end(), 0);
        // Every frame, none dropped: without the hold the receiver would have run out of buffers.
        QCOMPARE(ids, all);

        const std::string output = server.process().output();
        const auto holds = positionsOf(output, "Playback set on hold to: true");
        const auto resumes = positionsOf(output, "Playback set on hold to: false");
        QVERIFY(!holds.empty());
        QVERIFY2(!resumes.empty() && resumes.back() > holds.front(), "no resume after the first hold");

        QMetaObject::invokeMethod(
            client,
            [&] {
                client->requestReplyClient()->stopPlayback();
                receiver->stop();
            },
            Qt::BlockingQueuedConnection);
    }
};

LUMORA_QTEST_MAIN(PlaybackEndToEndTest)
#include "PlaybackEndToEndTest.moc"
