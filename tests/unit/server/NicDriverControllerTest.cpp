// The NIC driver controller over the real driver stand-in, loaded with dlopen, on a small simulated rig.

#include "control/NicDriverController.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "platform/os/Maker.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <quorvane_nicprop_sim/NicPropSim.h>
#include <quorvane_sim/SimControl.h>

#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// The directory named by the LUMORA_TEST_MODULE_DIR macro holds the driver library and, one
// subfolder each, its variants.
const std::string kModuleDir = LUMORA_TEST_MODULE_DIR;
const std::string kLibrary = kModuleDir + "/libQuorvaneNicProp.so";

// For example, "ZYTNIC_FlashSN" gives kModuleDir +
// "/nicprop_without_ZYTNIC_FlashSN/libQuorvaneNicProp.so".
std::string variantWithout(const std::string& entry) {
    return kModuleDir + "/nicprop_without_" + entry + "/libQuorvaneNicProp.so";
}

// Device 12 with two ports, device 3 with one, and a port of another maker's adapter, each with a camera.
const char* kRig = R"({
  "ports": [
    { "deviceId": 12, "port": 0, "name": "Quorvane NIC 12 port 0", "address": "192.168.112.1" },
    { "deviceId": 12, "port": 1, "name": "Quorvane NIC 12 port 1", "address": "192.168.113.1" },
    { "deviceId": 3, "port": 0, "address": "192.168.3.1" },
    { "deviceId": 7, "port": 0, "address": "192.168.7.1", "pciVendorId": 5313 }
  ],
  "cameras": [
    { "serial": 31001201, "adapter": { "deviceId": 12, "port": 1 }, "ip": "192.168.113.11" },
    { "serial": 31000301, "adapter": { "deviceId": 3, "port": 0 }, "ip": "192.168.3.11" },
    { "serial": 31000701, "adapter": { "deviceId": 7, "port": 0 }, "ip": "192.168.7.11" }
  ]
})";

bool isMapped(const std::string& path) {
    // RTLD_NOLOAD returns a handle only if the library is already mapped, and never loads it. That
    // lookup adds a reference, which the dlclose below drops again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test that
    // never scans the rest.
    return text.rfind(prefix, 0) == 0;
}

// Lines of the driver's call log that start with the entry point's name.
std::vector<std::string> callsOf(const std::filesystem::path& log, const std::string& entry) {
    // A missing log file gives an empty list, because the stream fails and getline stops at once.
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // The trailing space keeps "ZYTNIC_GetProp" from also matching lines of
        // "ZYTNIC_GetProp_By_Id".
        if (startsWith(line, entry + " ")) {
            calls.push_back(line);
        }
    }
    return calls;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Overwrites any existing value; the destructor then unsets the variable rather than restoring
    // an earlier one. name is kept as a pointer, so it must outlive the object; the callers pass
    // constants.
    ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
};

// Starts from a zeroed record. Only the PCI pointer is stored, so pci must outlive the record; the
// tests pass the constants below or nullptr.
GigEVisionAdapterInfo adapterRecord(const std::string& ip, uint32_t driverDeviceId,
                                    const GigEVisionPciInfo* pci, const std::string& name = "Quorvane NIC") {
    GigEVisionAdapterInfo adapter{};
    GeneralUtility::CopyStringToCharArray(ip, adapter.IpAddress);
    GeneralUtility::CopyStringToCharArray(name, adapter.Name);
    adapter.PciInfo = pci;
    adapter.DriverDeviceId = driverDeviceId;
    return adapter;
}

const GigEVisionPciInfo kMakerPci{platform::os::kMakerPciVendorId, 1, platform::os::kMakerPciVendorId, 1};
// Vendor 5313 is the one the rig gives device 7, the other maker's adapter.
const GigEVisionPciInfo kOtherPci{5313, 1, 5313, 1};

