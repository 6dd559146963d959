#pragma once
// A small simulated rig for the SDK tests: tiny sensors and fast frame rates keep every test quick.

#include "PollUntil.h"

#include <Quorvane/QuorvaneCamera.h>
#include <quorvane_sim/SimControl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace sim_test {

inline constexpr uint32_t kMono = 31000001;    // Mono8 256 x 128 behind ZYT 1:0, PTP slave
inline constexpr uint32_t kColour = 31000002;  // BayerRG8 128 x 64 behind ZYT 1:1
inline constexpr uint32_t kReorder = 31000003; // "KV-0800M", GSPINT4521 read-out, behind ZYT 1:1
inline constexpr uint32_t kOther = 31000004;   // behind another maker's adapter (PCI 5313), no "OffsetY"

std::string smallRigJson();

// Every listed device, own subnets only or all.
std::vector<GigEVisionDeviceInfo> listDevices(bool includeOtherSubnets);
// The discovery record of a serial; fails the test when it is not listed.
GigEVisionDeviceInfo recordOf(uint32_t serial);

// The SDK tests wait for the simulated cameras' threads with the shared poll.
using testing_support::pollUntil;

// Loads the small rig before each test and puts the default back after it.
class SimRigTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An open camera with an open stream and `count` queued buffers of the current image size.
class StreamingCamera {
public:
    StreamingCamera(uint32_t serial, size_t count);
    ~StreamingCamera();
    StreamingCamera(const StreamingCamera&) = delete;
    StreamingCamera& operator=(const StreamingCamera&) = delete;

    Quorvane::CQuorvaneCamera camera;
    std::vector<Quorvane::CQuorvaneFrame> buffers;
    ZYT_ERROR result = ZYT_SUCCESS; // first failure while setting up

    ZYT_ERROR start() { return ZYT_CameraExecuteCommand(&camera, "AcquisitionStart"); }
    ZYT_ERROR stop() { return ZYT_CameraExecuteCommand(&camera, "AcquisitionStop"); }
    // Takes a frame, keeps its stamp in lastStamp and queues its buffer straight back.
    ZYT_ERROR next(Quorvane::CQuorvaneFrame& frame, uint32_t waitMs = 2000);
    quorvane_sim::FrameStamp lastStamp{};
    bool lastStampValid = false;
};

} // namespace sim_test
