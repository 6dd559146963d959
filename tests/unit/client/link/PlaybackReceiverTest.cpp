// The playback receiver through its real UDP port: frames sent as the server sends them, one datagram a
// packet, each frame awaited before the next so the small socket buffer never overflows.

#include "PlaybackReceiver.h"

#include "TestEnvironment.h"

#include "tessel/UdpSocket.h"

#include <opencv2/core.hpp>

#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using vela::PlaybackReceiver;

namespace {

constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kWidth = 4, kHeight = 2;

struct Frame {
    int32_t session;
    int32_t sequence;
    int32_t frameId;
    bool headerOnly = false;
};

// A time per frame that no other frame has, past 32 bits so a narrowing would show.
uint64_t elapsedOf(int32_t frameId) {
    return (uint64_t{1} << 33) + static_cast<uint64_t>(frameId) * 33;
}

class Sender {
public:
    explicit Sender(uint16_t port) { socket_.open("127.0.0.1", port, 0); }

    // Every pixel of the image carries the frame id, so a taken image shows which frame it was; so does its
    // time (elapsedOf).
    void send(const Frame& frame) {
        THUMBNAIL_HEADER header;
        header.sessionId = frame.session;
        header.sequenceId = frame.sequence;
        header.frameId = frame.frameId;
        header.elapsedMs = elapsedOf(frame.frameId);
        header.width = kWidth;
        header.height = kHeight;
        header.pixelFormat = kMono8;
        header.imageBytes = frame.headerOnly ? 0 : kWidth * kHeight;
        header.packetCount = frame.headerOnly ? 0 : 1;
        socket_.send(&header, sizeof(header));
        if (frame.headerOnly) {
            return;
        }
        THUMBNAIL_DATA_PACKET packet;
        packet.frameId = frame.frameId;
        packet.packetIndex = 0;
        packet.length = kWidth * kHeight;
        std::memset(packet.payload, frame.frameId & 0xFF, packet.length);
        socket_.send(&packet, sizeof(packet));
    }

private:
    tessel::CUdpComm socket_;
};

struct Taken {
    bool ok;
    int32_t frameId;
    int pixel;
};

} // namespace

Q_DECLARE_METATYPE(Frame)

class PlaybackReceiverTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PlaybackReceiver> receiver_;
    std::unique_ptr<Sender> sender_;
    std::atomic<int> holds_{0};
    std::atomic<int> resumes_{0};

    // A fresh receiver on a new port; every start begins with an empty queue.
    void startReceiver() {
        if (!receiver_) {
            receiver_ = std::make_unique<PlaybackReceiver>();
            // Direct: counted on the emitting thread, read here after the fact.
            connect(receiver_.get(), &PlaybackReceiver::holdPlayback, [this] { ++holds_; });
            connect(receiver_.get(), &PlaybackReceiver::resumePlayback, [this] { ++resumes_; });
        }
        const auto started = receiver_->start({"127.0.0.1", 64, 64});
        QCOMPARE(started.error, 0);
        QVERIFY(started.port != 0);
        QCOMPARE(receiver_->waitingCount(), std::size_t{0});
        sender_ = std::make_unique<Sender>(started.port);
    }

    // Sends each frame and waits until the receiver has queued it.
    void deliver(const std::vector<Frame>& frames) {
        for (const Frame& frame : frames) {
            const std::size_t before = receiver_->waitingCount();
            sender_->send(frame);
            QTRY_COMPARE_WITH_TIMEOUT(receiver_->waitingCount(), before + 1, 2000);
        }
    }

    Taken take() {
        cv::Mat image;
        int32_t frameId = -1;
        int32_t exponent = 7;
        THUMBNAIL_OVERLAY overlay;
        overlay.count = 3;
        const bool ok = receiver_->takeImage(image, frameId, exponent, overlay);
        // The receiver has neither exponent nor boxes of its own to give.
        if (exponent != 7 || overlay.count != 3) {
            return {ok, -2, -1};
        }
        return {ok, frameId, ok ? image.at<cv::Vec4b>(0, 0)[0] : -1};
    }

    std::vector<int32_t> takeAll() {
        std::vector<int32_t> ids;
        while (receiver_->waitingCount() > 0) {
            ids.push_back(take().frameId);
        }
        return ids;
    }

