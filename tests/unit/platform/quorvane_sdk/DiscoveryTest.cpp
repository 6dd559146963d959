/*
 * Checks camera discovery and addressing in the simulated rig. It covers what ZYT_ListDevices
 * writes and counts, including each record's adapter part read back by raw offsets. It also covers
 * how a subnet mismatch, forced addresses and reboots change what is listed, and which addressing
 * inputs are refused. Finally it checks how the rig is loaded from the default, from JSON text, or
 * from a file named by the environment. The SimRig tests call quorvane_sim directly, without the
 * fixture.
 */
#include "SimTestSupport.h"

#include <platform/os/Maker.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace sim_test;

class Discovery : public SimRigTest {};

// The adapter part as the NIC driver controller reads it: raw bytes at fixed offsets of the record.
struct AdapterBytes {
    std::string ip;
    std::string name;
    uint32_t pciVendorId = 0;
    bool hasPci = false;
    uint32_t driverDeviceId = 0;
};

AdapterBytes adapterBytesOf(const GigEVisionDeviceInfo& record) {
    // The adapter block starts 264 bytes into the record: a NUL-terminated address there, a name
    // 32 bytes further, a pointer at 424 whose first four bytes are the PCI vendor id, and a
    // four-byte driver device id at 432.
    const auto* adapter = reinterpret_cast<const char*>(&record) + 264;
    AdapterBytes bytes;
    bytes.ip = std::string(adapter);
    bytes.name = std::string(adapter + 32);
    const void* pci = nullptr;
    // memcpy reads the pointer from a raw offset without relying on its alignment.
    std::memcpy(&pci, adapter + 424, sizeof pci);
    bytes.hasPci = pci != nullptr;
    // A null pointer leaves pciVendorId at 0 and hasPci false.
    if (pci != nullptr) {
        std::memcpy(&bytes.pciVendorId, pci, sizeof bytes.pciVendorId);
    }
    std::memcpy(&bytes.driverDeviceId, adapter + 432, sizeof bytes.driverDeviceId);
    return bytes;
}

TEST_F(Discovery, ListsEveryCameraWithTheAdapterPartWhereTheNicDriverReadsIt) {
    // Settings built the way the capture server builds them: 50 at byte 0, 1 at byte 16, zero elsewhere.
    ListDevicesSettings settings{};
    const uint32_t timeout = 50;
    const uint32_t includeOthers = 1;
    // Raw writes fill the settings by byte position rather than by field name; all other bytes
    // stay zero from the value-initialization.
    std::memcpy(reinterpret_cast<char*>(&settings), &timeout, 4);
    std::memcpy(reinterpret_cast<char*>(&settings) + 16, &includeOthers, 4);

    std::vector<GigEVisionDeviceInfo> records(64);
    uint32_t count = 64;
    uint32_t found = 0;
    // count goes in as the capacity of records and comes back as the number written; found is the
    // number of cameras seen.
    ASSERT_EQ(ZYT_ListDevices(records.data(), &count, &found, &settings), ZYT_SUCCESS);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(found, 4u);

    struct Expected {
        const char* serial;
        const char* ip;
        const char* model;
        const char* adapterIp;
        const char* adapterName;
        uint32_t pciVendorId;
        uint32_t driverDeviceId;
    };
    // The second and third cameras share adapter 1:1; the fourth sits on a port with a different
    // vendor id and driver device id.
    const Expected expected[] = {
        {"31000001", "10.10.1.11", "QV-64M", "10.10.1.1", "ZYT 1:0", platform::os::kMakerPciVendorId, 1},
        {"31000002", "10.10.2.12", "QV-64C", "10.10.2.1", "ZYT 1:1", platform::os::kMakerPciVendorId, 1},
        {"31000003", "10.10.2.13", "KV-0800M", "10.10.2.1", "ZYT 1:1", platform::os::kMakerPciVendorId, 1},
        {"31000004", "10.10.3.14", "QV-64M", "10.10.3.1", "eth7", 5313, 2},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        const auto& record = records[i];
        SCOPED_TRACE(want.serial);
        EXPECT_STREQ(record.SerialNumber, want.serial);
        EXPECT_STREQ(record.IpAddress, want.ip);
        EXPECT_STREQ(record.SubnetMask, "255.255.255.0");
        EXPECT_STREQ(record.DefaultGateway, "0.0.0.0");
        EXPECT_STREQ(record.ManufacturerName, "Quorvane");
        EXPECT_STREQ(record.ModelName, want.model);
        // The MAC text comes from the serial through the simulator's own helpers, so serial
        // 31000001 must show the MAC they compute for 31000001.
        EXPECT_EQ(std::string(record.MacAddress), quorvane_sim::macText(quorvane_sim::macFromSerial(
                                                      static_cast<uint32_t>(std::atoi(want.serial)))));
        const auto adapter = adapterBytesOf(record);
        EXPECT_EQ(adapter.ip, want.adapterIp);
        EXPECT_EQ(adapter.name, want.adapterName);
        // Ends the test on a missing PCI pointer, before the vendor id is compared.
        ASSERT_TRUE(adapter.hasPci);
        EXPECT_EQ(adapter.pciVendorId, want.pciVendorId);
        EXPECT_EQ(adapter.driverDeviceId, want.driverDeviceId);
    }
}

