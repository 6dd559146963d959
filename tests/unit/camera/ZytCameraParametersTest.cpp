// Camera parameters that need control over the simulated device: lens timing, the look-up table, the
// geometry that sizes the frame limit, and a camera that is not connected.

#include "LogCapture.h"
#include "SimTestSupport.h"
#include "camera/ZytCamera.h"
#include "files/FrameFiles.h"
#include "frames/FramesInFlight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sim_test;
using testing_support::LogCapture;

// Builds a uint32 parameter. The name is copied into the name field, and the value's four bytes,
// in host byte order, go into the start of the value field.
tessel::CAMERA_PARAMETER uint32Parameter(const char* name, uint32_t value) {
    tessel::CAMERA_PARAMETER parameter;
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    parameter.dataType = ParamTypeUInt32;
    std::memcpy(parameter.value, &value, sizeof(value));
    return parameter;
}

// An enumeration parameter carries the name of its entry as text in the value field.
tessel::CAMERA_PARAMETER enumParameter(const char* name, const char* entry) {
    tessel::CAMERA_PARAMETER parameter;
    GeneralUtility::CopyStringToCharArray(name, parameter.name);
    parameter.dataType = ParamTypeEnumeration;
    GeneralUtility::CopyStringToCharArray(entry, parameter.value);
    return parameter;
}

// Reads back the four bytes that uint32Parameter writes.
uint32_t uint32Value(const GetParameterResponseInfo& response) {
    uint32_t value = 0;
    std::memcpy(&value, response.parameter.value, sizeof(value));
    return value;
}

class CameraParameters : public SimRigTest {
protected:
    // Passed both to the camera and to computeFramesInFlightLimit, so the test's limit uses the
    // same factor the camera was built with.
    static constexpr int32_t kRingFactor = 4;

    void TearDown() override {
        camera_.reset();
        SimRigTest::TearDown();
    }
    CZytCamera& open(uint32_t serial) {
        camera_ = std::make_unique<CZytCamera>(serial, DirLinkFunction{}, nullptr, kRingFactor);
        const auto result = camera_->open(recordOf(serial), tessel::CAMERA_CONFIGURATION{}, true);
        EXPECT_EQ(result.error, tessel::SUCCESS) << tessel::readText(result.message);
        return *camera_;
    }
    // The LUT entry the camera holds at an index.
    uint32_t lutAt(uint32_t index) {
        // LUTIndex must be set before LUTValue is read, because the value read is the one at the
        // selected index.
        EXPECT_EQ(camera_->setParameter(uint32Parameter("LUTIndex", index)), tessel::SUCCESS);
        return uint32Value(camera_->getParameter("LUTValue"));
    }
    std::unique_ptr<CZytCamera> camera_;
};

TEST_F(CameraParameters, LensSetsWaitUntilTheLensStopsAndGiveUpAfterFiftyChecks) {
    struct Case {
        const char* name;
        uint32_t lensMoveMs;
        int32_t expected;
    };
    const Case cases[] = {
        {"Focus", 20, tessel::SUCCESS},
        {"Iris", 20, tessel::SUCCESS},
        // Fifty checks 5 ms apart cannot outlast a 3 s move.
        {"Focus", 3000, tessel::CAM_GVCP},
        {"Iris", 3000, tessel::CAM_GVCP},
    };
    auto& camera = open(kMono);
    // One camera serves all four cases; only the simulated lens move time changes between them.
    for (const auto& c : cases) {
        auto faults = quorvane_sim::faults(kMono);
        faults.lensMoveMs = c.lensMoveMs;
        quorvane_sim::setFaults(kMono, faults);
        LogCapture log;
        // Each set moves the lens to 40 and waits for LensBusy to clear. A 20 ms move ends within
        // the checks; a 3000 ms move does not, and the set gives CAM_GVCP.
        EXPECT_EQ(camera.setParameter(uint32Parameter(c.name, 40)), c.expected)
            << c.name << " " << c.lensMoveMs;
        const std::string timeout = std::string("[error] [31000001] Error setting '") + c.name +
                                    "': LensBusy check timed out after 50 checks, ZYT_ERROR: 2147483647";
        // The timeout line must be logged when the set fails and must be absent when it succeeds.
        EXPECT_EQ(log.hasLine(timeout), c.expected != tessel::SUCCESS) << c.name << " " << c.lensMoveMs;
        if (c.expected == tessel::SUCCESS) {
            // Starts true, so the check fails unless the read writes a cleared flag into the first
            // byte.
            bool busy = true;
            std::memcpy(&busy, camera.getParameter("LensBusy").parameter.value, 1);
            EXPECT_FALSE(busy) << "the set returns once the lens has stopped";
        }
    }
}

