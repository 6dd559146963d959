// The maker's network adapters through the real server: the NIC driver stand-in found by name on the
// library search path, its ports in the device snapshot and the camera list, and SET_NIC_CONFIG.

#include "SampleRecords.h"
#include "ServerSession.h"
#include "TempDir.h"
#include "platform/os/Maker.h"
#include "tessel/Records.h"
#include "tessel/TextField.h"

#include <quorvane_nicprop_sim/NicPropSim.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using testing_support::ServerProcess;
using testing_support::TempDir;

namespace {

using testing_support::nicEntry;

using CameraList = tessel::StaticVector<tessel::CameraDiscoveryInfo, 64>;

// Directory fixed at build time; one test puts its subdirectory
// "nicprop_without_ZYTNIC_GetProp_By_Id" on LD_LIBRARY_PATH so the server finds that build of the
// driver library by name.
const std::string kModuleDir = LUMORA_TEST_MODULE_DIR;

// Adapter 12 with two ports, one camera behind each. The SDK names the ports as the system would
// ("Quorvane NIC 12 port N"); only the driver knows them as "ZYT 12:N".
const char* kRig = R"({
  "ports": [
    { "deviceId": 12, "port": 0, "name": "Quorvane NIC 12 port 0", "address": "192.168.112.1" },
    { "deviceId": 12, "port": 1, "name": "Quorvane NIC 12 port 1", "address": "192.168.113.1" }
  ],
  "cameras": [
    { "serial": 31001201, "adapter": { "deviceId": 12, "port": 0 }, "ip": "192.168.112.11" },
    { "serial": 31001202, "adapter": { "deviceId": 12, "port": 1 }, "ip": "192.168.113.12" }
  ]
})";

// The files the server reads and writes, built before it.
struct SessionFiles {
    // Declared before the two paths because members are initialised in declaration order, and both
    // paths are built from dir.path().
    TempDir dir;
    std::filesystem::path rigFile = dir.path() / "rig.json";
    std::filesystem::path callLog = dir.path() / "nicprop-calls.txt";

    // Writes the rig to rigFile and points QUORVANE_SIM_CONFIG at it, or unsets that variable for
    // nullptr so the server falls back to its default rig; the call log variable is set in both
    // cases so driverCalls has a file to read.
    ServerProcess::Options serverOptions(const char* rig, std::map<std::string, std::string> environment) {
        ServerProcess::Options options;
        if (rig != nullptr) {
            // The temporary stream is flushed and closed at the end of this statement, so the rig
            // file is complete before the server is started.
            std::ofstream(rigFile) << rig;
            options.environment["QUORVANE_SIM_CONFIG"] = rigFile.string();
        } else {
            options.unsetEnvironment.push_back("QUORVANE_SIM_CONFIG");
        }
        options.environment[quorvane_nicprop_sim::kCallLogVariable] = callLog.string();
        // Applied last, so a caller's entry replaces any of the above with the same key, and
        // LD_LIBRARY_PATH steers where the server looks for the driver library.
        for (auto& [key, value] : environment) {
            options.environment[key] = value;
        }
        return options;
    }
};

// SessionFiles is listed before ServerSession, so it is built first: serverOptions can run in the
// ServerSession initialiser and the rig file exists before the server starts, while the server is
// torn down before the temporary directory.
struct Session : SessionFiles, testing_support::ServerSession {
    // rig: nullptr for the built-in default rig.
    explicit Session(const char* rig, std::map<std::string, std::string> environment = {})
        : ServerSession(serverOptions(rig, std::move(environment)), 10s) {}

    // The maker's ports in the device snapshot; waiting: until some are listed (or the time is up).
    std::vector<tessel::NicInfo> zytNics(bool waitForPorts = true) {
        // With waitForPorts false the predicate holds on the first reply, so the snapshot is asked
        // for once and may be empty.
        const auto reply = askUntil(GET_SYSTEM_DEVICES, [waitForPorts](const tessel::Reply& r) {
            return !waitForPorts || !zytNicsOf(r).empty();
        });
        return zytNicsOf(reply);
    }
    static std::vector<tessel::NicInfo> zytNicsOf(const tessel::Reply& reply) {
        std::vector<tessel::NicInfo> nics;
        // A body of any other size, such as an error reply, gives an empty list instead of being
        // read as a snapshot.
        if (reply.body.size() == sizeof(tessel::SystemDeviceInfo)) {
            for (const auto& nic : reply.as<tessel::SystemDeviceInfo>().nics) {
                if (nic.isZytNic) {
                    nics.push_back(nic);
                }
            }
        }
        return nics;
    }
    // Keyed by serial, so a camera listed twice keeps the name of its last entry.
    std::map<uint32_t, std::string> camerasByNic(size_t expected) {
        const auto reply = askUntil(GET_CAMERA_CONFIG, [expected](const tessel::Reply& r) {
            // The size check comes first so as<CameraList>() only ever reads a body of the right
            // length.
            return r.body.size() == sizeof(CameraList) && r.as<CameraList>().size() >= expected;
        });
        std::map<uint32_t, std::string> cameras;
        for (const auto& camera : reply.as<CameraList>()) {
            cameras[camera.camera.serial] = tessel::readText(camera.nicName);
        }
        return cameras;
    }
    std::vector<std::string> driverCalls(const std::string& entry) const {
        std::vector<std::string> calls;
        std::ifstream in(callLog);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(entry + " ", 0) == 0) {
                calls.push_back(line);
            }
        }
        return calls;
    }
};

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& pattern) {
    size_t count = 0;
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
        ++count;
    }
    return count;
}

