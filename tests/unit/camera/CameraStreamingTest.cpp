// The camera's streaming thread and its start and stop, in process on the small simulated rig, with faults
// injected through the SDK's control header.

#include "CameraTestSupport.h"
#include "camera/ZytCamera.h"
#include "frames/FramesInFlight.h"
#include "tessel/Protocol.h"

#include <Quorvane/QuorvaneGigEVision.h>
#include <quorvane_sim/SimControl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

using namespace camera_test;
using sim_test::kColour;
using sim_test::kMono;
using sim_test::kOther;
using sim_test::kReorder;

namespace {

constexpr std::size_t kBuffers = 500;
constexpr std::size_t kSmallBuffers = 20;
// kMono: 256 x 128 Mono8 at 200 frames a second, 1 GHz ticks.
constexpr uint64_t kMonoFrameBytes = 256 * 128;
constexpr uint64_t kMonoPeriodNs = 5'000'000;

std::string cam(uint32_t serial) {
    return "[" + std::to_string(serial) + "] ";
}

// Works on a device through a connection of its own while no CZytCamera holds it.
void configure(uint32_t serial, const std::function<void(Quorvane::CQuorvaneCamera&)>& work) {
    Quorvane::CQuorvaneCamera camera;
    const auto record = sim_test::recordOf(serial);
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    work(camera);
    ZYT_CameraClose(&camera);
}

uint64_t gateRegisters(uint32_t serial) {
    uint32_t high = 0;
    uint32_t low = 0;
    configure(serial, [&](Quorvane::CQuorvaneCamera& camera) {
        EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "PtpAcquisitionGateTimeHigh", &high), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "PtpAcquisitionGateTimeLow", &low), ZYT_SUCCESS);
    });
    return (uint64_t{high} << 32) | low;
}

void setGateConfiguration(uint32_t serial) {
    configure(serial, [](Quorvane::CQuorvaneCamera& camera) {
        EXPECT_EQ(ZYT_CameraSetEnumString(&camera, "TriggerSource", "Software"), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraSetEnumString(&camera, "AcquisitionMode", "MultiFrame"), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraSetEnumString(&camera, "TriggerMode", "On"), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "AcquisitionFrameCount", 1), ZYT_SUCCESS);
    });
}

class CameraStreaming : public sim_test::SimRigTest {
protected:
    void TearDown() override {
        cameras_.clear(); // closes them while the small rig is still loaded
        SimRigTest::TearDown();
    }

    CZytCamera& open(uint32_t serial, tessel::CAMERA_CONFIGURATION settings = defaultSettings(),
                     int32_t ringBufferFactor = 18) {
        cameras_.push_back(
            std::make_unique<CZytCamera>(serial, DirLinkFunction{}, nullptr, ringBufferFactor));
        auto& camera = *cameras_.back();
        const auto result = camera.open(sim_test::recordOf(serial), settings, false);
        EXPECT_EQ(result.error, tessel::SUCCESS) << tessel::readText(result.message);
        return camera;
    }

    static std::shared_ptr<RecordingHandler> attach(CZytCamera& camera,
                                                    std::chrono::milliseconds holdFor = 0ms,
                                                    std::function<void(uint16_t)> onFrame = {}) {
        auto handler = std::make_shared<RecordingHandler>(static_cast<int32_t>(camera.getId()), holdFor);
        handler->onFrame = std::move(onFrame);
        camera.dispatcher().addHandler(handler, {});
        return handler;
    }

    static void start(CZytCamera& camera, uint16_t frameOffset = 0) {
        const auto reply = camera.startStreaming(startRequest(camera.getId(), frameOffset));
        ASSERT_EQ(reply.result.error, tessel::SUCCESS) << tessel::readText(reply.result.message);
    }

    LogLines logs_; // first: it outlives the cameras, whose threads log
    std::vector<std::unique_ptr<CZytCamera>> cameras_;
};

// --- start and the status it reports ----------------------------------------------------------------------