TEST_F(CameraParameters, SizeChangesReachTheGeometryAndSoTheFrameLimit) {
    auto& camera = open(kMono); // Mono8 256 x 128
    const auto& geometry = camera.geometry();
    // Recomputed from the live geometry on each call, so it follows every size change below.
    auto frameLimit = [&] {
        return computeFramesInFlightLimit(
            0, 500,
            GeneralUtility::FrameSizeInBytes(geometry.width, geometry.height, geometry.pixelFormat.load()),
            kRingFactor);
    };
    ASSERT_EQ(geometry.width, 256u);
    ASSERT_EQ(geometry.height, 128u);
    // The limit at 256 x 128. A narrower frame is smaller, so it must allow more frames in flight.
    const int32_t fullFrameLimit = frameLimit();

    // 100 is corrected onto the width's grid (minimum 64, increment 16) before it is written and copied.
    EXPECT_EQ(camera.setParameter(uint32Parameter("Width", 100)), tessel::SUCCESS);
    // 100 - 64 is 36, which holds two whole steps of 16, so the width lands on 64 + 32 = 96.
    EXPECT_EQ(geometry.width, 96u);
    EXPECT_GT(frameLimit(), fullFrameLimit);
    EXPECT_EQ(camera.setParameter(uint32Parameter("Height", 64)), tessel::SUCCESS);
    // 64 rows is accepted as it stands.
    EXPECT_EQ(geometry.height, 64u);
    EXPECT_EQ(camera.setParameter(uint32Parameter("FrameRate", 50)), tessel::SUCCESS);
    EXPECT_EQ(geometry.frameRate, 50u);

    // Sub-sampling rescales the image on the camera; the dimensions are read back, maxima included.
    const tessel::CAMERA_PARAMETER subSample[] = {enumParameter("SubSample", "SubSample2x2")};
    const auto response = camera.setParameters(subSample);
    EXPECT_EQ(response.error, tessel::SUCCESS);
    // The maxima halve from 256 x 128 to 128 x 64, and the height halves from 64 to 32.
    EXPECT_EQ(geometry.maxWidth, 128u);
    EXPECT_EQ(geometry.maxHeight, 64u);
    EXPECT_EQ(geometry.width, 64u); // halved to 48, but no narrower than the minimum of 64
    EXPECT_EQ(geometry.height, 32u);
    std::vector<std::string> changed;
    for (const auto& name : response.invalidParameters) {
        changed.emplace_back(name);
    }
    // The names that came back, compared in exactly this order. SubSample, the parameter that was
    // set, is not among them.
    EXPECT_EQ(changed, (std::vector<std::string>{"Height", "HeightMax", "OffsetX", "OffsetY", "PayloadSize",
                                                 "Width", "WidthMax"}));
}

TEST_F(CameraParameters, LookUpTableIsCutToTheIndexRangeAndEachValueCorrected) {
    auto& camera = open(kMono); // 12-bit table: indices and values 0 .. 4095
    // 5000 entries is more than the 4096 indices. Entry i holds 4095 - i % 4096, so index 0 holds
    // 4095 and index 4095 holds 0.
    std::vector<uint32_t> table(5000);
    for (uint32_t i = 0; i < table.size(); ++i) {
        table[i] = 4095 - (i % 4096);
    }
    // Far above the 12-bit range. Without the clamp, index 7 would hold 4088.
    table[7] = 70000;
    LogCapture log;
    EXPECT_EQ(camera.setLut(table), tessel::SUCCESS);
    EXPECT_TRUE(
        log.hasLine("[warning] [31000001] Number of log entries 5000 exceeds max of 4095. Setting to max"));
    EXPECT_TRUE(log.hasLine("[warning] [31000001] LUT value 70000 exceeds max of 4095. Setting to max"));
    EXPECT_TRUE(log.hasLine("[info] [31000001] LUT programmed successfully"));
    // 4095 at index 0 and 0 at index 4095 show the table was written in order. 4095 at index 7
    // shows the clamp.
    EXPECT_EQ(lutAt(0), 4095u);
    EXPECT_EQ(lutAt(7), 4095u);
    EXPECT_EQ(lutAt(4095), 0u);
}

// Every table entry writes two nodes; however many tables are uploaded before the next parameter set, each
// changed node is noted once, and that set still names the nodes others changed.
TEST_F(CameraParameters, RepeatedTableUploadsNoteEachChangedNodeOnce) {
    auto& camera = open(kMono);
    const std::vector<uint32_t> table(256, 100);
    EXPECT_EQ(camera.setLut(table), tessel::SUCCESS);
    // The count of noted node names after a single upload.
    const std::size_t afterOne = camera.changedNameCount();
    for (int upload = 0; upload < 20; ++upload) {
        ASSERT_EQ(camera.setLut(table), tessel::SUCCESS);
    }
    // Twenty further uploads of the same table add no new name.
    EXPECT_EQ(camera.changedNameCount(), afterOne);
    EXPECT_EQ(afterOne, 2u); // LUTIndex and LUTValue

    // The set clears what the uploads noted: only the nodes the width moved are named, never the width.
    const tessel::CAMERA_PARAMETER width[] = {uint32Parameter("Width", 128)};
    const auto response = camera.setParameters(width);
    EXPECT_EQ(response.error, tessel::SUCCESS);
    std::vector<std::string> changed;
    for (const auto& name : response.invalidParameters) {
        changed.emplace_back(name);
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"OffsetX", "PayloadSize"}));
}

