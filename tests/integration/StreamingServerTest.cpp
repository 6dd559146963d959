// START_STREAMING, STOP_STREAMING and the per-camera status of GET_TARN_STATUS through the real server with
// the simulated cameras of the default rig.

#include "PollUntil.h"
#include "ServerSession.h"
#include "tessel/Records.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::ServerProcess;

namespace {

// The default rig: two Mono8 QV-2300M (1920 x 1200, 60 frames a second, PTP slaves with the trigger off),
// a BayerRG8 QV-5000C (2448 x 2048, 30) and a Mono8 KV-3300M whose rows are reordered (2048 x 1536, 40).
struct RigCamera {
    tessel::serial_id_t serial;
    uint32_t frameRate;
    uint64_t frameBytes;
};
constexpr RigCamera kRig[] = {
    {21000101, 60, 1920 * 1200},
    {21000102, 60, 1920 * 1200},
    {21000203, 30, 2448 * 2048},
    {21000204, 40, 2048 * 1536},
};

uint64_t intervalOf(uint32_t frameRate) {
    return 1'000'000 / frameRate * 10; // whole microseconds, in 0.1 us
}
int32_t kbpsOf(const RigCamera& camera) {
    return static_cast<int32_t>(camera.frameBytes * camera.frameRate / 1000 * 8);
}

class StreamingServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.ready); }

    // Opens a camera once the status thread has discovered it.
    void openCamera(tessel::serial_id_t serial) {
        tessel::OpenCameraRequestInfo request;
        request.serial = serial;
        ASSERT_EQ(testing_support::openWhenDiscovered(session_.client, request).result.error,
                  tessel::SUCCESS);
    }

    tessel::StreamingResponseInfo startStreaming(tessel::serial_id_t serial) {
        tessel::StreamingRequestInfo request;
        request.serial = serial;
        const auto reply = session_.ask(START_STREAMING, request);
        const auto response = reply.as<tessel::StreamingResponseInfo>();
        EXPECT_EQ(reply.header.error, response.result.error);
        return response;
    }

    tessel::StopStreamingResponseInfo stopStreaming(tessel::serial_id_t serial) {
        const auto reply = session_.ask(STOP_STREAMING, serial);
        const auto response = reply.as<tessel::StopStreamingResponseInfo>();
        EXPECT_EQ(reply.header.error, response.error);
        return response;
    }

    tessel::THUMBNAIL_CAMERA_STATUS statusOf(tessel::serial_id_t serial) {
        EXPECT_TRUE(session_.client.sendEmptyRequest(GET_TARN_STATUS));
        const auto reply = session_.client.receiveReply();
        EXPECT_TRUE(reply);
        if (reply) {
            const auto& status = reply->as<tessel::SystemStatus>();
            for (std::size_t i = 0; i < status.cameras.size(); ++i) {
                if (status.cameras[i].cameraId == static_cast<int32_t>(serial)) {
                    return status.cameras[i];
                }
            }
        }
        ADD_FAILURE() << "no status of " << serial;
        return {};
    }

    // The status once it satisfies the condition (the status thread has measured the camera), or the last one
    // read when the patience runs out.
    template <typename Condition>
    tessel::THUMBNAIL_CAMERA_STATUS statusWhen(tessel::serial_id_t serial, Condition condition,
                                               std::chrono::milliseconds patience = 3s) {
        tessel::THUMBNAIL_CAMERA_STATUS status;
        pollUntil([&] { return condition(status = statusOf(serial)); }, patience, 20ms);
        return status;
    }

    // The status once the camera's frame interval is not 0 (frames flow), or the last one read.
    tessel::THUMBNAIL_CAMERA_STATUS flowingStatusOf(tessel::serial_id_t serial) {
        return statusWhen(serial, [](const auto& status) { return status.frameInterval10thUs != 0; });
    }

    testing_support::ServerSession session_{
        ServerProcess::Options{.unsetEnvironment = {"QUORVANE_SIM_CONFIG"}}, 20s};
};