TEST_F(CameraStreaming, StartMovesOpenToStreamingAndFramesFlowWithoutLoss) {
    auto& camera = open(kMono);
    auto handler = attach(camera);
    const auto reply = camera.startStreaming(startRequest(kMono));
    EXPECT_EQ(reply.result.error, tessel::SUCCESS);
    EXPECT_EQ(tessel::readText(reply.result.message), "");
    EXPECT_EQ(reply.serial, kMono);
    // A PTP slave whose trigger is off streams without gate and without pacing.
    EXPECT_FALSE(reply.ptpGated);
    EXPECT_EQ(camera.getState(), Streaming);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 20; }));

    const auto seen = handler->seen();
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i].frameId, i + 1);
        EXPECT_EQ(seen[i].lost, 0u);
        EXPECT_TRUE(seen[i].stampValid);
        EXPECT_EQ(seen[i].stamp.frameId, seen[i].frameId);
    }
    const auto status = camera.getStatus();
    EXPECT_EQ(status.cameraId, static_cast<int32_t>(kMono));
    EXPECT_TRUE(status.isOpen);
    EXPECT_EQ(status.ptpStatus, 3);
    EXPECT_EQ(status.ptpOffsetNs, 120);
    EXPECT_EQ(status.sensorTemperature, 40);
    EXPECT_EQ(status.frameInterval10thUs, 50000u); // 5000 us at 200 frames a second
    EXPECT_EQ(status.streamKbps, 52424);           // 32768 bytes x 200 / 1000 x 8
    EXPECT_EQ(status.previewKbps, 0);
    EXPECT_EQ(status.droppedFrames, 0);
    EXPECT_EQ(status.droppedFramesSerial, -1);
    EXPECT_EQ(status.missedFrames, 0);

    EXPECT_TRUE(logs_.has("[info] " + cam(kMono) + "Acquisition started"));
    EXPECT_TRUE(logs_.has("[info] " + cam(kMono) + "Streaming started"));
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "Timestamp frequency after start streaming: 1000000000"));
    // Offset 0 starts the count from 0: the first frame (id 1) is a restart of the count, logged unprefixed.
    EXPECT_TRUE(logs_.has("[debug] FrameIdDelta current 1 previous 0"));
    EXPECT_EQ(logs_.count("Dropped"), 0u);
}

TEST_F(CameraStreaming, StartAndStopOutsideTheirStatesAreRefused) {
    CZytCamera closed(kMono, DirLinkFunction{}, nullptr, 18);
    const auto refused = closed.startStreaming(startRequest(kMono));
    EXPECT_EQ(refused.result.error, tessel::PERMISSION);
    EXPECT_EQ(tessel::readText(refused.result.message), "");
    EXPECT_EQ(refused.serial, kMono);
    EXPECT_FALSE(refused.ptpGated);

    auto& camera = open(kMono);
    const auto stopOpen = camera.stopStreaming();
    EXPECT_EQ(stopOpen.error, tessel::PERMISSION);
    EXPECT_EQ(stopOpen.serial, kMono);
    EXPECT_EQ(camera.getState(), Open);

    start(camera);
    EXPECT_EQ(camera.startStreaming(startRequest(kMono)).result.error, tessel::PERMISSION);
    EXPECT_EQ(camera.getState(), Streaming);
}

// --- stop and the drain
// --------------------------------------------------------------------------------------

TEST_F(CameraStreaming, StopDrainsRepliesSuccessAndEveryBufferComesBack) {
    auto& camera = open(kMono);
    auto handler = attach(camera, 30ms);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 10; }));

    const auto reply = camera.stopStreaming();
    EXPECT_EQ(reply.error, tessel::SUCCESS);
    EXPECT_EQ(reply.serial, kMono);
    EXPECT_EQ(camera.getState(), Open);
    EXPECT_TRUE(logs_.has("[info] " + cam(kMono) + "Acquisition stopped"));
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "Waited 105 ms for frames to finish buffering. "));
    EXPECT_EQ(logs_.count(cam(kMono) + "Finished clearing image queue. Total images cleared "), 1u);

    const auto status = camera.getStatus();
    EXPECT_EQ(status.frameInterval10thUs, 0u);
    EXPECT_EQ(status.streamKbps, 0);
    // The handler hands its last frames back through the streaming thread, which gives them to the SDK.
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
    EXPECT_EQ(camera.dispatcher().lentBufferCount(), 0u);
    EXPECT_EQ(handler->returnedCount(), handler->seenCount());
    // 500 buffers cover 2.5 s of frames; a ThreadSanitizer build on a busy machine once stalled longer.
    if (!testing_support::kThreadSanitizer) {
        EXPECT_EQ(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 0u);
    }
}