TEST_F(CameraParameters, LookUpTableValuesFollowTheValueGridOrAnyValueWithoutOne) {
    struct Case {
        const char* range; // "featureRanges" entry of "LUTValue"
        uint32_t entry;
        uint32_t written;
        const char* warning; // empty: none about the increment
    };
    const Case cases[] = {
        {"[1, 4095, 4]", 38, 37, "LUT value 38 is not an increment of 4, setting to 37"},
        {"[1, 4095, 4]", 37, 37, ""},
        {"[1, 4095, 4]", 0, 1, ""},
        // A device that reports no increment must neither stop the table nor bend its values.
        {"[0, 4095, 0]", 38, 38, ""},
    };
    for (const auto& c : cases) {
        // The rig is reloaded for each case with one camera, kMono's serial 31000001. Its LUTValue
        // range is the case's triple of minimum, maximum and increment.
        quorvane_sim::loadRigJson(std::string(R"({
          "ports": [ { "deviceId": 1, "port": 0, "address": "10.10.1.1" } ],
          "cameras": [ { "serial": 31000001, "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.10.1.11",
                         "sensor": [256, 128], "featureRanges": { "LUTValue": )") +
                                  c.range + "} } ] }");
        auto& camera = open(kMono);
        LogCapture log;
        // Two equal entries, so that index 1 holds a written value the read below can check.
        const std::vector<uint32_t> table = {c.entry, c.entry};
        EXPECT_EQ(camera.setLut(table), tessel::SUCCESS) << c.range << " " << c.entry;
        // On the grid 1, 5, ..., 37, 41, the value 38 is off the grid and comes down to 37. 0 is
        // below the minimum and comes up to 1 without an increment warning. With increment 0, the
        // 38 is written unchanged.
        EXPECT_EQ(lutAt(1), c.written) << c.range << " " << c.entry;
        const auto lines = log.lines();
        const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("is not an increment of") != std::string::npos;
        });
        EXPECT_EQ(warned, *c.warning != '\0') << c.range << " " << c.entry;
        if (*c.warning != '\0') {
            EXPECT_TRUE(log.hasLine(std::string("[warning] [31000001] ") + c.warning));
        }
        // The camera is closed before the next pass reloads the rig.
        camera_.reset();
    }
}

TEST_F(CameraParameters, ACameraThatIsNotOpenRefusesOrFailsThroughTheSdk) {
    CZytCamera camera(kMono, DirLinkFunction{}, nullptr, kRingFactor);
    LogCapture log;
    tessel::CAMERA_PARAMETER list[300];
    int32_t count = -1;
    // Refused with PERMISSION, and the count, which was -1 going in, is set to 0.
    EXPECT_EQ(camera.getParameterList(list, count), tessel::PERMISSION);
    EXPECT_EQ(count, 0);
    const char names[1][32] = {"Width"};
    // A batch read on a camera that is not open returns no values.
    EXPECT_TRUE(camera.getParameters(names).empty());
    const tessel::CAMERA_PARAMETER gain[] = {uint32Parameter("Gain", 8)};
    const auto set = camera.setParameters(gain);
    EXPECT_EQ(set.error, tessel::PERMISSION);
    // The refused set names no changed nodes.
    EXPECT_TRUE(set.invalidParameters.empty());
    const std::vector<uint32_t> table(16, 1);
    EXPECT_EQ(camera.setLut(table), tessel::PERMISSION);

    // The single-parameter and clock operations have no state check: the SDK answers for them.
    EXPECT_EQ(camera.getParameter("Width").error, tessel::CAM_GVCP);
    // The set fails when the SDK cannot give the bounds for Gain, and the log line carries the
    // SDK's code.
    EXPECT_EQ(camera.setParameter(gain[0]), tessel::CAM_GVCP);
    EXPECT_TRUE(log.hasLine("[error] [31000001] Error setting 'Gain': Failed to get bounds, ZYT_ERROR: 3"));
    const auto timestamp = camera.getCurrentTimestamp();
    EXPECT_EQ(timestamp.serial, kMono);
    // The timestamp reply keeps the serial but carries GENERAL and a zero timestamp.
    EXPECT_EQ(timestamp.error, tessel::GENERAL);
    EXPECT_EQ(timestamp.timestamp, 0u);
    EXPECT_TRUE(log.hasLine("[error] [31000001] Failed to latch GEV timestamp"));
}

} // namespace
