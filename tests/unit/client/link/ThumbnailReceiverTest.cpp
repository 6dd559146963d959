// The thumbnail receiver on a real UDP socket, fed by a sender on 127.0.0.1 as the server's preview sends.

#include "ThumbnailReceiver.h"

#include "NewImageNotice.h"

#include "LogCapture.h"
#include "PollUntil.h"
#include "tessel/UdpSocket.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vela::ThumbnailReceiver;

namespace {

constexpr uint32_t kMono8 = 0x01080001;

// Sends one Mono8 image of the given size and grey value, split into 8000-byte packets.
void sendImage(tessel::CUdpComm& socket, int32_t frameId, uint32_t width, uint32_t height, uint8_t grey,
               int32_t decimation = 2) {
    const uint64_t bytes = uint64_t{width} * height;
    THUMBNAIL_HEADER header;
    header.sessionId = 1;
    header.frameId = frameId;
    header.width = width;
    header.height = height;
    header.decimation = decimation;
    header.pixelFormat = kMono8;
    header.imageBytes = bytes;
    header.packetCount = static_cast<uint32_t>((bytes + 7999) / 8000);
    header.overlay.count = 1;
    ASSERT_EQ(socket.send(&header, sizeof(header)), 0);
    auto packet = std::make_unique<THUMBNAIL_DATA_PACKET>();
    for (uint32_t i = 0; i < header.packetCount; ++i) {
        packet->frameId = frameId;
        packet->packetIndex = static_cast<int32_t>(i);
        packet->length = std::min<uint64_t>(8000, bytes - uint64_t{i} * 8000);
        std::memset(packet->payload, grey, sizeof(packet->payload));
        ASSERT_EQ(socket.send(packet.get(), sizeof(*packet)), 0);
        std::this_thread::sleep_for(100us); // loopback drops a burst beyond the receive buffer
    }
}

struct Taken {
    bool ok = false;
    cv::Mat image;
    int32_t frameId = -2;
    int32_t decimation = -2;
    THUMBNAIL_OVERLAY overlay;
};

Taken take(ThumbnailReceiver& receiver) {
    Taken t;
    t.ok = receiver.takeImage(t.image, t.frameId, t.decimation, t.overlay);
    return t;
}

// Sends the image until the receiver shows it: loopback drops datagrams beyond the receive buffer when the
// receive thread is slow to run (a loaded machine, a sanitizer build).
Taken sendUntilShown(tessel::CUdpComm& socket, ThumbnailReceiver& receiver, int32_t frameId, uint32_t width,
                     uint32_t height, uint8_t grey) {
    Taken t;
    const auto shown = [&] {
        t = take(receiver);
        return t.frameId == frameId;
    };
    // Each send is watched for a while before the next; the watching paces the sends.
    testing_support::pollUntil(
        [&] {
            sendImage(socket, frameId, width, height, grey);
            return testing_support::pollUntil(shown, 50ms, 5ms);
        },
        3s, 0ms);
    return t;
}

class ThumbnailReceiverTest : public ::testing::Test {
protected:
    void start(uint32_t maxWidth, uint32_t maxHeight) {
        const auto started = receiver_.start({"127.0.0.1", maxHeight, maxWidth});
        ASSERT_EQ(started.error, 0);
        ASSERT_NE(started.port, 0);
        ASSERT_EQ(sender_.open("127.0.0.1", started.port, 0), tessel::SUCCESS);
    }

    ThumbnailReceiver receiver_;
    tessel::CUdpComm sender_;
};

TEST_F(ThumbnailReceiverTest, NewestImageIsTakenAgainUntilReplaced) {
    start(320, 240);
    EXPECT_FALSE(take(receiver_).ok);
    EXPECT_EQ(take(receiver_).frameId, -1);

    const Taken first = sendUntilShown(sender_, receiver_, 11, 320, 240, 90);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.image.type(), CV_8UC4);
    EXPECT_EQ(first.image.size(), cv::Size(320, 240));
    EXPECT_EQ(first.image.at<cv::Vec4b>(239, 319), cv::Vec4b(90, 90, 90, 255));
    EXPECT_EQ(first.decimation, 2);
    EXPECT_EQ(first.overlay.count, 1u);
    const Taken again = take(receiver_);
    EXPECT_EQ(again.frameId, 11);
    EXPECT_EQ(cv::norm(first.image, again.image, cv::NORM_INF), 0);

    EXPECT_EQ(sendUntilShown(sender_, receiver_, 12, 320, 240, 40).image.at<cv::Vec4b>(0, 0),
              cv::Vec4b(40, 40, 40, 255));
}