TEST_F(CameraStreaming, DrainedFramesAreNeverDispatched) {
    auto& camera = open(kMono);
    std::atomic<bool> blocked{false};
    std::atomic<bool> stopped{false};
    // The first frame keeps the streaming thread busy until the stop has returned (bounded, so a stop that
    // waits for the thread fails the test instead of hanging it): what piles up meanwhile is drained by the
    // stop, not dispatched.
    auto handler = attach(camera, 0ms, [&](uint16_t) {
        if (!blocked.exchange(true)) {
            testing_support::pollUntil([&] { return stopped.load(); }, 30s);
        }
    });
    start(camera);
    ASSERT_TRUE(waitFor([&] { return blocked.load(); }));
    // Frames pile up behind the busy one.
    ASSERT_TRUE(waitFor([&] { return quorvane_sim::streamStats(kMono).framesDelivered > 2; }));
    EXPECT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    stopped = true;
    // The freed thread gives the first frame's buffer back on its next turn, and that turn finds nothing.
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));

    const uint64_t delivered = quorvane_sim::streamStats(kMono).framesDelivered;
    EXPECT_EQ(handler->seenCount(), 1u);
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "Finished clearing image queue. Total images cleared " +
                          std::to_string(delivered - 1)));
}

TEST_F(CameraStreaming, DrainThatMeetsMoreThanTenErrorsRepliesGeneral) {
    auto& camera = open(kMono);
    auto handler = attach(camera);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 5; }));
    // Far more failures than the streaming thread can take during the stop's 105 ms wait (it pauses after
    // each), so the drain meets them too. The stop waits until the streaming thread has met one: on a slow
    // build the thread may otherwise still be handing over a frame when the stop begins.
    quorvane_sim::failGetFrame(kMono, ZYT_ERR_GENERAL, 50000);
    const std::string streamingFailure = cam(kMono) + "No frame acquired, ZYT_CameraGetFrame returned 1";
    ASSERT_TRUE(waitFor([&] { return logs_.count(streamingFailure) > 0; }));
    const auto reply = camera.stopStreaming();
    quorvane_sim::failGetFrame(kMono, ZYT_ERR_GENERAL, 0);

    EXPECT_EQ(reply.error, tessel::GENERAL);
    EXPECT_EQ(reply.serial, kMono);
    EXPECT_EQ(camera.getState(), Open);
    EXPECT_EQ(logs_.count(cam(kMono) + "ZYT_CameraGetFrame returned 1 when clearing acquired frames"), 11u);
    EXPECT_TRUE(
        logs_.has("[error] " + cam(kMono) +
                  "Exceeded 10 errors while trying to clear streaming queue. Total images cleared 0"));
    // What the drain left behind reaches the SDK again through the streaming thread.
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
}

// --- frame ids
// -----------------------------------------------------------------------------------------------

TEST_F(CameraStreaming, IdGapTenToThirteenCountsTwoDroppedFrames) {
    // 20 frames a second leave the skip, made while frame 10 is handled, 50 ms to reach the camera first.
    configure(kColour, [](Quorvane::CQuorvaneCamera& c) {
        ASSERT_EQ(ZYT_CameraSetUInt32(&c, "FrameRate", 20), ZYT_SUCCESS);
    });
    auto& camera = open(kColour);
    auto handler = attach(camera, 0ms, [](uint16_t id) {
        if (id == 10) {
            quorvane_sim::skipFrameIds(kColour, 2);
        }
    });
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 12; }));

    const auto seen = handler->seen();
    EXPECT_EQ(seen[9].frameId, 10);
    EXPECT_EQ(seen[10].frameId, 13);
    EXPECT_EQ(seen[10].lost, 2u);
    EXPECT_EQ(seen[11].frameId, 14);
    EXPECT_EQ(seen[11].lost, 0u);
    EXPECT_TRUE(
        logs_.has("[warning] " + cam(kColour) + "Dropped 2 frames. Frame ids Current / Previous: 13 / 10"));
    const auto status = camera.getStatus();
    EXPECT_EQ(status.droppedFrames, 2);
    EXPECT_EQ(status.droppedFramesSerial, 0);
    EXPECT_EQ(logs_.count("Dropped"), 1u);
}