TEST_F(Discovery, TheCapacityBoundsTheRecordsButNotTheNumberFound) {
    std::vector<GigEVisionDeviceInfo> records(2);
    uint32_t count = 2;
    uint32_t found = 0;
    // With capacity 2 only the first two records are written, yet found reports all four; null
    // settings are accepted.
    ASSERT_EQ(ZYT_ListDevices(records.data(), &count, &found, nullptr), ZYT_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(found, 4u);
    EXPECT_STREQ(records[0].SerialNumber, "31000001");
    EXPECT_STREQ(records[1].SerialNumber, "31000002");

    uint32_t none = 0;
    // A null buffer with zero capacity just counts the cameras; a null count pointer is refused.
    EXPECT_EQ(ZYT_ListDevices(nullptr, &none, &found, nullptr), ZYT_SUCCESS);
    EXPECT_EQ(found, 4u);
    EXPECT_EQ(ZYT_ListDevices(nullptr, nullptr, &found, nullptr), ZYT_ERR_INVALID_ARGUMENT);
}

TEST_F(Discovery, ACameraOutsideItsAdapterSubnetIsListedOnlyOnRequestAndCannotBeOpened) {
    quorvane_sim::setWrongSubnet(kMono, true);
    // Without the request to include others, the off-subnet camera is left out.
    EXPECT_EQ(listDevices(false).size(), 3u);
    const auto record = recordOf(kMono);
    // recordOf still finds it, with an address starting 169.254.
    EXPECT_EQ(std::string(record.IpAddress).rfind("169.254.", 0), 0u) << record.IpAddress;

    Quorvane::CQuorvaneCamera camera;
    EXPECT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_ERR_WRONG_SUBNET);
    EXPECT_FALSE(camera.IsConnected());

    // Putting the camera back in its subnet lets the same record open.
    quorvane_sim::setWrongSubnet(kMono, false);
    EXPECT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
}

TEST_F(Discovery, AForcedAddressLastsUntilARebootBringsBackThePersistentOne) {
    const std::string mac = recordOf(kMono).MacAddress;
    // Forcing by MAC changes the listed address at once.
    ASSERT_EQ(ZYT_ForceIPEx(mac.c_str(), "10.10.1.99", "255.255.255.0", "0.0.0.0", nullptr), ZYT_SUCCESS);
    EXPECT_STREQ(recordOf(kMono).IpAddress, "10.10.1.99");

    ASSERT_EQ(ZYT_ForceReboot("31000001", nullptr), ZYT_SUCCESS);
    // The reboot restores the persistent 10.10.1.11.
    EXPECT_STREQ(recordOf(kMono).IpAddress, "10.10.1.11");

    // Without a stored persistent address the forced one survives the reboot.
    const std::string otherMac = recordOf(kOther).MacAddress;
    ASSERT_EQ(ZYT_ForceIPEx(otherMac.c_str(), "10.10.3.50", "255.255.255.0", "0.0.0.0", nullptr),
              ZYT_SUCCESS);
    // The leading space and zero still name serial 31000004.
    ASSERT_EQ(ZYT_ForceReboot(" 031000004", nullptr), ZYT_SUCCESS);
    EXPECT_STREQ(recordOf(kOther).IpAddress, "10.10.3.50");
}

