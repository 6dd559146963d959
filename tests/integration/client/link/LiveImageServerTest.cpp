// A camera's live image end to end: the request client opens a simulated camera of the real server and
// asks for thumbnails on the receiver's port; the receiver's image is the simulated pattern, decimated.

#include "PollUntil.h"
#include "RequestReplyClient.h"
#include "ThumbnailReceiver.h"

#include "ClientTestServer.h"
#include "TempDir.h"
#include "media/ThumbnailDecimator.h"

#include "SimulatedPattern.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using vela::CRequestReplyClient;
using vela::ThumbnailReceiver;

namespace {

// The default rig's first camera: Mono8, 1920 x 1200, 60 frames a second.
constexpr tessel::serial_id_t kSerial = 21000101;
constexpr uint32_t kWidth = 1920, kHeight = 1200;
constexpr int32_t kExponent = 2;

struct Taken {
    bool ok = false;
    cv::Mat image;
    int32_t frameId = -1;
    int32_t exponent = -1;
    THUMBNAIL_OVERLAY overlay;
};

Taken waitImage(ThumbnailReceiver& receiver, std::chrono::milliseconds patience) {
    Taken t;
    pollUntil([&] { return t.ok = receiver.takeImage(t.image, t.frameId, t.exponent, t.overlay); }, patience,
              10ms);
    return t;
}

TEST(LiveImageServer, TheReceiversImageIsTheDecimatedPatternOfTheSimulatedCamera) {
    testing_support::ClientTestServer server;
    ASSERT_TRUE(server.ready());
    auto client = std::make_unique<CRequestReplyClient>();
    ASSERT_TRUE(client->connectToServer("127.0.0.1", server.port()));
    tessel::OpenCameraRequestInfo open;
    open.serial = kSerial;
    // A fresh server knows the camera after its first discovery pass.
    vela::Reply<tessel::OpenCameraResponseInfo> opened;
    pollUntil([&] { return (opened = client->openCamera(open))->status.error != tessel::CAM_NOT_FOUND; }, 10s,
              50ms);
    ASSERT_EQ(opened->status.error, tessel::SUCCESS) << opened->status.message;
    tessel::StreamingRequestInfo streaming;
    streaming.serial = kSerial;
    ASSERT_EQ(client->startStreaming(streaming)->status.error, tessel::SUCCESS);

    ThumbnailReceiver receiver;
    const auto first = receiver.start({"127.0.0.1", kHeight, kWidth});
    ASSERT_EQ(first.error, 0);
    ASSERT_EQ(client->startThumbnail(kSerial, first.port, kExponent, 10)->status.error, tessel::SUCCESS);
    const Taken shown = waitImage(receiver, 2s);
    ASSERT_TRUE(shown.ok);
    ASSERT_EQ(shown.image.type(), CV_8UC4);
    ASSERT_EQ(shown.image.size(), cv::Size(kWidth >> kExponent, kHeight >> kExponent));
    EXPECT_EQ(shown.exponent, kExponent);

    // Kept as the client would show it, through a PNG file.
    testing_support::TempDir dir;
    const auto png = (dir.path() / "live.png").string();
    ASSERT_TRUE(cv::imwrite(png, shown.image));
    const cv::Mat reread = cv::imread(png, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(reread.type(), CV_8UC4);
    cv::Mat grey;
    cv::extractChannel(reread, grey, 0);

    const auto pattern = testing_support::simulatedMono8Pattern(kSerial, kWidth, kHeight);
    ASSERT_EQ(pattern.size(), uint64_t{kWidth} * kHeight);
    ThumbnailDecimator decimator(kWidth, kHeight);
    const auto info = decimator.decimate(pattern.data(), {kHeight, kWidth, GVSP_PIX_MONO8}, kExponent);
    const cv::Mat expected(static_cast<int>(info.height), static_cast<int>(info.width), CV_8UC1,
                           const_cast<uint8_t*>(decimator.getBuffer()));
    // The first bytes of every frame carry its stamp, not the pattern: every 4th of them lands in row 0.
    constexpr int kStampPixels = (24 + 3) / 4;
    cv::Mat difference;
    cv::absdiff(grey, expected, difference);
    difference(cv::Rect(0, 0, kStampPixels, 1)).setTo(0);
    EXPECT_EQ(cv::countNonZero(difference), 0);

    // Without a new frame, taking again gives the same frame.
    ASSERT_EQ(client->stopThumbnail(kSerial)->status.error, tessel::SUCCESS);
    std::this_thread::sleep_for(300ms); // datagrams already under way
    const Taken once = waitImage(receiver, 0ms);
    const Taken twice = waitImage(receiver, 0ms);
    ASSERT_TRUE(once.ok && twice.ok);
    EXPECT_EQ(once.frameId, twice.frameId);
    EXPECT_EQ(cv::norm(once.image, twice.image, cv::NORM_INF), 0);

    // A second start binds another port and shows nothing until the new stream delivers.
    const auto second = receiver.start({"127.0.0.1", kHeight, kWidth});
    ASSERT_EQ(second.error, 0);
    EXPECT_NE(second.port, first.port);
    EXPECT_FALSE(waitImage(receiver, 0ms).ok);
    ASSERT_EQ(client->startThumbnail(kSerial, second.port, kExponent, 10)->status.error, tessel::SUCCESS);
    EXPECT_TRUE(waitImage(receiver, 2s).ok);
}

} // namespace