TEST_F(CameraStreaming, IdGapAfterTheOffsetsLastIdCountsAsLoss) {
    // Offset 10: the previous id is 10, so a stream that begins at 13 lost 11 and 12.
    quorvane_sim::setNextFrameId(kMono, 13);
    auto& camera = open(kMono);
    auto handler = attach(camera);
    start(camera, 10);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 2; }));
    const auto seen = handler->seen();
    EXPECT_EQ(seen[0].frameId, 13);
    EXPECT_EQ(seen[0].lost, 2u);
    EXPECT_EQ(seen[1].lost, 0u);
    EXPECT_TRUE(
        logs_.has("[warning] " + cam(kMono) + "Dropped 2 frames. Frame ids Current / Previous: 13 / 10"));
    EXPECT_EQ(camera.getStatus().droppedFrames, 2);
}

TEST_F(CameraStreaming, IdsThatWrapCountNoLoss) {
    quorvane_sim::setNextFrameId(kMono, 65534);
    auto& camera = open(kMono);
    auto handler = attach(camera);
    start(camera, 65533); // previous id 65533
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 4; }));
    const auto seen = handler->seen();
    EXPECT_EQ(seen[0].frameId, 65534);
    EXPECT_EQ(seen[1].frameId, 65535);
    EXPECT_EQ(seen[2].frameId, 1);
    EXPECT_EQ(seen[3].frameId, 2);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].lost, 0u) << i;
    }
    const auto status = camera.getStatus();
    EXPECT_EQ(status.droppedFrames, 0);
    EXPECT_EQ(status.droppedFramesSerial, -1);
    EXPECT_EQ(logs_.count("Dropped"), 0u);
    EXPECT_EQ(logs_.count("FrameIdDelta"), 0u); // 1 after 65535 is the wrap, not a restart
}

TEST_F(CameraStreaming, CounterRestartCountsNoLossAndLogsTheDelta) {
    auto& camera = open(kColour);
    auto handler = attach(camera, 0ms, [](uint16_t id) {
        if (id == 5) {
            quorvane_sim::resetFrameIds(kColour);
        }
    });
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 8; }));
    EXPECT_EQ(camera.getStatus().droppedFrames, 0);
    EXPECT_EQ(logs_.count("[debug] FrameIdDelta current 1 previous "), 2u); // the start and the restart
    for (const auto& frame : handler->seen()) {
        EXPECT_EQ(frame.lost, 0u);
    }
}

TEST_F(CameraStreaming, RestartWithAFrameOffsetDropsOldIdsSilently) {
    auto& camera = open(kMono);
    auto handler = attach(camera);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 5; }));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    ASSERT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
    const std::size_t firstStream = handler->seenCount();
    logs_.clear();

    // The new stream's first ids (95 .. 99) lie below the offset of 100: frames of the earlier stream.
    quorvane_sim::setNextFrameId(kMono, 95);
    start(camera, 99);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= firstStream + 3; }));
    const auto seen = handler->seen();
    EXPECT_EQ(seen[firstStream].frameId, 100);
    EXPECT_EQ(seen[firstStream].lost, 0u);
    EXPECT_EQ(seen[firstStream + 1].frameId, 101);
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "Streaming session changed to 2. Frame id Offset: 100"));
    EXPECT_EQ(logs_.count("Dropped"), 0u);
    EXPECT_EQ(camera.getStatus().droppedFrames, 0);
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    // The old frames went straight back to the SDK.
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
}

// --- no frames
// -----------------------------------------------------------------------------------------------

TEST_F(CameraStreaming, LostHeartbeatShowsAsNoFramesAndTheIntervalDropsToZero) {
    auto& camera = open(kMono);
    auto handler = attach(camera);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return camera.getStatus().frameInterval10thUs == 50000u; }));
    quorvane_sim::loseHeartbeat(kMono);
    EXPECT_TRUE(waitFor([&] { return camera.getStatus().frameInterval10thUs == 0u; }, 3000ms));
    const auto status = camera.getStatus();
    EXPECT_FALSE(status.isOpen);
    EXPECT_EQ(status.ptpStatus, 0); // nothing can be read from a lost device
    EXPECT_EQ(status.ptpOffsetNs, 0x0FFFFFFF);
    EXPECT_EQ(status.sensorTemperature, -1);
    EXPECT_TRUE(logs_.has("[error] " + cam(kMono) + "Heartbeat timer expired"));
    // The stop cannot reach the device: the camera still counts as acquiring.
    const auto stop = camera.stopStreaming();
    EXPECT_EQ(stop.error, tessel::CAM_GVCP);
    EXPECT_TRUE(logs_.has("[error] " + cam(kMono) + "Acquisition stop failed"));
    EXPECT_EQ(camera.getState(), Streaming);
    EXPECT_EQ(camera.close(), 0);
}