// Pixels a taker shares stay as they were while it holds them, however many images come after: the later
// ones are converted into other pixels. They are opaque BGRA, as the painters upload them.
TEST_F(ThumbnailReceiverTest, SharedPixelsAreNeverWrittenWhileHeld) {
    start(320, 240);
    sendUntilShown(sender_, receiver_, 11, 320, 240, 90);
    Taken held;
    ASSERT_TRUE(receiver_.shareImage(held.image, held.frameId, held.decimation, held.overlay));
    ASSERT_EQ(held.frameId, 11);
    for (int32_t frame = 12; frame <= 14; ++frame) {
        sendUntilShown(sender_, receiver_, frame, 320, 240, static_cast<uint8_t>(frame));
    }
    Taken newest;
    ASSERT_TRUE(receiver_.shareImage(newest.image, newest.frameId, newest.decimation, newest.overlay));
    EXPECT_EQ(newest.frameId, 14);
    EXPECT_EQ(newest.image.at<cv::Vec4b>(0, 0), cv::Vec4b(14, 14, 14, 255));
    EXPECT_NE(newest.image.data, held.image.data);
    const cv::Mat unchanged(240, 320, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    EXPECT_EQ(cv::norm(held.image, unchanged, cv::NORM_INF), 0);
}

// A taker skips an image it has by the stamp, and is woken by the first new image after it looked: once,
// however many follow before it looks again.
TEST_F(ThumbnailReceiverTest, StampNamesTheNewestImageAndANewOneWakesTheListenersOnce) {
    std::atomic<int> wakes{0};
    const uint64_t listener = vela::NewImageNotice::listen([&wakes] { ++wakes; });
    start(64, 64);
    EXPECT_EQ(receiver_.newestStamp(), 0u);

    ASSERT_TRUE(sendUntilShown(sender_, receiver_, 1, 64, 64, 10).ok);
    const uint64_t first = receiver_.newestStamp();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(take(receiver_).frameId, 1);
    EXPECT_EQ(receiver_.newestStamp(), first) << "taking does not change the stamp";
    // More images, not looked at in between: still one wake.
    ASSERT_TRUE(sendUntilShown(sender_, receiver_, 2, 64, 64, 20).ok);
    EXPECT_NE(receiver_.newestStamp(), first);
    EXPECT_EQ(wakes.load(), 1);

    vela::NewImageNotice::rearm();
    ASSERT_TRUE(sendUntilShown(sender_, receiver_, 3, 64, 64, 30).ok);
    EXPECT_TRUE(testing_support::pollUntil([&wakes] { return wakes.load() == 2; }, 3s, 2ms));

    // A listener that stopped is not called; one still listening shows the wake went out.
    std::atomic<int> otherWakes{0};
    const uint64_t other = vela::NewImageNotice::listen([&otherWakes] { ++otherWakes; });
    vela::NewImageNotice::stopListening(listener);
    vela::NewImageNotice::rearm();
    ASSERT_TRUE(sendUntilShown(sender_, receiver_, 4, 64, 64, 40).ok);
    EXPECT_TRUE(testing_support::pollUntil([&otherWakes] { return otherWakes.load() == 1; }, 3s, 2ms));
    EXPECT_EQ(wakes.load(), 2);
    vela::NewImageNotice::stopListening(other);

    receiver_.stop();
    EXPECT_EQ(receiver_.newestStamp(), 0u);
}

TEST_F(ThumbnailReceiverTest, ExactlyTheLargestImageIsShownAndOneRowMoreIsDropped) {
    // The log is replaced, and read, only while no receive thread runs.
    testing_support::LogCapture log;
    start(100, 50);
    // A receive buffer of one small image holds few datagrams: the image goes out a few times.
    for (int i = 0; i < 5; ++i) {
        sendImage(sender_, 1, 100, 51, 10);
        // The sends spaced, so the small receive buffer empties between them.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_FALSE(take(receiver_).ok);
    const Taken shown = sendUntilShown(sender_, receiver_, 2, 100, 50, 20);
    ASSERT_TRUE(shown.ok);
    EXPECT_EQ(shown.image.size(), cv::Size(100, 50));
    receiver_.stop();
    EXPECT_TRUE(log.hasLine("[debug] error thumbnail unexpectedly large: h=51, w=100. maxh=50, maxw=100"));
}

TEST_F(ThumbnailReceiverTest, EveryStartBindsANewPortAndEmptiesTheStore) {
    start(64, 64);
    ASSERT_TRUE(sendUntilShown(sender_, receiver_, 5, 64, 64, 1).ok);
    const uint16_t firstPort = sender_.destination().sin_port;

    const auto second = receiver_.start({"127.0.0.1", 64, 64});
    ASSERT_EQ(second.error, 0);
    EXPECT_NE(htons(second.port), firstPort);
    EXPECT_FALSE(take(receiver_).ok);

    receiver_.stop();
    receiver_.stop();
    EXPECT_FALSE(take(receiver_).ok);
    EXPECT_EQ(take(receiver_).frameId, -1);
}

TEST(ThumbnailReceiver, StopWithoutStartAndAMissingAddress) {
    ThumbnailReceiver receiver;
    receiver.stop();
    const auto started = receiver.start({"", 64, 64});
    EXPECT_EQ(started.error, tessel::INVALID);
    EXPECT_EQ(started.port, 0);
    receiver.stop();
}

} // namespace
