// Camera parameters, the camera clock and the persistent address through the real server with simulated
// cameras.

#include "ServerSession.h"
#include "SimRig.h"
#include "tessel/Protocol.h"
#include "tessel/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kColour = 41000001; // persistent address stored, PTP slave, ranges replaced for the table
constexpr uint32_t kLarge = 41000002;  // more features than a list reply can carry, no persistent address

// Ranges replaced so that the correction shows on grids that do not start at 0, and on a node without one.
const char* kRig = R"({
  "ports": [ { "deviceId": 1, "port": 0, "address": "10.20.1.1" } ],
  "cameras": [
    { "serial": 41000001, "model": "QV-64C", "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.20.1.11",
      "sensor": [256, 128], "pixelFormats": ["BayerRG8", "BayerRG12"], "frameRate": 100, "maxFrameRate": 1000,
      "ptp": "Slave",
      "featureRanges": { "Gain": [0, 480, 16], "GPI_5_Debounce_Count": [1, 255, 4], "AutoSizeX": [0, 256, 0],
                         "CCMValue": [-100, 100, 8] } },
    { "serial": 41000002, "model": "QV-64M", "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.20.1.12",
      "sensor": [256, 128], "extraFeatures": 300, "persistentIp": false }
  ]
})";

tessel::CAMERA_PARAMETER parameter(const char* name, PARAM_DATA_TYPE type, int64_t value) {
    tessel::CAMERA_PARAMETER p;
    GeneralUtility::CopyStringToCharArray(name, p.name);
    p.dataType = type;
    if (type == ParamTypeInt32) {
        const auto v = static_cast<int32_t>(value);
        std::memcpy(p.value, &v, sizeof(v));
    } else {
        const auto v = static_cast<uint32_t>(value);
        std::memcpy(p.value, &v, sizeof(v));
    }
    return p;
}

template <typename T> T valueOf(const tessel::CAMERA_PARAMETER& p) {
    T v{};
    std::memcpy(&v, p.value, sizeof(v));
    return v;
}

std::vector<std::string> namesOf(const tessel::SetParametersResponseInfo& response) {
    std::vector<std::string> names;
    for (const auto& name : response.invalidParameters) {
        names.emplace_back(tessel::readText(name));
    }
    return names;
}

// The server on the rig above. The rig file is a base of its own, built before the server that reads it.
struct Session : private testing_support::SimRigFile, testing_support::ServerSession {
    Session() : SimRigFile(kRig), ServerSession(serverOptions(), 10s) {}

    // Opens a camera once the status thread has discovered it.
    void open(uint32_t serial) {
        tessel::OpenCameraRequestInfo request;
        request.serial = serial;
        ASSERT_EQ(testing_support::openWhenDiscovered(client, request).result.error, tessel::SUCCESS);
    }
    tessel::SetParametersResponseInfo set(uint32_t serial,
                                          std::initializer_list<tessel::CAMERA_PARAMETER> list) {
        SetParametersRequestInfo request;
        request.serial = serial;
        for (const auto& p : list) {
            request.parameters.push_back(p);
        }
        const auto reply = ask(SET_PARAMETERS, request);
        EXPECT_EQ(reply.header.bodySize, static_cast<int32_t>(sizeof(tessel::SetParametersResponseInfo)));
        return reply.body.size() >= sizeof(tessel::SetParametersResponseInfo)
                   ? reply.as<tessel::SetParametersResponseInfo>()
                   : tessel::SetParametersResponseInfo{};
    }
    std::vector<GetParameterResponseInfo> get(uint32_t serial, std::initializer_list<const char*> names) {
        GetParametersRequestInfo request;
        request.serial = serial;
        for (const char* name : names) {
            char field[32];
            GeneralUtility::CopyStringToCharArray(name, field);
            request.names.push_back(field);
        }
        const auto reply = ask(GET_PARAMETERS, request);
        using List = tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>;
        const auto& list = reply.as<List>();
        return {list.begin(), list.end()};
    }
};

