// Firmware and XML updates of an in-process camera, with the simulated device's update script.

#include "LogCapture.h"
#include "SimTestSupport.h"
#include "TempDir.h"
#include "camera/ZytCamera.h"
#include "tessel/GeneralUtility.h"

#include <quorvane_sim/SimControl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace sim_test;
using namespace std::chrono_literals;
using testing_support::LogCapture;

// Each test gets a temporary directory holding a small image file, plus a CZytCamera on the kMono
// simulated device that is opened only when the test calls open().
class CameraFirmware : public SimRigTest {
protected:
    void SetUp() override {
        SimRigTest::SetUp();
        // Writes the file the updates point at, so only the missing-file case sees a path that
        // does not exist.
        std::ofstream(image_) << "image";
    }
    void TearDown() override {
        // The camera is destroyed before the rig it talks to.
        camera_.reset();
        SimRigTest::TearDown();
    }
    CZytCamera& open() {
        // Replaces any camera from an earlier call, so each pass of the first test's loop starts
        // with a fresh camera.
        camera_ = std::make_unique<CZytCamera>(kMono, DirLinkFunction{}, nullptr, 4);
        const auto result = camera_->open(recordOf(kMono), tessel::CAMERA_CONFIGURATION{}, true);
        EXPECT_EQ(result.error, tessel::SUCCESS) << tessel::readText(result.message);
        return *camera_;
    }
    tessel::FirmwareFileInfo file(int32_t type) const {
        tessel::FirmwareFileInfo info;
        // The type is cast from a plain integer, so that an undefined value (2 below) can reach
        // the camera.
        info.type = static_cast<tessel::FirmwareUpdateType>(type);
        GeneralUtility::CopyStringToCharArray(image_.string(), info.path);
        return info;
    }
    void waitClosed() {
        // Checks every 5 ms for up to 5 s and then asserts, so a camera that never closes fails
        // here instead of hanging the test.
        pollUntil([&] { return camera_->getState() == Closed; }, 5s, 5ms);
        ASSERT_EQ(camera_->getState(), Closed);
    }

    testing_support::TempDir dir_;
    std::filesystem::path image_ = dir_.path() / "image.bin";
    std::unique_ptr<CZytCamera> camera_;
};

TEST_F(CameraFirmware, AFailedFinalReportAndAnInvalidTypeEndClosedWithTheirStatus) {
    struct Case {
        const char* name;
        int32_t type;
        tessel::FirmwareUpdateStatus expected;
    };
    const Case cases[] = {
        {"device rejects",
         tessel::FIRMWARE_IMAGE,
         {0, 100, tessel::FIRMWARE_UPDATE, "Device rejected the update"}},
        {"invalid type", 2, {0, 0, tessel::INVALID, "Invalid Firmware update type"}},
    };
    for (const auto& c : cases) {
        auto faults = quorvane_sim::faults(kMono);
        // Both cases run against the same device behaviour: progress 10, 10, 20 with 1 ms between
        // steps and a final result of 5. The device-rejects case expects that result to end as a
        // rejection. The faults are set before open.
        faults.firmware.progress = {10, 10, 20};
        faults.firmware.stepDelayMs = 1;
        faults.firmware.finalResult = 5;
        quorvane_sim::setFaults(kMono, faults);
        LogCapture log;
        open();
        // The start succeeds in both cases. The rejection and the invalid type show only in the
        // status read after the camera has closed.
        const auto started = camera_->startFirmwareUpdate(file(c.type));
        EXPECT_EQ(started.error, tessel::SUCCESS) << c.name;
        EXPECT_EQ(started.serial, kMono);
        waitClosed();
        const auto status = camera_->getUpdateStatus();
        EXPECT_EQ(status.inProgress, c.expected.inProgress) << c.name;
        EXPECT_EQ(status.progress, c.expected.progress) << c.name;
        EXPECT_EQ(status.error, c.expected.error) << c.name;
        EXPECT_EQ(tessel::readText(status.message), tessel::readText(c.expected.message)) << c.name;
        if (c.type == tessel::FIRMWARE_IMAGE) {
            const auto lines = log.lines();
            const auto progressLines = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("Firmware update, progress: ") != std::string::npos;
            });
            EXPECT_EQ(progressLines, 2) << "10, 10, 20 changes the progress twice";
        }
    }
}

TEST_F(CameraFirmware, ClosedCameraOrMissingFileIsRefusedAndLeftAsItWas) {
    camera_ = std::make_unique<CZytCamera>(kMono, DirLinkFunction{}, nullptr, 4);
    // A camera that was built but never opened is refused with PERMISSION.
    EXPECT_EQ(camera_->startFirmwareUpdate(file(tessel::FIRMWARE_IMAGE)).error, tessel::PERMISSION);

    open();
    auto missing = file(tessel::FIRMWARE_IMAGE);
    GeneralUtility::CopyStringToCharArray((dir_.path() / "missing.bin").string(), missing.path);
    // A path to no file is refused with NOT_EXIST, and the camera stays Open.
    EXPECT_EQ(camera_->startFirmwareUpdate(missing).error, tessel::NOT_EXIST);
    EXPECT_EQ(camera_->getState(), Open);
}

} // namespace
