// START_THUMBNAIL / STOP_THUMBNAIL through the real server: a simulated 60 fps camera previewed at 10 fps to
// a UDP receiver on 127.0.0.1.

#include "ServerProcess.h"
#include "ServerSession.h"
#include "media/ThumbnailDecimator.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/Records.h"

#include "SimulatedPattern.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using tessel::UdpImageReceiver;
using testing_support::ServerProcess;

namespace {

// The default rig's first camera: Mono8, 1920 x 1200, 60 frames a second.
constexpr tessel::serial_id_t kSerial = 21000101;
constexpr uint32_t kWidth = 1920, kHeight = 1200;

class LivePreviewServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.ready); }

    void openCamera() {
        tessel::OpenCameraRequestInfo request;
        request.serial = kSerial;
        ASSERT_EQ(testing_support::openWhenDiscovered(session_.client, request).result.error,
                  tessel::SUCCESS);
    }

    void startStreaming() {
        tessel::StreamingRequestInfo streaming;
        streaming.serial = kSerial;
        ASSERT_EQ(session_.ask(START_STREAMING, streaming).header.error, tessel::SUCCESS);
    }

    int32_t startThumbnail(uint16_t port, int32_t exponent, int32_t fps) {
        StartThumbnailRequestInfo request{};
        request.serial = kSerial;
        request.udpPort = port;
        request.sizeFactor = exponent;
        request.thumbnailFps = fps;
        return session_.ask(START_THUMBNAIL, request).header.error;
    }

    testing_support::ServerSession session_{
        ServerProcess::Options{.unsetEnvironment = {"QUORVANE_SIM_CONFIG"}}, 20s};
};

TEST_F(LivePreviewServer, PreviewsArriveAtTheirRateWithRunningSequenceAndTheDecimatedPattern) {
    openCamera();
    startStreaming();
    UdpImageReceiver receiver;
    ASSERT_EQ(startThumbnail(receiver.port(), 2, 10), tessel::SUCCESS);

    std::vector<tessel::ReceivedImage> images;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 2s) {
        if (auto image = receiver.waitImage(500ms)) {
            images.push_back(std::move(*image));
        }
    }
    // About 20 in two seconds at 10 a second from a 60 fps stream; far from both 0 and 120.
    EXPECT_GE(images.size(), 8u);
    EXPECT_LE(images.size(), 35u);
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].header.sessionId, 1);
        EXPECT_EQ(images[i].header.sequenceId, static_cast<int32_t>(i));
    }
    ASSERT_FALSE(images.empty());

    // The thumbnail as the client would keep it, through a PNG file.
    const auto& first = images.front();
    ASSERT_EQ(first.header.width, kWidth / 4);
    ASSERT_EQ(first.header.height, kHeight / 4);
    ASSERT_EQ(first.header.pixelFormat, GVSP_PIX_MONO8);
    const cv::Mat received(static_cast<int>(first.header.height), static_cast<int>(first.header.width),
                           CV_8UC1, const_cast<uint8_t*>(first.pixels.data()));
    const auto png =
        std::filesystem::temp_directory_path() / ("live_preview_" + std::to_string(receiver.port()) + ".png");
    ASSERT_TRUE(cv::imwrite(png.string(), received));
    const cv::Mat reread = cv::imread(png.string(), cv::IMREAD_UNCHANGED);
    std::filesystem::remove(png);
    ASSERT_EQ(reread.type(), CV_8UC1);

    const auto pattern = testing_support::simulatedMono8Pattern(kSerial, kWidth, kHeight);
    ASSERT_EQ(pattern.size(), uint64_t{kWidth} * kHeight);
    ThumbnailDecimator decimator(kWidth, kHeight);
    const auto info = decimator.decimate(pattern.data(), {kHeight, kWidth, GVSP_PIX_MONO8}, 2);
    const cv::Mat expected(static_cast<int>(info.height), static_cast<int>(info.width), CV_8UC1,
                           const_cast<uint8_t*>(decimator.getBuffer()));
    // The first bytes of every frame carry its stamp, not the pattern: every 4th of them lands in row 0.
    constexpr int kStampBytes = 24;
    constexpr int kStampPixels = (kStampBytes + 3) / 4;
    cv::Mat difference;
    cv::absdiff(reread, expected, difference);
    difference(cv::Rect(0, 0, kStampPixels, 1)).setTo(0);
    EXPECT_EQ(cv::countNonZero(difference), 0);
}