TEST(CameraParameters, TheListIsTheCountThenThatManyRecordsInTreeOrder) {
    Session s;
    s.open(kColour);
    const auto reply = s.ask(GET_PARAMETER_LIST, kColour);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const int32_t n = reply.as<int32_t>();
    ASSERT_GT(n, 0);
    const auto raw = s.client.receiveRaw(static_cast<std::size_t>(n) * 364);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(s.client.nothingArrives(100ms)) << "exactly n records follow";
    std::vector<tessel::CAMERA_PARAMETER> records(static_cast<std::size_t>(n));
    std::memcpy(static_cast<void*>(records.data()), raw->data(), raw->size());

    // Categories come in the device's order, each once, with their features together.
    std::vector<std::string> categories;
    std::map<std::string, const tessel::CAMERA_PARAMETER*> byName;
    for (const auto& record : records) {
        const auto category = tessel::readText(record.category);
        if (categories.empty() || categories.back() != category) {
            categories.push_back(category);
        }
        byName[tessel::readText(record.name)] = &record;
    }
    EXPECT_EQ(categories,
              (std::vector<std::string>{"Device Control", "Image Format Control", "Acquisition Control",
                                        "Analog Control", "Colour Correction Control",
                                        "Look-up Table Control", "Lens Control", "Auto Algorithm Control",
                                        "Digital I/O Control", "Transport Layer Control", "PTP Control"}));
    std::vector<std::string> first;
    for (int i = 0; i < 6; ++i) {
        first.emplace_back(tessel::readText(records[static_cast<std::size_t>(i)].name));
    }
    EXPECT_EQ(first, (std::vector<std::string>{"DeviceVendorName", "DeviceModelName", "DeviceFirmwareVersion",
                                               "DeviceSerialNumber", "DeviceUserName", "SensTemp"}));

    const auto& width = *byName.at("Width");
    EXPECT_EQ(width.dataType, ParamTypeUInt32);
    EXPECT_EQ(valueOf<uint32_t>(width), 256u);
    EXPECT_EQ(width.min, 64u);
    EXPECT_EQ(width.max, 256u);
    EXPECT_EQ(width.inc, 16u);
    EXPECT_EQ(width.accessMode, tessel::ACCESS_READ_WRITE);
    EXPECT_TRUE(width.isCachable);
    const auto& temperature = *byName.at("SensTemp");
    EXPECT_EQ(temperature.dataType, ParamTypeInt32);
    EXPECT_EQ(static_cast<int32_t>(temperature.min), -40);
    EXPECT_EQ(temperature.accessMode, tessel::ACCESS_READ_ONLY);
    EXPECT_FALSE(temperature.isCachable);
    const auto& format = *byName.at("PixelFormat");
    EXPECT_EQ(format.dataType, ParamTypeEnumeration);
    EXPECT_STREQ(format.value, "BayerRG8");
    EXPECT_STREQ(format.enumRange, "BayerRG8,BayerRG12");
    EXPECT_STREQ(byName.at("DeviceModelName")->value, "QV-64C");
    EXPECT_STREQ(byName.at("DeviceModelName")->displayName, "Model Name");
    EXPECT_EQ(byName.at("AutoGain")->dataType, ParamTypeBoolean);
    EXPECT_EQ(byName.at("AcquisitionStart")->dataType, ParamTypeCommand);

    // The one Float feature is left out with an error line, and asked for by name it is not supported.
    EXPECT_EQ(byName.count("Gamma"), 0u);
    EXPECT_TRUE(s.server.waitForOutput("[41000001] Invalid node type: 4"));
    const auto got = s.get(kColour, {"Gamma", "Width", "NoSuchFeature"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].error, tessel::NOT_SUPPORTED);
    EXPECT_EQ(got[1].error, tessel::SUCCESS);
    EXPECT_STREQ(got[1].parameter.name, "Width");
    EXPECT_EQ(valueOf<uint32_t>(got[1].parameter), 256u);
    EXPECT_EQ(got[1].parameter.inc, 16u);
    EXPECT_EQ(got[2].error, tessel::CAM_GVCP);
    EXPECT_EQ(got[2].parameter.dataType, ParamTypeUnsupported);
}

