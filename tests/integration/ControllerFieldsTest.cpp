// What the controller answers in fields its sources cannot fill as they stand, through the real server: a
// discovered camera that reports no serial-number text, a home path too long for its field, and the list
// slots of a firmware-update reply beyond the cameras asked for.

#include "ServerProcess.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

using testing_support::ServerProcess;

namespace {

using Session = testing_support::ServerSession;
using DiscoveryList = tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>;

TEST(ControllerFields, ACameraWithoutSerialTextIsListedAndOpenedAsSerialZero) {
    testing_support::TempDir rigDir;
    // Rig order is discovery order: no text, a text without a number (left out), an ordinary camera.
    std::ofstream(rigDir.path() / "rig.json")
        << testing_support::simRigJson({{.serial = 73000001, .extra = {{"serialText", ""}}},
                                        {.serial = 73000002, .extra = {{"serialText", "n/a"}}},
                                        {.serial = 73000003}},
                                       101);
    Session s({.environment = {{"QUORVANE_SIM_CONFIG", (rigDir.path() / "rig.json").string()}}});
    ASSERT_EQ(testing_support::waitDiscovered(s.client, 2), 2U);

    const auto reply = s.ask(GET_CAMERA_CONFIG);
    const auto& cameras = reply.as<DiscoveryList>();
    ASSERT_EQ(cameras.size(), 2U);
    EXPECT_EQ(cameras[0].camera.serial, 0U);
    EXPECT_STREQ(cameras[0].camera.ip, "192.168.101.11");
    EXPECT_EQ(cameras[1].camera.serial, 73000003U);
    EXPECT_STREQ(cameras[1].camera.ip, "192.168.101.13");

    // The serial it is listed under is the one that opens it.
    tessel::OpenCameraRequestInfo open;
    open.serial = 0;
    testing_support::openWhenDiscovered(s.client, open);
}

TEST(ControllerFields, AHomePathLongerThanItsFieldIsReportedAsNone) {
    testing_support::TempDir home;
    struct Case {
        std::size_t length;
        bool reported;
    };
    // The field holds 255 characters and the terminating zero.
    for (const Case c : {Case{255, true}, Case{256, false}, Case{4000, false}}) {
        std::string path = home.path().string() + "/";
        path += std::string(c.length - path.size(), 'h');
        SCOPED_TRACE(c.length);
        Session s({.environment = {{"HOME", path}}});
        const auto reply = s.ask(GET_SYS_INFO);
        ASSERT_EQ(reply.header.error, tessel::SUCCESS);
        EXPECT_EQ(tessel::readText(reply.as<tessel::ServerHostInfo>().homeDirectory),
                  c.reported ? path : std::string{});
    }
}

TEST(ControllerFields, FirmwareUpdateSlotsBeyondTheCamerasAnswerGeneral) {
    Session s;
    FirmwareUpdateRequestInfo request;
    request.fileInfo.type = tessel::FIRMWARE_XML;
    GeneralUtility::CopyStringToCharArray("/nowhere/camera.xml", request.fileInfo.path);
    request.cameras.push_back(74000001);
    request.cameras.push_back(74000002);

    const auto reply = s.ask(FIRMWARE_UPDATE_START, request);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& response = reply.as<tessel::FirmwareUpdateResponseInfo>();
    EXPECT_EQ(response.fileInfo.type, tessel::FIRMWARE_XML);
    EXPECT_EQ(tessel::readText(response.fileInfo.path), "/nowhere/camera.xml");
    ASSERT_EQ(response.results.size(), 2U);
    EXPECT_EQ(response.results[0].error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(response.results[1].serial, 74000002U);
    for (std::size_t slot = 2; slot < tessel::kMaxCameras; ++slot) {
        EXPECT_EQ(response.results[slot].error, tessel::GENERAL) << slot;
        EXPECT_EQ(response.results[slot].serial, 0U) << slot;
    }
}

} // namespace