// --- PTP gate
// ------------------------------------------------------------------------------------------------

TEST_F(CameraStreaming, PtpSlaveInTheGateConfigurationIsGatedOnALatchedTime) {
    setGateConfiguration(kMono);
    auto& camera = open(kMono);
    auto handler = attach(camera);
    const auto started = std::chrono::steady_clock::now();
    const auto reply = camera.startStreaming(startRequest(kMono));
    const auto startTook = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(reply.result.error, tessel::SUCCESS) << tessel::readText(reply.result.message);
    EXPECT_TRUE(reply.ptpGated);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 3; }));
    const auto firstAfter = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    ASSERT_EQ(camera.close(), 0);

    // Gate = the camera's time + 100 ms: the first frame lies on it, the others on its grid. A start that
    // itself took longer (a sanitizer build on a busy machine) began acquiring after its gate had passed,
    // and what the camera gives first then comes later than the gate.
    const uint64_t gate = gateRegisters(kMono);
    const auto seen = handler->seen();
    if (startTook < 100ms) {
        EXPECT_EQ(seen[0].frameId, 1);
        EXPECT_EQ(seen[0].timestamp, gate);
        EXPECT_EQ(seen[1].timestamp, gate + kMonoPeriodNs);
        EXPECT_EQ(seen[2].timestamp, gate + 2 * kMonoPeriodNs);
    } else {
        EXPECT_GE(seen[0].timestamp, gate);
    }
    EXPECT_GE(firstAfter, 90ms);
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "Camera settings ok for PTP, setting gate time"));
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "PTP sync threshold: -1ns"));
}

TEST_F(CameraStreaming, RequestedGateTimeIsWrittenHighThenLow) {
    setGateConfiguration(kMono);
    uint64_t now = 0;
    configure(kMono, [&](Quorvane::CQuorvaneCamera& c) {
        uint32_t high = 0;
        uint32_t low = 0;
        ASSERT_EQ(ZYT_CameraExecuteCommand(&c, "GevTimestampControlLatch"), ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraGetUInt32(&c, "GevTimestampValueHigh", &high), ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraGetUInt32(&c, "GevTimestampValueLow", &low), ZYT_SUCCESS);
        now = (uint64_t{high} << 32) | low;
    });
    auto& camera = open(kMono);
    auto handler = attach(camera);
    auto request = startRequest(kMono);
    request.hasGateTime = true;
    // Far enough ahead that the start is done before the gate opens, also in a slow sanitizer build on a
    // busy machine (a gate already past opens at once, with a later first timestamp); off the latched
    // time's grid on purpose.
    const uint64_t leadNs = 500'000'000ull * testing_support::kSanitizerSlowdown;
    request.gateTime = now + leadNs + 12'345;
    request.ptpSyncThresholdUs = 250;
    const auto reply = camera.startStreaming(request);
    ASSERT_EQ(reply.result.error, tessel::SUCCESS);
    EXPECT_TRUE(reply.ptpGated);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 2; }));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    ASSERT_EQ(camera.close(), 0);

    EXPECT_EQ(gateRegisters(kMono), request.gateTime);
    EXPECT_EQ(handler->seen()[0].timestamp, request.gateTime);
    EXPECT_TRUE(logs_.has("[debug] " + cam(kMono) + "PTP sync threshold: 250000ns"));
}

TEST_F(CameraStreaming, GateConfigurationWithoutPtpSlaveIsNotGated) {
    setGateConfiguration(kColour); // PTP "Off"
    auto& camera = open(kColour);
    const auto reply = camera.startStreaming(startRequest(kColour));
    EXPECT_EQ(reply.result.error, tessel::SUCCESS);
    EXPECT_FALSE(reply.ptpGated);
    EXPECT_FALSE(logs_.has("[debug] " + cam(kColour) + "Camera settings ok for PTP, setting gate time"));
}

// --- frames-in-flight limit
// ----------------------------------------------------------------------------------

TEST_F(CameraStreaming, SmallBufferAdapterLimitsToBufferCountMinusOne) {
    auto& camera = open(kOther); // behind an adapter of PCI vendor 5313: 20 buffers
    EXPECT_EQ(camera.computeFrameLimit(), 19);
    start(camera);
    EXPECT_EQ(camera.dispatcher().getFrameLimit(), 19u);
    EXPECT_TRUE(
        logs_.has("[debug] " + cam(kOther) + "Ring buffer factor/capacity: 18/19 during start streaming"));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kOther, kSmallBuffers); }));
}