TEST_F(StreamingServer, StartStreamsAtTheConfiguredRateAndStopReturnsToOpen) {
    const auto& camera = kRig[0];
    openCamera(camera.serial);

    const auto started = startStreaming(camera.serial);
    EXPECT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);
    EXPECT_EQ(started.serial, camera.serial);
    EXPECT_FALSE(started.ptpGated);

    const auto streaming = flowingStatusOf(camera.serial);
    EXPECT_TRUE(streaming.isOpen);
    EXPECT_EQ(streaming.frameInterval10thUs, intervalOf(camera.frameRate)); // 166660: 16,666 us
    EXPECT_EQ(streaming.streamKbps, kbpsOf(camera));                        // 1,105,920 kbit/s
    EXPECT_EQ(streaming.previewKbps, 0);
    EXPECT_EQ(streaming.ptpStatus, 3);
    EXPECT_EQ(streaming.ptpOffsetNs, 35);
    EXPECT_EQ(streaming.sensorTemperature, 41);
    EXPECT_EQ(streaming.droppedFrames, 0);
    EXPECT_EQ(streaming.missedFrames, 0);

    // A second start of a streaming camera is refused.
    EXPECT_EQ(startStreaming(camera.serial).result.error, tessel::PERMISSION);

    const auto stopped = stopStreaming(camera.serial);
    EXPECT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.serial, camera.serial);
    const auto open = statusOf(camera.serial);
    EXPECT_TRUE(open.isOpen);
    EXPECT_EQ(open.frameInterval10thUs, 0u);
    EXPECT_EQ(open.streamKbps, 0);
    EXPECT_EQ(open.droppedFrames, 0);

    // Stopping an Open camera is refused with the camera's id; it can start again.
    const auto again = stopStreaming(camera.serial);
    EXPECT_EQ(again.error, tessel::PERMISSION);
    EXPECT_EQ(again.serial, camera.serial);
    EXPECT_EQ(startStreaming(camera.serial).result.error, tessel::SUCCESS);
    EXPECT_EQ(flowingStatusOf(camera.serial).frameInterval10thUs, intervalOf(camera.frameRate));
    EXPECT_EQ(stopStreaming(camera.serial).error, tessel::SUCCESS);
}

TEST_F(StreamingServer, UnknownCamerasGetTheRowsNoCameraAnswers) {
    const auto started = startStreaming(12345);
    EXPECT_EQ(started.result.error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(tessel::readText(started.result.message), "");
    EXPECT_EQ(started.serial, 0u);
    EXPECT_FALSE(started.ptpGated);
    const auto stopped = stopStreaming(12345);
    EXPECT_EQ(stopped.error, tessel::GENERAL);
    EXPECT_EQ(stopped.serial, 0u);
}

TEST_F(StreamingServer, FourCamerasStreamAtTheirRates) {
    for (const auto& camera : kRig) {
        openCamera(camera.serial);
    }
    for (const auto& camera : kRig) {
        EXPECT_EQ(startStreaming(camera.serial).result.error, tessel::SUCCESS) << camera.serial;
    }
    for (const auto& camera : kRig) {
        // Measured by the status thread's next passes, while the other three cameras stream too.
        const auto status = statusWhen(
            camera.serial,
            [&camera](const auto& s) {
                return s.frameInterval10thUs == intervalOf(camera.frameRate) &&
                       s.streamKbps == kbpsOf(camera);
            },
            5s);
        EXPECT_EQ(status.frameInterval10thUs, intervalOf(camera.frameRate)) << camera.serial;
        EXPECT_EQ(status.streamKbps, kbpsOf(camera)) << camera.serial;
        EXPECT_EQ(status.droppedFrames, 0) << camera.serial;
        EXPECT_EQ(status.missedFrames, 0) << camera.serial;
    }
    for (const auto& camera : kRig) {
        const auto stopped = stopStreaming(camera.serial);
        EXPECT_EQ(stopped.error, tessel::SUCCESS) << camera.serial;
        EXPECT_EQ(stopped.serial, camera.serial);
    }
}

} // namespace