TEST(CameraParameters, ATreeTooLargeForTheReplyGetsNomemAndNoRecords) {
    Session s;
    s.open(kLarge);
    const auto reply = s.ask(GET_PARAMETER_LIST, kLarge);
    EXPECT_EQ(reply.header.error, tessel::NOMEM);
    EXPECT_EQ(reply.as<int32_t>(), 0);
    EXPECT_TRUE(s.client.nothingArrives(200ms));
    // The connection is still in step: the next request gets its own reply.
    const auto got = s.get(kLarge, {"Extra300"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].error, tessel::SUCCESS);
}

TEST(CameraParameters, IntegerValuesAreMovedIntoTheRangeAndOntoTheGrid) {
    struct Case {
        const char* name; // minimum, maximum, increment as the rig replaces them
        PARAM_DATA_TYPE type;
        int64_t value;
        int64_t written;
    };
    const Case cases[] = {
        {"Gain", ParamTypeUInt32, 1000, 480}, // 0 .. 480 step 16: clamped, and 480 lies on the grid
        {"Gain", ParamTypeUInt32, 37, 32},
        {"GPI_5_Debounce_Count", ParamTypeUInt32, 37, 37}, // 1 .. 255 step 4: the grid starts at the minimum
        {"GPI_5_Debounce_Count", ParamTypeUInt32, 38, 37},
        {"GPI_5_Debounce_Count", ParamTypeUInt32, 0, 1},
        {"AutoSizeX", ParamTypeUInt32, 37, 37},   // increment 0: no grid, the value stays
        {"CCMValue", ParamTypeInt32, -101, -100}, // -100 .. 100 step 8, compared as signed values
        {"CCMValue", ParamTypeInt32, 7, 4},
        {"CCMValue", ParamTypeInt32, 200, 100},
    };
    Session s;
    s.open(kColour);
    for (const auto& c : cases) {
        const auto response = s.set(kColour, {parameter(c.name, c.type, c.value)});
        EXPECT_EQ(response.error, tessel::SUCCESS) << c.name << " " << c.value;
        const auto got = s.get(kColour, {c.name});
        ASSERT_EQ(got.size(), 1u);
        const int64_t now = c.type == ParamTypeInt32 ? int64_t{valueOf<int32_t>(got[0].parameter)}
                                                     : int64_t{valueOf<uint32_t>(got[0].parameter)};
        EXPECT_EQ(now, c.written) << c.name << " " << c.value;
    }
    EXPECT_TRUE(s.server.waitForOutput("[41000001] Value 38 does not match increment of 4 for node "
                                       "GPI_5_Debounce_Count (ParamTypeUInt32). Setting to 37"));
    EXPECT_TRUE(s.server.waitForOutput("[41000001] Value -101 is less than min of -100 for node CCMValue "
                                       "(ParamTypeInt32). Clamping to min"));
}