TEST(NicDriverControllerWithoutLibrary, LogsOnceAtLoadThenWarnsOnEveryCall) {
    TempDir empty;
    const std::string missing = (empty.path() / "libQuorvaneNicProp.so").string();
    LogCapture log;
    // The path points into an empty directory, so dlopen fails.
    auto controller = makeNicDriverController(missing);
    EXPECT_FALSE(controller->loadDriverApi());
    auto lines = log.lines();
    // Exactly one line is logged at load time; isInitialized afterwards adds nothing.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        startsWith(lines[0], "[error] ZYT NIC: Failed to load driver library " + missing + " with error: "))
        << lines[0];
    EXPECT_NE(lines[0].find("cannot open shared object file"), std::string::npos) << lines[0];

    log.clear();
    EXPECT_FALSE(controller->isInitialized());
    EXPECT_TRUE(log.lines().empty());

    const auto adapter = adapterRecord("192.168.113.1", 12, &kMakerPci);
    EXPECT_TRUE(controller->listNics().empty());
    EXPECT_FALSE(controller->findNicByName("ZYT 12:1"));
    EXPECT_FALSE(controller->isZytNic(adapter));
    EXPECT_FALSE(controller->detectNic(std::string("ZYT 12:1")));
    EXPECT_FALSE(controller->detectNic(adapter));
    EXPECT_FALSE(controller->configureIp("ZYT 12:1", "192.168.50.7", "255.255.255.0", 9000));
    // One warning for each of the six calls above, because each call checks the driver state and
    // logs on its own.
    EXPECT_EQ(log.lines(), std::vector<std::string>(6, "[warning] ZYT NIC: Driver not initialized"));
}

class NicDriverController : public ::testing::Test {
protected:
    void SetUp() override { quorvane_sim::loadRigJson(kRig); }
    void TearDown() override { quorvane_sim::resetRig(); }

    // Uses EXPECT instead of ASSERT because gtest's ASSERT cannot return from a function that
    // returns a value.
    std::shared_ptr<IZytNicDriverController> loaded() {
        auto controller = makeNicDriverController(kLibrary);
        EXPECT_TRUE(controller->loadDriverApi());
        return controller;
    }
};

TEST_F(NicDriverController, ALibraryLackingAnyEntryPointIsRefusedAndUnloaded) {
    // The server calls three of them; the others must be there all the same.
    for (const std::string entry : {"ZYTNIC_GetProp", "ZYTNIC_GetDevices", "ZYTNIC_FlashSN", "ZYTNIC_FlashFW",
                                    "ZYTNIC_ReadEeprom", "ZYTNIC_FlashTriggerMem", "ZYTNIC_Read_Reg",
                                    "ZYTNIC_Write_Reg", "ZYTNIC_IpConfig", "ZYTNIC_GetProp_By_Id"}) {
        SCOPED_TRACE(entry);
        const auto path = variantWithout(entry);
        LogCapture log;
        auto controller = makeNicDriverController(path);
        EXPECT_FALSE(controller->loadDriverApi());
        EXPECT_FALSE(isMapped(path));
        EXPECT_FALSE(controller->isInitialized());
        const auto lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(startsWith(lines[0], "[error] ZYT NIC: Failed to load symbol " + entry + " with error "))
            << lines[0];
        // The text after the prefix comes from the system loader's dlerror.
        EXPECT_NE(lines[0].find("undefined symbol"), std::string::npos) << lines[0];
        EXPECT_TRUE(controller->listNics().empty());
    }
}

TEST_F(NicDriverController, ListsTheMakersAdaptersWithTheirPorts) {
    LogCapture log;
    auto controller = loaded();
    EXPECT_TRUE(log.hasLine("[info] ZYT NIC driver API loaded successfully"));
    EXPECT_TRUE(controller->isInitialized());

    const auto devices = controller->listNics();
    // Devices come in the order the rig lists them, 12 then 3; device 7, with the other vendor ID,
    // is left out.
    ASSERT_EQ(devices.size(), 2u); // the other maker's adapter is not the driver's
    EXPECT_EQ(devices[0].deviceId, 12u);
    EXPECT_EQ(devices[1].deviceId, 3u);
    EXPECT_EQ(devices[1].portCount, 1u);

    const auto nics = devices[0].toNicInfoList();
    struct Expected {
        const char* name;
        const char* ip;
        const char* mac;
    };
    const Expected expected[] = {{"ZYT 12:0", "192.168.112.1", "02-5A-59-F0-0C-00"},
                                 {"ZYT 12:1", "192.168.113.1", "02-5A-59-F0-0C-01"}};
    ASSERT_EQ(nics.size(), 2u);
    for (size_t i = 0; i < nics.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& nic = nics[i];
        EXPECT_EQ(tessel::readText(nic.name), expected[i].name);
        EXPECT_EQ(tessel::readText(nic.ip), expected[i].ip);
        EXPECT_EQ(tessel::readText(nic.mac), expected[i].mac);
        EXPECT_EQ(tessel::readText(nic.netmask), "255.255.255.0");
        EXPECT_EQ(nic.vendorId, static_cast<int32_t>(platform::os::kMakerPciVendorId));
        EXPECT_EQ(nic.mtu, 9000);
        EXPECT_TRUE(nic.isUp);
        EXPECT_TRUE(nic.isZytNic);
        // The driver gives no NUMA node or temperature, and -1 stands for unknown in both.
        EXPECT_EQ(nic.numaNode, -1);
        EXPECT_EQ(nic.temp, -1);
    }
}