// Reads the process's memory map from /proc and matches the file name anywhere in it, so any
// mapped path containing the name counts.
bool isMappedInto(pid_t pid, const std::string& fileName) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(fileName) != std::string::npos;
}

// The only directory on the library search path is empty, so the driver library cannot be found by
// name.
TEST(NicDriver, WithoutTheLibraryTheServerServesOnWithoutTheMakersPorts) {
    TempDir empty;
    Session s(kRig, {{"LD_LIBRARY_PATH", empty.path().string()}});
    EXPECT_EQ(s.ask(GET_TARN_APP_VERSION).header.error, tessel::SUCCESS);
    const auto cameras = s.camerasByNic(2);
    // The SDK's own adapter names stand in for the driver's.
    EXPECT_EQ(cameras, (std::map<uint32_t, std::string>{{31001201, "Quorvane NIC 12 port 0"},
                                                        {31001202, "Quorvane NIC 12 port 1"}}));
    // zytNics(false) below asks once without waiting, so the test first waits for the server to
    // log a finished status update.
    ASSERT_TRUE(s.server.waitForOutput("System status update. Took"));
    EXPECT_TRUE(s.zytNics(false).empty());

    // The driver does not know the port, so the entry goes to the administration service.
    tessel::SetNicConfigRequestList request;
    request.push_back(nicEntry("ZYT 12:1", "192.168.50.7", "255.255.255.0", 9000));
    ASSERT_TRUE(s.client.sendRequest(SET_NIC_CONFIG, request));
    const auto reply = s.client.receiveReply();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->as<tessel::SetNicConfigResponseList>().size(), 1u);
    EXPECT_EQ(reply->as<tessel::SetNicConfigResponseList>()[0].error, tessel::GENERAL);
    // An empty call log shows the entry never reached the driver.
    EXPECT_TRUE(s.driverCalls("ZYTNIC_IpConfig").empty());

    EXPECT_EQ(s.ask(GET_TARN_APP_VERSION).header.error, tessel::SUCCESS);
    const auto out = s.server.output();
    // Exactly one occurrence, even after several requests, means the failed load is reported once
    // rather than at each request.
    EXPECT_EQ(occurrences(out, "ZYT NIC: Failed to load driver library libQuorvaneNicProp.so with error: "),
              1u)
        << out;
    EXPECT_EQ(
        occurrences(out,
                    "Failed to initialize ZYT NIC driver. Any ZYT NICs on the system will not be detected"),
        1u);
}

TEST(NicDriver, ALibraryLackingAnEntryPointIsRefusedAndUnloaded) {
    // That subdirectory holds a driver library missing one entry point, so the load must be
    // refused at symbol lookup.
    Session s(kRig, {{"LD_LIBRARY_PATH", kModuleDir + "/nicprop_without_ZYTNIC_GetProp_By_Id"}});
    EXPECT_EQ(s.ask(GET_TARN_APP_VERSION).header.error, tessel::SUCCESS);
    const auto out = s.server.output();
    EXPECT_NE(out.find("ZYT NIC: Failed to load symbol ZYTNIC_GetProp_By_Id with error "), std::string::npos)
        << out;
    EXPECT_NE(out.find("Failed to initialize ZYT NIC driver"), std::string::npos);
    // Once refused, the library must no longer be mapped into the server process.
    EXPECT_FALSE(isMappedInto(s.server.pid(), "libQuorvaneNicProp.so"));
    ASSERT_TRUE(s.server.waitForOutput("System status update. Took"));
    EXPECT_TRUE(s.zytNics(false).empty());
}