TEST(CameraParameters, OtherChangedNodesAreNamedNeverTheOnesSetAndFailuresShowInTheError) {
    Session s;
    s.open(kColour);
    // "Width" changes the offset's range and the payload; the frame rate the exposure's range and its mHz
    // twin.
    auto response = s.set(
        kColour, {parameter("Width", ParamTypeUInt32, 128), parameter("FrameRate", ParamTypeUInt32, 50)});
    EXPECT_EQ(response.error, tessel::SUCCESS);
    EXPECT_EQ(namesOf(response),
              (std::vector<std::string>{"Exposure", "FrameRatemHz", "OffsetX", "PayloadSize"}));

    // A lens move is waited for; the busy flag it raised is named.
    response = s.set(kColour, {parameter("Focus", ParamTypeUInt32, 100)});
    EXPECT_EQ(response.error, tessel::SUCCESS);
    EXPECT_EQ(namesOf(response), (std::vector<std::string>{"LensBusy"}));

    // One read-only parameter fails (its single allowed value is written and refused); the others are still
    // set, and the failed one is not named.
    response = s.set(kColour,
                     {parameter("Gain", ParamTypeUInt32, 64), parameter("SensorWidth", ParamTypeUInt32, 128),
                      parameter("AutoGain", ParamTypeBoolean, 1)});
    EXPECT_EQ(response.error, tessel::GENERAL);
    // Switching automatic gain on makes the gain read-only, so the gain is named although it was set before.
    EXPECT_EQ(namesOf(response), (std::vector<std::string>{"Gain"}));
    const auto got = s.get(kColour, {"Gain", "AutoGain", "SensorWidth"});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(valueOf<uint32_t>(got[0].parameter), 64u);
    EXPECT_TRUE(valueOf<bool>(got[1].parameter));
    EXPECT_EQ(valueOf<uint32_t>(got[2].parameter), 256u);
    EXPECT_TRUE(s.server.waitForOutput(
        "[41000001] Error setting 'SensorWidth': Failed to set value to '256', ZYT_ERROR: 8"));
}

TEST(CameraParameters, TheCurrentTimestampJoinsTheLatchedHighAndLowWords) {
    Session s;
    s.open(kColour);
    const auto first = s.ask(GET_CURRENT_TIMESTAMP, kColour).as<tessel::GetCurrentTimestampResponseInfo>();
    EXPECT_EQ(first.serial, kColour);
    EXPECT_EQ(first.error, tessel::SUCCESS);
    // The latch holds until the next one, so the words can be read back by name.
    const auto words = s.get(kColour, {"GevTimestampValueHigh", "GevTimestampValueLow"});
    ASSERT_EQ(words.size(), 2u);
    const uint64_t high = valueOf<uint32_t>(words[0].parameter);
    const uint64_t low = valueOf<uint32_t>(words[1].parameter);
    EXPECT_NE(high, 0u) << "a PTP slave's clock is well past 2^32 ticks";
    EXPECT_EQ(first.timestamp, (high << 32) | low);
    const auto second = s.ask(GET_CURRENT_TIMESTAMP, kColour).as<tessel::GetCurrentTimestampResponseInfo>();
    EXPECT_GT(second.timestamp, first.timestamp);
}

TEST(CameraParameters, PersistentAddressIsWrittenOnlyWhenTheStoredOneDiffers) {
    Session s;
    s.open(kColour);
    s.open(kLarge);
    EXPECT_TRUE(
        s.server.waitForOutput("Persistent Ip already set to 10.20.1.11/255.255.255.0 for camera 41000001"));
    EXPECT_TRUE(s.server.waitForOutput("Persistent Ip set to 10.20.1.12/255.255.255.0 for camera 41000002"));
    EXPECT_EQ(s.server.output().find("Persistent Ip set to 10.20.1.11"), std::string::npos);

    // Once closed, the lists are refused and a forced address is taken.
    EXPECT_TRUE(s.client.sendRequest(CLOSE_CAMERA, kColour));
    ASSERT_TRUE(s.client.receiveReply());
    const auto list = s.ask(GET_PARAMETER_LIST, kColour);
    EXPECT_EQ(list.header.error, tessel::PERMISSION);
    EXPECT_EQ(list.as<int32_t>(), 0);
    EXPECT_TRUE(s.get(kColour, {"Width"}).empty());
    EXPECT_EQ(s.set(kColour, {parameter("Gain", ParamTypeUInt32, 16)}).error, tessel::PERMISSION);
    SetPersistentIpRequestInfo forced;
    forced.camera.serial = kColour;
    GeneralUtility::CopyStringToCharArray("10.20.1.50", forced.camera.ip);
    GeneralUtility::CopyStringToCharArray("255.255.255.0", forced.camera.mask);
    EXPECT_EQ(s.ask(SET_PERSISTENT_IP, forced).header.error, tessel::SUCCESS);
    EXPECT_TRUE(s.server.waitForOutput("[41000001] IP forced to 10.20.1.50/255.255.255.0"));
}

} // namespace