TEST_F(NicDriverController, PortNamesMatchOnlyExactly) {
    auto controller = loaded();
    const struct {
        const char* name;
        bool known;
    } cases[] = {
        {"ZYT 12:0", true},   {"ZYT 12:1", true},   {"ZYT 3:0", true},    {"ZYT 12:2", false},
        {"ZYT 012:1", false}, {"ZYT 12:01", false}, {" ZYT 12:1", false}, {"ZYT 12:1 ", false},
        {"ZYT  12:1", false}, {"zyt 12:1", false},  {"ZYT 7:0", false},   {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        LogCapture log;
        EXPECT_EQ(controller->findNicByName(c.name), c.known);
        // findNicByName logs nothing on a miss, while detectNic below logs exactly one error line
        // for it.
        EXPECT_TRUE(log.lines().empty()); // a miss is not worth a line here

        const auto port = controller->detectNic(std::string(c.name));
        ASSERT_EQ(port.has_value(), c.known);
        if (port) {
            EXPECT_EQ(port->device.portName(port->port), c.name);
        } else {
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{std::string("[error] ZYT NIC: Failed to detect nic (") +
                                               c.name + ")"});
        }
    }
}

TEST_F(NicDriverController, FindsThePortBehindAnAdapterRecord) {
    auto controller = loaded();
    EXPECT_TRUE(controller->isZytNic(adapterRecord("192.168.113.1", 12, &kMakerPci)));
    EXPECT_FALSE(controller->isZytNic(adapterRecord("192.168.7.1", 7, &kOtherPci)));
    // Without PCI data the record cannot be recognised as the maker's adapter.
    EXPECT_FALSE(controller->isZytNic(adapterRecord("192.168.113.1", 12, nullptr)));

    const struct {
        const char* ip;
        uint32_t deviceId;
        std::optional<std::string> port;
    } cases[] = {
        {"192.168.113.1", 12, "ZYT 12:1"},
        {"192.168.112.1", 12, "ZYT 12:0"},
        {"192.168.3.1", 3, "ZYT 3:0"},
        {"192.168.113.1", 3, std::nullopt},   // the address of another device's port
        {"192.168.113.10", 12, std::nullopt}, // no port of device 12 has it
        {"192.168.7.1", 7, std::nullopt},     // another maker's adapter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " on device " + std::to_string(c.deviceId));
        LogCapture log;
        // A port is matched by address within the given device only: the same address under device
        // 3 is not found.
        const auto port = controller->detectNic(adapterRecord(c.ip, c.deviceId, &kMakerPci, "Quorvane NIC"));
        ASSERT_EQ(port.has_value(), c.port.has_value());
        if (port) {
            EXPECT_EQ(port->device.portName(port->port), *c.port);
        } else {
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{std::string("[error] ZYT NIC: Failed to detect nic "
                                                           "(Quorvane NIC ") +
                                               c.ip + ")"});
        }
    }
}