TEST_F(CameraStreaming, FiveHundredBuffersLimitByTheRingFactor) {
    auto& wide = open(kMono); // 32768-byte frames: the factor-18 capacity holds 63,711 of them
    EXPECT_EQ(wide.computeFrameLimit(), static_cast<int32_t>(kBuffers - 1));
    // The Part's example: 500 buffers, factor 18, 10,000,000-byte frames.
    EXPECT_EQ(computeFramesInFlightLimit(0, 500, 10'000'000, 18), 207);

    cameras_.clear();
    // Factor 6: 7964 << 6 = 509,696 bytes hold 15 frames of 32768 bytes; one fewer may be lent.
    auto& narrow = open(kMono, defaultSettings(), 6);
    EXPECT_EQ(narrow.computeFrameLimit(), 14);
    auto handler = attach(narrow, 1000ms); // holds every frame for a second
    start(narrow);
    EXPECT_TRUE(
        logs_.has("[debug] " + cam(kMono) + "Ring buffer factor/capacity: 6/14 during start streaming"));
    ASSERT_TRUE(waitFor([&] { return narrow.getStatus().missedFrames >= 5; }));
    EXPECT_EQ(handler->maxHeld(), 14u);
    EXPECT_EQ(narrow.dispatcher().lentBufferCount(), 14u);
    EXPECT_GT(logs_.count(cam(kMono) +
                          "Dispatcher exceeded limit of 14 frames to be handled. Currently handling 14"),
              0u);
    // Frames over the limit go straight back: the SDK never runs out of buffers. That holds while the
    // streaming thread keeps up with 200 frames a second, which a ThreadSanitizer build on a busy machine
    // does not always do (it once fell 2.4 s behind); there the rest of the test still runs.
    if (!testing_support::kThreadSanitizer) {
        EXPECT_EQ(quorvane_sim::streamStats(kMono).framesWithoutBuffer, 0u);
    }
}

TEST_F(CameraStreaming, UnusableRingFactorRefusesTheStart) {
    auto& camera = open(kMono, defaultSettings(), 40);
    const auto reply = camera.startStreaming(startRequest(kMono));
    EXPECT_EQ(reply.result.error, tessel::INVALID);
    EXPECT_NE(tessel::readText(reply.result.message).find("ring buffer factor 40"), std::string::npos);
    EXPECT_EQ(camera.getState(), Open);
}

// --- threads
// -------------------------------------------------------------------------------------------------

TEST_F(CameraStreaming, StreamingThreadRunsOnTheStreamCpu) {
    const int32_t cpu = std::thread::hardware_concurrency() > 1 ? 1 : 0;
    auto& camera = open(kMono, defaultSettings(cpu));
    EXPECT_EQ(camera.streamingThreadCpuMask(), uint64_t{1} << cpu);
    EXPECT_EQ(quorvane_sim::streamStats(kMono).producerCpuMask, uint64_t{1} << cpu);
    camera.close();
    EXPECT_EQ(camera.streamingThreadCpuMask(), 0u);
}

// --- GPU staging and line reorder
// ----------------------------------------------------------------------------

TEST_F(CameraStreaming, GpuRingStagesEveryFrameOneAfterTheOther) {
    auto settings = defaultSettings();
    settings.gpuDeviceId = 0; // the emulated GPU (LUMORA_GPU_EMULATION=1)
    settings.gpuDirect = false;
    settings.ringBufferFactor = 10; // 8,192,000 bytes: 250 frames before the ring wraps
    auto& camera = open(kMono, settings);
    auto handler = attach(camera, 10ms);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 20; }));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);

    const auto seen = handler->seen();
    for (std::size_t i = 0; i + 1 < 20; ++i) {
        EXPECT_EQ(seen[i + 1].image - seen[i].image, static_cast<std::ptrdiff_t>(kMonoFrameBytes)) << i;
    }
    for (std::size_t i = 0; i < 20; ++i) {
        // The staged copy carries the frame's own stamp; the descriptor still names the SDK buffer.
        EXPECT_TRUE(seen[i].stampValid) << i;
        EXPECT_EQ(seen[i].stamp.frameId, seen[i].frameId) << i;
        EXPECT_NE(seen[i].bufferHandle, nullptr);
    }
    EXPECT_EQ(camera.getStatus().droppedFrames, 0);
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
}

