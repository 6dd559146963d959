/*
 * Checks firmware and XML updates of a simulated camera through CQuorvaneCamera. The Update
 * fixture writes a small temporary image file and opens the colour camera in maintenance mode
 * before each test. Each test scripts the simulator with setFirmwareScript and passes collect with
 * reports_ as the callback context, so every report is stored as a (code, value) pair. The tests
 * then compare that sequence and the call's return code against what the script implies.
 */
#include "SimTestSupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace sim_test;
using Quorvane::CQuorvaneCamera;

// One callback report without its text, so whole sequences can be compared with EXPECT_EQ through
// the defaulted operator==.
struct Report {
    int32_t code;
    int32_t value;
    bool operator==(const Report&) const = default;
};

// Matches the update callback signature; context must be the test's std::vector<Report>, and the
// text argument is dropped.
void collect(void* context, int32_t code, int32_t value, const char* /*text*/) {
    static_cast<std::vector<Report>*>(context)->push_back({code, value});
}

class Update : public SimRigTest {
protected:
    void SetUp() override {
        SimRigTest::SetUp();
        // The process id in the name keeps test processes running in parallel from sharing one
        // file; the content only needs to exist.
        file_ = std::filesystem::temp_directory_path() / ("quorvane-fw-" + std::to_string(getpid()) + ".bin");
        std::ofstream(file_) << "image";
        // The server opens the camera for an update as a control-only connection.
        camera_.MaintenanceMode = true;
        const auto record = recordOf(kColour);
        // Opening must succeed here or every test body would run against an unopened camera.
        ASSERT_EQ(ZYT_CameraOpen(&camera_, &record, nullptr), ZYT_SUCCESS);
    }
    void TearDown() override {
        // The file is removed before the base teardown runs, while the path is still valid.
        std::filesystem::remove(file_);
        SimRigTest::TearDown();
    }
    std::filesystem::path file_;
    CQuorvaneCamera camera_;
    std::vector<Report> reports_;
};

TEST_F(Update, ASuccessfulFirmwareUpdateReportsStartProgressAndDone) {
    quorvane_sim::FirmwareScript script;
    script.progress = {10, 60, 100};
    script.stepDelayMs = 0;
    script.newVersion = "4.0.1";
    quorvane_sim::setFirmwareScript(kColour, script);
    ASSERT_EQ(camera_.FirmwareUpgrade(file_.c_str(), false, &collect, &reports_), ZYT_SUCCESS);
    // Each scripted progress value arrives as its own code-2 report between the opening {1, 0} and
    // the closing {4, 0}.
    EXPECT_EQ(reports_, (std::vector<Report>{{1, 0}, {2, 10}, {2, 60}, {2, 100}, {4, 0}}));
    char version[32];
    // Reading the version afterwards shows the simulated device took the script's newVersion once
    // the update succeeded.
    ASSERT_EQ(ZYT_CameraGetString(&camera_, "DeviceFirmwareVersion", version, sizeof version), ZYT_SUCCESS);
    EXPECT_STREQ(version, "4.0.1");
}

TEST_F(Update, ADeviceFailureIsReportedWithItsExceptionAndFinalCode) {
    quorvane_sim::FirmwareScript script;
    script.progress = {10, 20};
    script.stepDelayMs = 0;
    script.exceptionCode = 9;
    script.finalResult = 5;
    quorvane_sim::setFirmwareScript(kColour, script);
    EXPECT_EQ(camera_.ProgramXML(file_.c_str(), &collect, &reports_), ZYT_ERR_UPDATE_FAILED);
    // The exception report {3, 9} comes after the first progress step and before the second, and
    // the last report carries finalResult 5 rather than 0.
    EXPECT_EQ(reports_, (std::vector<Report>{{1, 0}, {2, 10}, {3, 9}, {2, 20}, {4, 5}}));
    EXPECT_TRUE(quorvane_sim::lastXmlPath(kColour).empty())
        << "a failed XML update keeps the old description";
}

TEST_F(Update, AnXmlUpdateIsRecorded) {
    quorvane_sim::FirmwareScript script;
    script.stepDelayMs = 0;
    quorvane_sim::setFirmwareScript(kColour, script);
    // A script that sets only the delay leaves progress at its default, so the count below pins
    // how many reports that default produces.
    ASSERT_EQ(camera_.ProgramXML(file_.c_str(), &collect, &reports_), ZYT_SUCCESS);
    EXPECT_EQ(reports_.front(), (Report{1, 0}));
    EXPECT_EQ(reports_.back(), (Report{4, 0}));
    // Seven reports: the start and done reports plus five in between.
    EXPECT_EQ(reports_.size(), 7u);
    EXPECT_EQ(quorvane_sim::lastXmlPath(kColour), file_.string());
}

TEST_F(Update, NoUpdateStartsWithoutItsFileAConnectionOrWhileStreaming) {
    // The missing file is refused before any report is made.
    EXPECT_EQ(camera_.FirmwareUpgrade("/nonexistent/fw.bin", false, &collect, &reports_), ZYT_ERR_FILE);
    EXPECT_TRUE(reports_.empty());

    StreamingCamera streaming(kMono, 1);
    ASSERT_EQ(streaming.result, ZYT_SUCCESS);
    // A camera that is streaming refuses the update with ZYT_ERR_BUSY.
    EXPECT_EQ(streaming.camera.FirmwareUpgrade(file_.c_str(), false, &collect, &reports_), ZYT_ERR_BUSY);

    // Never opened, so the update is refused as not connected.
    CQuorvaneCamera closed;
    EXPECT_EQ(closed.ProgramXML(file_.c_str(), &collect, &reports_), ZYT_ERR_NOT_CONNECTED);
    // Checked after all three refusals, so neither the busy nor the not-connected path added a
    // report.
    EXPECT_TRUE(reports_.empty());
}

} // namespace