private slots:
    void init() {
        receiver_.reset();
        holds_ = 0;
        resumes_ = 0;
    }

    void framesComeOutBySessionThenSequence() {
        startReceiver();
        QVERIFY(!take().ok);
        deliver({{2, 0, 200}, {1, 2, 12}, {1, 0, 10}, {1, 1, 11}, {1, 5, 15}});
        std::vector<int32_t> ids;
        for (int i = 0; i < 5; ++i) {
            const Taken t = take();
            QVERIFY(t.ok);
            QCOMPARE(t.pixel, t.frameId & 0xFF);
            QCOMPARE(receiver_->takenElapsedMs(), elapsedOf(t.frameId));
            ids.push_back(t.frameId);
        }
        QCOMPARE(ids, (std::vector<int32_t>{10, 11, 12, 15, 200}));
        // A frame is taken once only.
        QVERIFY(!take().ok);
    }

    void holdAtThirtyOneAndResumeBelowEighteenEachOnce() {
        startReceiver();
        QVERIFY(receiver_->holdRequested());
        // A fresh receiver counts as held: its first take that leaves fewer than 18 lets the server go on.
        deliver({{1, 0, 0}, {1, 1, 1}});
        QVERIFY(take().ok);
        QCOMPARE(resumes_.load(), 1);
        QVERIFY(!receiver_->holdRequested());
        QVERIFY(take().ok);
        QCOMPARE(resumes_.load(), 1);

        std::vector<Frame> frames;
        for (int32_t i = 0; i < 30; ++i) {
            frames.push_back({1, 10 + i, 10 + i});
        }
        deliver(frames);
        QCOMPARE(holds_.load(), 0);
        deliver({{1, 40, 40}});
        QCOMPARE(receiver_->waitingCount(), std::size_t{31});
        QCOMPARE(holds_.load(), 1);
        deliver({{1, 41, 41}, {1, 42, 42}, {1, 43, 43}});
        QCOMPARE(holds_.load(), 1);

        while (receiver_->waitingCount() > 18) {
            QVERIFY(take().ok);
        }
        QCOMPARE(resumes_.load(), 1);
        QVERIFY(take().ok);
        QCOMPARE(receiver_->waitingCount(), std::size_t{17});
        QCOMPARE(resumes_.load(), 2);
        takeAll();
        QCOMPARE(resumes_.load(), 2);
        QCOMPARE(holds_.load(), 1);
    }

    // A skip frees frames without taking them and sends nothing: the skip's caller lifts the hold, once the
    // skip leaves fewer than eighteen waiting, and tells the server itself.
    void aSkipBelowEighteenLetsItsCallerLiftTheHold() {
        startReceiver();
        deliver({{1, 0, 0}});
        QVERIFY(take().ok);
        std::vector<Frame> frames;
        for (int32_t i = 0; i < 31; ++i) {
            frames.push_back({1, 1 + i, 10 + i});
        }
        deliver(frames);
        QCOMPARE(holds_.load(), 1);
        const int resumesBefore = resumes_.load();

        QVERIFY(receiver_->skipToSessionAndFrame(1, 22)); // leaves 22 .. 40
        QVERIFY(!receiver_->liftHoldIfDrained());
        QVERIFY(receiver_->holdRequested());
        QVERIFY(receiver_->skipToSessionAndFrame(1, 24)); // leaves 24 .. 40
        QVERIFY(receiver_->liftHoldIfDrained());
        QVERIFY(!receiver_->holdRequested());
        QVERIFY(!receiver_->liftHoldIfDrained());
        QCOMPARE(resumes_.load(), resumesBefore);
        QCOMPARE(takeAll().front(), 24);
    }

    void fortyWaitingAndNoneTakenDropFurtherFrames() {
        startReceiver();
        std::vector<Frame> frames;
        for (int32_t i = 0; i < 40; ++i) {
            frames.push_back({1, i, i});
        }
        deliver(frames);
        sender_->send({1, 100, 100});
        // Time for the extra frame to arrive: it must be dropped, not kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QCOMPARE(receiver_->waitingCount(), std::size_t{40});
        // One taken frees one buffer: the next frame is kept again.
        QCOMPARE(take().frameId, 0);
        deliver({{1, 101, 101}});
        std::vector<int32_t> expected;
        for (int32_t i = 1; i < 40; ++i) {
            expected.push_back(i);
        }
        expected.push_back(101);
        QCOMPARE(takeAll(), expected);
    }

    // Paused at the end of a recording, the pool fills with the end frame sent again and again; a jump then
    // starts a new session, whose first frame is the one it waits for.
    void aNewSessionTakesThePlaceOfAnEarlierOneInAFullPool() {
        startReceiver();
        std::vector<Frame> frames;
        for (int32_t i = 0; i < 40; ++i) {
            frames.push_back({0, i, 39});
        }
        deliver(frames);
        sender_->send({1, 40, 38});
        QTRY_COMPARE_WITH_TIMEOUT(receiver_->waitingCount(), std::size_t{1}, 2000);
        deliver({{1, 41, 39}});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        QVERIFY(receiver_->waitForSessionAndFrame(1, 38, deadline, {}));
        QCOMPARE(takeAll(), (std::vector<int32_t>{38, 39}));
    }

    void skips_data() {
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::addColumn<bool>("withFrame");
        QTest::addColumn<uint>("session");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("answer"); // skipToSession's frame id, or skipToSessionAndFrame's bool
        QTest::addColumn<std::vector<int32_t>>("left");

        const std::vector<Frame> sessions = {{1, 0, 100}, {1, 1, 101}, {3, 0, 300}, {4, 0, 400}};
        QTest::newRow("session 3 frees session 1")
            << sessions << false << 3u << 0 << 300 << std::vector<int32_t>{300, 400};
        QTest::newRow("session 2 not waiting")
            << sessions << false << 2u << 0 << -1 << std::vector<int32_t>{300, 400};
        QTest::newRow("session 5 after all") << sessions << false << 5u << 0 << -1 << std::vector<int32_t>{};
        QTest::newRow("nothing waiting")
            << std::vector<Frame>{} << false << 1u << 0 << -1 << std::vector<int32_t>{};
        QTest::newRow("frame 10 not there") << std::vector<Frame>{{3, 0, 8}, {3, 1, 9}, {3, 2, 11}} << true
                                            << 3u << 10 << 0 << std::vector<int32_t>{11};
        QTest::newRow("frame 10 there") << std::vector<Frame>{{3, 0, 8}, {3, 1, 9}, {3, 2, 10}, {3, 3, 11}}
                                        << true << 3u << 10 << 1 << std::vector<int32_t>{10, 11};
        QTest::newRow("frame of a later session")
            << std::vector<Frame>{{2, 0, 5}, {4, 0, 10}} << true << 3u << 10 << 0 << std::vector<int32_t>{10};
    }

    void skips() {
        QFETCH(std::vector<Frame>, frames);
        QFETCH(bool, withFrame);
        QFETCH(uint, session);
        QFETCH(int, frame);
        QFETCH(int, answer);
        QFETCH(std::vector<int32_t>, left);
        startReceiver();
        deliver(frames);
        if (withFrame) {
            QCOMPARE(receiver_->skipToSessionAndFrame(session, frame) ? 1 : 0, answer);
        } else {
            QCOMPARE(receiver_->skipToSession(session), answer);
        }
        QCOMPARE(takeAll(), left);
    }

    void aHeaderOnlyFrameIsTakenAsFalse() {
        startReceiver();
        deliver({{1, 0, 0, true}, {1, 1, 1}});
        const Taken empty = take();
        QVERIFY(!empty.ok);
        QCOMPARE(receiver_->waitingCount(), std::size_t{1});
        QCOMPARE(take().frameId, 1);
    }

    void stopEmptiesTheQueueAndKeepsTheHold() {
        startReceiver();
        deliver({{1, 0, 0}});
        receiver_->stop();
        QCOMPARE(receiver_->waitingCount(), std::size_t{0});
        QVERIFY(!take().ok);
        QVERIFY(receiver_->holdRequested());
        receiver_->stop();
    }
};

LUMORA_QTEST_MAIN(PlaybackReceiverTest)
#include "PlaybackReceiverTest.moc"