TEST_F(Discovery, AddressingRefusesUnknownDevicesBadTextsAndControlledCameras) {
    // A well-formed MAC that no camera has.
    EXPECT_EQ(ZYT_ForceIPEx("02-5a-59-00-00-01", "10.10.1.50", "255.255.255.0", "0.0.0.0", nullptr),
              ZYT_ERR_DEVICE_NOT_FOUND);
    EXPECT_EQ(ZYT_ForceIPEx("not a mac", "10.10.1.50", "255.255.255.0", "0.0.0.0", nullptr),
              ZYT_ERR_INVALID_ARGUMENT);
    const auto record = recordOf(kMono);
    // An octet of 500 makes the address text invalid.
    EXPECT_EQ(ZYT_ForceIPEx(record.MacAddress, "10.10.1.500", "255.255.255.0", "0.0.0.0", nullptr),
              ZYT_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(ZYT_ForceReboot("99999999", nullptr), ZYT_ERR_DEVICE_NOT_FOUND);
    // A serial that is not a number is an argument error, while an unknown number is a lookup
    // error.
    EXPECT_EQ(ZYT_ForceReboot("serial", nullptr), ZYT_ERR_INVALID_ARGUMENT);

    Quorvane::CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    // With a null MAC the record picks the camera, and its open connection makes it busy.
    EXPECT_EQ(ZYT_ForceIPEx(nullptr, "10.10.1.50", "255.255.255.0", "0.0.0.0", &record), ZYT_ERR_BUSY);
}

TEST_F(Discovery, ARebootingCameraIsSilentForItsRebootTime) {
    auto faults = quorvane_sim::faults(kColour);
    // Keeps the colour camera out of the listing for 300 ms after a reboot.
    faults.rebootMs = 300;
    quorvane_sim::setFaults(kColour, faults);
    ASSERT_EQ(ZYT_ForceReboot("31000002", nullptr), ZYT_SUCCESS);
    EXPECT_EQ(listDevices(true).size(), 3u);
    // Polls every 10 ms for up to 2 seconds until all four cameras answer again.
    pollUntil([] { return listDevices(true).size() == 4; }, std::chrono::seconds(2),
              std::chrono::milliseconds(10));
    EXPECT_EQ(listDevices(true).size(), 4u);
}

TEST(SimRig, TheDefaultRigHasTwoPortsAndFourCamerasInTheirPortsSubnets) {
    const auto rig = quorvane_sim::defaultRig();
    ASSERT_EQ(rig.ports.size(), 2u);
    ASSERT_EQ(rig.cameras.size(), 4u);
    std::vector<std::string> formats;
    std::vector<std::string> orders;
    for (const auto& camera : rig.cameras) {
        const auto& port = rig.ports.at(camera.portIndex);
        EXPECT_EQ(port.pciVendorId, platform::os::kMakerPciVendorId);
        // Compares the text before the last dot, so each camera must share its port's first three
        // octets.
        EXPECT_EQ(camera.ip.substr(0, camera.ip.rfind('.')), port.address.substr(0, port.address.rfind('.')));
        formats.push_back(camera.pixelFormat);
        orders.push_back(camera.lineOrder);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{"Mono8", "Mono8", "BayerRG8", "Mono8"}));
    EXPECT_EQ(orders, (std::vector<std::string>{"Natural", "Natural", "Natural", "GSPINT4521"}));
    EXPECT_EQ(rig.cameras[3].model.rfind("KV-3300", 0), 0u);
}

TEST(SimRig, ABrokenRigNamesItsFirstProblem) {
    // A valid port and camera fields, so each case below breaks a single thing.
    const std::string port = R"({ "deviceId": 1, "port": 0, "address": "10.0.0.1" })";
    auto rigWith = [&](const std::string& camera) {
        return R"({ "ports": [)" + port + R"(], "cameras": [)" + camera + "] }";
    };
    const std::string camera = R"("serial": 5, "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.0.0.5")";
    const std::pair<std::string, std::string> cases[] = {
        {"{ ports: [] }", "not valid JSON"},
        {rigWith(R"({ "serial": 5, "adapter": { "deviceId": 9 }, "ip": "10.0.0.5" })"), "no port 9:0"},
        {rigWith("{" + camera + R"(, "pixelFormats": ["Mono9"] })"), "unknown pixel format \"Mono9\""},
        {rigWith("{" + camera + R"(, "frameRate": 500, "maxFrameRate": 100 })"), "frameRate <= maxFrameRate"},
        {rigWith(R"({ "serial": 5, "adapter": { "deviceId": 1 }, "ip": "10.0.0.500" })"), "no IPv4 address"},
        {rigWith("{" + camera + "}, {" + camera + "}"), "serial 5 is listed twice"},
        {rigWith("{" + camera + R"(, "ptp": "Boss" })"), "\"ptp\""},
    };
    // parseRig must throw a runtime_error whose message names the problem; accepting the text is a
    // failure.
    for (const auto& [json, problem] : cases) {
        try {
            quorvane_sim::parseRig(json);
            ADD_FAILURE() << "accepted: " << json;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(problem), std::string::npos) << e.what();
        }
    }
}

TEST(SimRig, TheFileNamedByTheEnvironmentReplacesTheDefaultAndABrokenOneGivesNoCameras) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quorvane-rig-" + std::to_string(getpid()) + ".json");
    std::ofstream(path) << R"({ "ports": [{ "deviceId": 3, "port": 2, "address": "172.16.0.1" }],
                               "cameras": [{ "serial": 77, "adapter": { "deviceId": 3, "port": 2 },
                                             "ip": "172.16.0.7" }] })";
    // The variable names the rig file, and resetRig makes the simulator load it.
    setenv(quorvane_sim::kSimConfigVariable, path.c_str(), 1);
    quorvane_sim::resetRig();
    auto devices = listDevices(true);
    ASSERT_EQ(devices.size(), 1u);
    // Serial 77 is listed zero-padded to 8 digits, and the adapter is named after deviceId 3 and
    // port 2.
    EXPECT_STREQ(devices[0].SerialNumber, "00000077");
    EXPECT_STREQ(devices[0].Adapter.Name, "ZYT 3:2");

    std::ofstream(path) << "{ broken";
    quorvane_sim::resetRig();
    // A broken file leaves the rig empty instead of throwing.
    EXPECT_TRUE(listDevices(true).empty());

    unsetenv(quorvane_sim::kSimConfigVariable);
    std::filesystem::remove(path);
    // Dropping the variable and resetting brings the default four cameras back for later tests.
    quorvane_sim::resetRig();
    EXPECT_EQ(listDevices(true).size(), 4u);
}

} // namespace
