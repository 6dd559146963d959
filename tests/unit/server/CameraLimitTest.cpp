// The camera registry holds at most 64 cameras, whatever discovery finds.

#include "control/CaptureController.h"

#include "PollUntil.h"

#include <gtest/gtest.h>
#include <quorvane_sim/SimControl.h>

using namespace std::chrono_literals;

namespace {

// Checks that the capture controller registers at most 64 cameras. It loads a simulated rig of 65
// cameras on one port, opens the first 64, and makes one stop answering so that the 65th is
// discovered. Opening that 65th is refused with OUT_OF_RANGE, and the cameras already registered
// stay.
constexpr uint32_t kFirstSerial = 51000001;
constexpr int kCameras = 65;

std::string rigOf65Cameras() {
    std::string cameras;
    for (int i = 0; i < kCameras; ++i) {
        // A comma goes before every record except the first, so the array stays valid JSON.
        cameras += (i == 0 ? "" : ",") + std::string(R"({"serial": )") + std::to_string(kFirstSerial + i) +
                   R"(, "model": "QV-2300M", "adapter": {"deviceId": 1, "port": 0}, "ip": "192.168.101.)" +
                   std::to_string(10 + i) + R"(", "sensor": [64, 64]})";
    }
    return R"({"ports": [{"deviceId": 1, "port": 0, "address": "192.168.101.1"}], "cameras": [)" + cameras +
           "]}";
}

bool discovered(CCaptureController& controller, uint32_t serial) {
    return controller.findDiscoveredDevice(serial).has_value();
}

TEST(CameraRegistry, TheSixtyFifthCameraIsRefused) {
    quorvane_sim::loadRigJson(rigOf65Cameras());
    {
        CCaptureController controller;
        // The assertion below re-checks after the wait, so a wait that ran out fails the test
        // there.
        testing_support::pollUntil([&] { return discovered(controller, kFirstSerial); }, 20s, 20ms);
        ASSERT_TRUE(discovered(controller, kFirstSerial));
        // Fills the registry to 64; the streamed index names the camera that failed to open.
        for (int i = 0; i < 64; ++i) {
            tessel::OpenCameraRequestInfo request;
            request.serial = kFirstSerial + static_cast<uint32_t>(i);
            ASSERT_EQ(controller.openCamera(request).result.error, tessel::SUCCESS) << i;
        }
        // Discovery lists 64 devices at most: the 65th shows only once a registered camera stops answering.
        EXPECT_FALSE(discovered(controller, kFirstSerial + 64));
        // Stopping the first camera's heartbeat frees a discovery slot, so the 65th camera becomes
        // visible and can be asked for.
        quorvane_sim::loseHeartbeat(kFirstSerial);
        testing_support::pollUntil([&] { return discovered(controller, kFirstSerial + 64); }, 20s, 20ms);
        ASSERT_TRUE(discovered(controller, kFirstSerial + 64));

        tessel::OpenCameraRequestInfo request;
        request.serial = kFirstSerial + 64;
        const auto response = controller.openCamera(request);
        // The refusal still echoes the requested serial, and the camera must not appear in the
        // registry.
        EXPECT_EQ(response.result.error, tessel::OUT_OF_RANGE);
        EXPECT_EQ(response.serial, kFirstSerial + 64);
        EXPECT_FALSE(controller.hasCamera(kFirstSerial + 64));
        // A camera whose heartbeat kept going stays registered after the refusal.
        EXPECT_TRUE(controller.hasCamera(kFirstSerial + 1));
    }
    // Runs after the block closes, so the controller is destroyed while the simulated rig is still
    // loaded.
    quorvane_sim::resetRig();
}

} // namespace