TEST(NicDriver, TheSnapshotListsTheAdaptersPorts) {
    Session s(kRig);
    const auto nics = s.zytNics();
    EXPECT_NE(s.server.output().find("ZYT NIC driver API loaded successfully"), std::string::npos);
    EXPECT_TRUE(isMappedInto(s.server.pid(), "libQuorvaneNicProp.so"));
    ASSERT_EQ(nics.size(), 2u);
    // Compared position by position, so the snapshot must list port 0 before port 1.
    const struct {
        const char* name;
        const char* ip;
        const char* mac;
    } expected[] = {{"ZYT 12:0", "192.168.112.1", "02-5A-59-F0-0C-00"},
                    {"ZYT 12:1", "192.168.113.1", "02-5A-59-F0-0C-01"}};
    for (size_t i = 0; i < nics.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(tessel::readText(nics[i].name), expected[i].name);
        EXPECT_EQ(tessel::readText(nics[i].ip), expected[i].ip);
        EXPECT_EQ(tessel::readText(nics[i].mac), expected[i].mac);
        EXPECT_EQ(tessel::readText(nics[i].netmask), "255.255.255.0");
        EXPECT_EQ(nics[i].mtu, 9000);
        EXPECT_TRUE(nics[i].isUp);
        EXPECT_EQ(nics[i].vendorId, static_cast<int32_t>(platform::os::kMakerPciVendorId));
    }
}

TEST(NicDriver, CamerasAreNamedByThePortTheyAreBehind) {
    Session s(kRig);
    EXPECT_EQ(s.camerasByNic(2),
              (std::map<uint32_t, std::string>{{31001201, "ZYT 12:0"}, {31001202, "ZYT 12:1"}}));
}

TEST(NicDriver, SetNicConfigConfiguresTheDriversPortsThroughTheDriver) {
    Session s(kRig);
    tessel::SetNicConfigRequestList request;
    // Three cases in one request: a driver port it accepts, a name the driver does not own, and a
    // driver port with an invalid address.
    request.push_back(nicEntry("ZYT 12:1", "192.168.50.7", "255.255.0.0", 1500));
    request.push_back(nicEntry("eth-lab-3", "10.1.2.3", "255.255.255.0", 9000));     // not the driver's
    request.push_back(nicEntry("ZYT 12:0", "192.168.300.1", "255.255.255.0", 9000)); // refused by the driver
    ASSERT_TRUE(s.client.sendRequest(SET_NIC_CONFIG, request));
    const auto reply = s.client.receiveReply();
    ASSERT_TRUE(reply);
    // The header reports success although two entries fail; failures are only carried per entry.
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    const auto& entries = reply->as<tessel::SetNicConfigResponseList>();
    ASSERT_EQ(entries.size(), 3u);
    const tessel::Error expected[] = {tessel::SUCCESS, tessel::GENERAL, tessel::GENERAL};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(request[i].name);
        EXPECT_EQ(entries[i].error, expected[i]);
        // Each response echoes its request byte for byte and in request order.
        EXPECT_EQ(std::memcmp(&entries[i].request, &request[i], sizeof request[i]), 0);
    }

    // Only the two "ZYT 12:N" names reach the driver, split into device 12 and the port number, in
    // request order; the driver passes on the bad address and rejects it itself.
    EXPECT_EQ(s.driverCalls("ZYTNIC_IpConfig"), (std::vector<std::string>{
                                                    R"(ZYTNIC_IpConfig 12 1 "192.168.50.7" "" 0)",
                                                    R"(ZYTNIC_IpConfig 12 0 "192.168.300.1" "" 0)",
                                                }));
    const auto out = s.server.output();
    EXPECT_NE(out.find("Nic ZYT 12:1 configured with ip 192.168.50.7/255.255.0.0, mtu = 1500"),
              std::string::npos)
        << out;
    // Not the driver's: the administration service is asked, and the test server's leads nowhere.
    EXPECT_NE(out.find("grpc: (14) "), std::string::npos) << out;
    EXPECT_EQ(out.find("Problem configuring Nic eth-lab-3"), std::string::npos);
    EXPECT_NE(out.find("Problem configuring Nic ZYT 12:0 with ip 192.168.300.1/255.255.255.0, mtu = 9000"),
              std::string::npos);
}

// nullptr leaves QUORVANE_SIM_CONFIG unset, so the server uses its default rig, which must put
// each of its four cameras behind one of the listed ports.
TEST(NicDriver, WithTheDefaultRigEveryCameraIsBehindAListedPort) {
    Session s(nullptr);
    std::set<std::string> ports;
    for (const auto& nic : s.zytNics()) {
        ports.insert(tessel::readText(nic.name));
    }
    EXPECT_EQ(ports, (std::set<std::string>{"ZYT 1:0", "ZYT 1:1"}));
    const auto cameras = s.camerasByNic(4);
    EXPECT_EQ(cameras.size(), 4u);
    for (const auto& [serial, nic] : cameras) {
        EXPECT_TRUE(ports.contains(nic)) << serial << " behind '" << nic << "'";
    }
}

} // namespace