// While one staged frame is lent out the next is staged behind it: a ring that cannot hold two frames of the
// camera's size is refused at open, with the numbers in the reply.
TEST_F(CameraStreaming, OpenRefusesAGpuRingSmallerThanTwoFrames) {
    struct Case {
        int32_t factor;
        int32_t error;
    };
    for (const auto c : {Case{0, tessel::INVALID},    // 8000 bytes: not even one 32768-byte frame
                         Case{3, tessel::INVALID},    // 64,000 bytes: one frame, not two
                         Case{4, tessel::SUCCESS}}) { // 128,000 bytes: three frames
        auto settings = defaultSettings();
        settings.gpuDeviceId = 0;
        settings.gpuDirect = false;
        settings.ringBufferFactor = c.factor;
        CZytCamera camera(kMono, DirLinkFunction{}, nullptr, 18);
        const auto result = camera.open(sim_test::recordOf(kMono), settings, false);
        EXPECT_EQ(result.error, c.error) << c.factor;
        if (c.error != tessel::SUCCESS) {
            const uint64_t capacity = uint64_t{8000} << c.factor;
            EXPECT_EQ(
                tessel::readText(result.message),
                fmt::format("The GPU ring buffer of {} bytes (ring buffer factor {}) cannot hold two frames "
                            "of 32768 bytes. Please, make sure to increase the ring buffer factor! Closing "
                            "camera.",
                            capacity, c.factor));
            EXPECT_EQ(camera.getState(), Closed) << c.factor;
        }
    }
}

// Opened with a small frame, the camera may be set to frames larger than its ring later: each is dropped.
TEST_F(CameraStreaming, FrameTheRingCannotHoldIsDropped) {
    configure(kMono, [](Quorvane::CQuorvaneCamera& device) {
        EXPECT_EQ(ZYT_CameraSetUInt32(&device, "Width", 64), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraSetUInt32(&device, "Height", 32), ZYT_SUCCESS);
    });
    auto settings = defaultSettings();
    settings.gpuDeviceId = 0;
    settings.gpuDirect = false;
    settings.ringBufferFactor = 0; // 8000 bytes: two 2048-byte frames, not one 32768-byte frame
    auto& camera = open(kMono, settings);
    for (const auto& [name, value] : {std::pair{"Width", 256u}, std::pair{"Height", 128u}}) {
        tessel::CAMERA_PARAMETER parameter;
        GeneralUtility::CopyStringToCharArray(name, parameter.name);
        parameter.dataType = ParamTypeUInt32;
        std::memcpy(parameter.value, &value, sizeof(value));
        ASSERT_EQ(camera.setParameter(parameter), tessel::SUCCESS) << name;
    }
    auto handler = attach(camera);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return camera.getStatus().droppedFrames >= 3; }));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    EXPECT_EQ(handler->seenCount(), 0u);
    EXPECT_TRUE(logs_.has(
        "[error] " + cam(kMono) +
        "Failed to enqueue or get frame id to/from GPU ring buffer 1. The GPU ring buffer size of 8000 "
        "bytes does not have enough memory to store the requested data of size 32768 bytes. Please, "
        "make sure to increase the ring buffer factor for allocating more memory!"));
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kMono, kBuffers); }));
}

TEST_F(CameraStreaming, ReorderedFramesFreeTheSdkBufferAtOnce) {
    auto& camera = open(kReorder);
    ASSERT_TRUE(camera.hasLineReorder());
    // Holds its pool frames until it is stopped at the teardown, so no SDK buffer can come back through it.
    auto handler = attach(camera, 1h);
    start(camera);
    ASSERT_TRUE(waitFor([&] { return handler->seenCount() >= 10; }));
    ASSERT_EQ(camera.stopStreaming().error, tessel::SUCCESS);
    // Every SDK buffer comes back although the handler still holds its frames: it holds pool frames. The
    // streaming thread may still be reordering the last frame it took when the stop returns, hence the wait.
    EXPECT_TRUE(waitFor([&] { return allBuffersInSdk(kReorder, kBuffers); }));
    EXPECT_GT(handler->heldCount(), 0u);
    const auto seen = handler->seen();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].frameId, i + 1);
        EXPECT_EQ(seen[i].lost, 0u);
    }
    EXPECT_EQ(camera.getStatus().droppedFrames, 0);
}

} // namespace
