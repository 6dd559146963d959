// Four simulated cameras stream for ten seconds at their configured rates in one process, each with a
// handler that keeps its frames for a while as a real one does: every frame is accounted for, none is lost
// where the buffers last seconds, the status shows the configured rates, and at stop every SDK buffer is
// back. The SDK's control header counts what the simulated cameras delivered and whether they ever lacked a
// buffer.

#include "CameraTestSupport.h"
#include "OwnCpus.h"
#include "camera/ZytCamera.h"
#include "files/FrameFiles.h"

#include <quorvane_sim/SimControl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <thread>

using namespace camera_test;

namespace {

struct Rig {
    uint32_t serial;
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    std::size_t buffers;
};

// The small rig: a PTP slave at 200 frames a second, a colour camera, a camera whose rows are reordered and
// one behind another maker's adapter (20 buffers), all Mono8 or BayerRG8.
constexpr Rig kCameras[] = {
    {sim_test::kMono, 200, 256, 128, 500},
    {sim_test::kColour, 100, 128, 64, 500},
    {sim_test::kReorder, 100, 128, 128, 500},
    {sim_test::kOther, 100, 256, 128, 20},
};

// The count in the camera's "Finished clearing image queue" line.
uint64_t clearedAtStop(LogLines& logs, uint32_t serial) {
    const std::regex line("\\[debug\\] \\[" + std::to_string(serial) +
                          "\\] Finished clearing image queue\\. Total images cleared ([0-9]+)");
    for (const auto& each : logs.lines()) {
        std::smatch match;
        if (std::regex_match(each, match, line)) {
            return std::stoull(match[1]);
        }
    }
    ADD_FAILURE() << "no drain line for " << serial;
    return 0;
}

class FourCameraStreaming : public sim_test::SimRigTest {
protected:
    void TearDown() override {
        cameras_.clear();
        SimRigTest::TearDown();
    }
    LogLines logs_;
    std::vector<std::unique_ptr<CZytCamera>> cameras_;
};

TEST_F(FourCameraStreaming, TenSecondsAtTheConfiguredRatesWithoutLoss) {
    const std::vector<int> cpus = testing_support::ownCpus();
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    for (std::size_t i = 0; i < std::size(kCameras); ++i) {
        const auto& rig = kCameras[i];
        cameras_.push_back(std::make_unique<CZytCamera>(rig.serial, DirLinkFunction{}, nullptr, 18));
        auto& camera = *cameras_.back();
        const auto opened =
            camera.open(sim_test::recordOf(rig.serial), defaultSettings(cpus[i % cpus.size()]), false);
        ASSERT_EQ(opened.error, tessel::SUCCESS) << tessel::readText(opened.message);
        ASSERT_EQ(camera.getFrameRate(), rig.frameRate);
        // 30 ms in a handler: three to six frames of each camera are lent out at any time.
        handlers.push_back(std::make_shared<RecordingHandler>(static_cast<int32_t>(rig.serial), 30ms));
        camera.dispatcher().addHandler(handlers.back(), {});
    }
    EXPECT_TRUE(cameras_[2]->hasLineReorder());

    std::vector<std::chrono::steady_clock::time_point> startedAt;
    for (auto& camera : cameras_) {
        startedAt.push_back(std::chrono::steady_clock::now());
        const auto reply = camera->startStreaming(startRequest(camera->getId()));
        ASSERT_EQ(reply.result.error, tessel::SUCCESS) << camera->getId();
    }
    std::this_thread::sleep_for(10s); // the soak: rates and losses are judged over this time

    for (std::size_t i = 0; i < std::size(kCameras); ++i) {
        const auto& rig = kCameras[i];
        const auto status = cameras_[i]->getStatus();
        const uint64_t periodUs = 1'000'000 / rig.frameRate;
        EXPECT_EQ(status.frameInterval10thUs, periodUs * 10) << rig.serial;
        EXPECT_EQ(status.streamKbps,
                  static_cast<int32_t>(uint64_t{rig.width} * rig.height * rig.frameRate / 1000 * 8))
            << rig.serial;
    }
    // All four stop at once, as a list request does.
    std::vector<std::chrono::steady_clock::time_point> stoppedAt(cameras_.size());
    std::vector<std::future<tessel::StopStreamingResponseInfo>> stops;
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        stops.push_back(std::async(std::launch::async, [&, i] {
            stoppedAt[i] = std::chrono::steady_clock::now();
            return cameras_[i]->stopStreaming();
        }));
    }
    for (std::size_t i = 0; i < cameras_.size(); ++i) {
        EXPECT_EQ(stops[i].get().error, tessel::SUCCESS) << cameras_[i]->getId();
        EXPECT_EQ(cameras_[i]->getState(), Open);
    }

    for (std::size_t i = 0; i < std::size(kCameras); ++i) {
        const auto& rig = kCameras[i];
        auto& camera = *cameras_[i];
        auto& handler = *handlers[i];
        const auto stats = quorvane_sim::streamStats(rig.serial);
        const auto status = camera.getStatus();
        // The configured rate over the time from start to stop (about ten seconds), counting the frames the
        // camera had to drop for want of a buffer.
        const double seconds = std::chrono::duration<double>(stoppedAt[i] - startedAt[i]).count();
        EXPECT_GE(seconds, 10.0);
        const double expected = seconds * rig.frameRate;
        const auto produced = static_cast<double>(stats.framesDelivered + stats.framesWithoutBuffer);
        EXPECT_GE(produced, expected * 0.99 - 2) << rig.serial;
        EXPECT_LE(produced, expected * 1.01 + 2) << rig.serial;
        // Every frame is accounted for: one the camera lost shows as dropped, and every delivered one
        // reached the handler in order, was refused and counted as missed, or was drained at stop.
        EXPECT_EQ(static_cast<uint64_t>(status.droppedFrames), stats.framesWithoutBuffer) << rig.serial;
        const auto seen = handler.seen();
        EXPECT_EQ(seen.size() + clearedAtStop(logs_, rig.serial) + static_cast<uint64_t>(status.missedFrames),
                  stats.framesDelivered)
            << rig.serial;
        // 500 buffers last seconds: those cameras lose nothing. 20 last 200 ms, which a sanitizer build
        // beside a CPU-bound task per core has been seen to exceed; a bound still catches buffers that
        // come back late or not at all.
        const auto lost =
            static_cast<uint64_t>(status.droppedFrames) + static_cast<uint64_t>(status.missedFrames);
        if (rig.buffers >= 500) {
            EXPECT_EQ(lost, 0u) << rig.serial;
        } else {
            EXPECT_LE(static_cast<double>(lost), expected * 0.05) << rig.serial;
        }
        for (std::size_t k = 0; k < seen.size(); ++k) {
            const bool inOrder = k == 0 ? seen[k].frameId >= 1 : seen[k].frameId > seen[k - 1].frameId;
            if (!inOrder || (lost == 0 && (seen[k].frameId != k + 1 || seen[k].lost != 0))) {
                ADD_FAILURE() << rig.serial << ": frame " << k << " has id " << seen[k].frameId << ", lost "
                              << seen[k].lost;
                break;
            }
        }
        EXPECT_EQ(status.frameInterval10thUs, 0u) << rig.serial;
        // At stop every buffer comes back: the handler's last frames through the streaming thread.
        EXPECT_TRUE(waitFor([&] {
            return allBuffersInSdk(rig.serial, rig.buffers) && camera.dispatcher().lentBufferCount() == 0;
        })) << rig.serial;
        EXPECT_EQ(handler.returnedCount(), seen.size()) << rig.serial;
    }
}

} // namespace