// A rate at or above the camera's own 60 frames a second, however large (a period below a microsecond once
// stopped the preview after its first image), previews every frame; the camera's status entry carries the
// preview's data rate while it runs: min(camera, preview) frames a second of 1920 x 1200 Mono8 thumbnails
// reduced 8 x 8 (36,000 bytes), in kilobits.
TEST_F(LivePreviewServer, RatesAtOrAboveTheCamerasOwnPreviewEveryFrameAndShowInTheStatus) {
    struct Case {
        int32_t fps;
        std::size_t fewest; // images in one second
        std::size_t most;
        int32_t kbps;
    };
    const Case cases[] = {
        {10, 5, 15, 10 * 36'000 / 1000 * 8},
        {60, 30, 70, 60 * 36'000 / 1000 * 8},
        {1'000'001, 30, 70, 60 * 36'000 / 1000 * 8},
        {2'000'000'000, 30, 70, 60 * 36'000 / 1000 * 8},
    };
    auto previewKbps = [&] {
        const auto status = session_.ask(GET_TARN_STATUS, uint8_t{0}).as<tessel::SystemStatus>();
        EXPECT_EQ(status.cameras.size(), 1u);
        return status.cameras.size() == 1 ? status.cameras[0].previewKbps : -1;
    };
    openCamera();
    startStreaming();
    EXPECT_EQ(previewKbps(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        UdpImageReceiver receiver;
        ASSERT_EQ(startThumbnail(receiver.port(), 3, c.fps), tessel::SUCCESS);
        ASSERT_TRUE(receiver.waitImage(5s));
        std::size_t images = 0;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < 1s) {
            images += receiver.waitImage(100ms) ? 1 : 0;
        }
        EXPECT_GE(images, c.fewest);
        EXPECT_LE(images, c.most);
        EXPECT_EQ(previewKbps(), c.kbps);
    }
    ASSERT_EQ(session_.ask(STOP_THUMBNAIL, kSerial).header.error, tessel::SUCCESS);
    EXPECT_EQ(previewKbps(), 0);
}

TEST_F(LivePreviewServer, StopEndsThePreviewAndRefusalsAnswerTheirCodes) {
    UdpImageReceiver receiver;
    openCamera();
    EXPECT_EQ(startThumbnail(receiver.port(), 2, 10), tessel::PERMISSION); // open, not streaming
    startStreaming();
    EXPECT_EQ(startThumbnail(receiver.port(), 2, 0), tessel::INVALID);
    ASSERT_EQ(startThumbnail(receiver.port(), 3, 5), tessel::SUCCESS);
    ASSERT_TRUE(receiver.waitImage(5s));
    // A restart replaces the running preview and counts from 0 again.
    ASSERT_EQ(startThumbnail(receiver.port(), 3, 5), tessel::SUCCESS);
    std::optional<tessel::ReceivedImage> image;
    do {
        image = receiver.waitImage(5s);
        ASSERT_TRUE(image);
    } while (image->header.sequenceId != 0);
    EXPECT_EQ(image->header.width, kWidth / 8);

    EXPECT_EQ(session_.ask(STOP_THUMBNAIL, kSerial).header.error, tessel::SUCCESS);
    while (receiver.waitImage(300ms)) {
    }
    EXPECT_TRUE(receiver.nothingArrives(500ms));
}

} // namespace