TEST_F(NicDriverController, ConfiguringAPortHandsTheDriverOnlyItsAddress) {
    TempDir dir;
    const auto calls = dir.path() / "calls.txt";
    // Declared before the controller, so the variable stays set for as long as the controller
    // lives.
    ScopedEnv callLog(quorvane_nicprop_sim::kCallLogVariable, calls.string());
    auto controller = loaded();

    EXPECT_TRUE(controller->configureIp("ZYT 12:1", "192.168.50.7", "255.255.0.0", 1500));
    // The netmask and MTU given are not passed on: the driver receives an empty mask and 0.
    EXPECT_EQ(callsOf(calls, "ZYTNIC_IpConfig"),
              std::vector<std::string>{R"(ZYTNIC_IpConfig 12 1 "192.168.50.7" "" 0)"});

    // The driver refusing the address is a failure.
    EXPECT_FALSE(controller->configureIp("ZYT 3:0", "192.168.300.1", "255.255.255.0", 9000));
    // The driver's refusal still counts as a call, so the log now holds two.
    EXPECT_EQ(callsOf(calls, "ZYTNIC_IpConfig").size(), 2u);

    // A name the driver does not list never reaches it.
    LogCapture log;
    // An unknown port name is rejected before the driver is called, so the count stays at 2.
    EXPECT_FALSE(controller->configureIp("ZYT 12:4", "192.168.50.8", "255.255.255.0", 9000));
    EXPECT_EQ(callsOf(calls, "ZYTNIC_IpConfig").size(), 2u);
    EXPECT_TRUE(log.hasLine("[error] ZYT NIC: Failed to detect nic (ZYT 12:4)"));
}

TEST_F(NicDriverController, ListedDevicesKeepTheLibraryLoaded) {
    auto controller = loaded();
    auto devices = controller->listNics();
    ASSERT_FALSE(devices.empty());
    controller.reset();
    // The listed devices hold the library: it stays mapped after the controller is gone, and
    // portName still works.
    EXPECT_TRUE(isMapped(kLibrary));
    EXPECT_EQ(devices[0].portName(1), "ZYT 12:1");
    devices.clear();
    // Dropping the last device record unmaps the library.
    EXPECT_FALSE(isMapped(kLibrary));
}

// A device that turns up between the count and the filling call: the library reports more devices than
// the buffer had room for. Only the records in the buffer may be read.
TEST_F(NicDriverController, ADeviceCountThatGrowsBetweenTheCallsListsOnlyTheFilledRecords) {
    TempDir dir;
    const auto calls = dir.path() / "calls.txt";
    ScopedEnv callLog(quorvane_nicprop_sim::kCallLogVariable, calls.string());
    // Makes the driver report one device more at the filling call than it did at the count.
    ScopedEnv late(quorvane_nicprop_sim::kLateDevicesVariable, "1");
    auto controller = loaded();

    LogCapture log;
    const auto devices = controller->listNics();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].deviceId, 12u);
    // Properties are asked for only the one device that was filled, 12, never for the extra one
    // reported.
    EXPECT_EQ(callsOf(calls, "ZYTNIC_GetProp"), std::vector<std::string>{"ZYTNIC_GetProp 12"});
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "[warning] ZYT NIC: The driver reported 2 devices for room of 1. Listing the first 1"});
}

// The record holds the addresses of four ports; a driver may still report more.
TEST_F(NicDriverController, APortCountAboveFourIsClampedToFour) {
    const struct {
        const char* reported;
        uint32_t listed;
        bool warned;
    } cases[] = {{"4", 4, false}, {"5", 4, true}, {"200", 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("reported ") + c.reported);
        // Each case builds a new controller while its own port count is set, and the variable is
        // unset after the controller is destroyed.
        ScopedEnv portCount(quorvane_nicprop_sim::kPortCountVariable, c.reported);
        auto controller = loaded();
        LogCapture log;
        const auto devices = controller->listNics();
        ASSERT_EQ(devices.size(), 2u);
        const auto& device = devices[0];
        EXPECT_EQ(device.portCount, c.listed);
        const auto nics = device.toNicInfoList();
        ASSERT_EQ(nics.size(), c.listed);
        // Port 3 is listed even though the rig has no such port on device 12; its address reads
        // 0.0.0.0.
        EXPECT_EQ(tessel::readText(nics[3].name), "ZYT 12:3");
        EXPECT_EQ(tessel::readText(nics[3].ip), "0.0.0.0"); // the rig has no port 3 on this adapter
        // Port 4 is not findable even when the driver reported more ports.
        EXPECT_FALSE(controller->findNicByName("ZYT 12:4"));
        if (c.warned) {
            EXPECT_TRUE(log.hasLine(std::string("[warning] ZYT NIC: Device 12 reports ") + c.reported +
                                    " ports, its record holds 4. Listing ports 0 to 3"));
        } else {
            EXPECT_EQ(log.lines(), std::vector<std::string>{});
        }
    }
}

} // namespace
