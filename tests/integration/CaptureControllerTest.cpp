// The capture controller and its System Status thread, through the real server with the simulated cameras.

#include "ServerProcess.h"
#include "ServerSession.h"
#include "host/HostInfo.h"
#include "tessel/Records.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using testing_support::ServerProcess;

namespace {

using Session = testing_support::ServerSession;

// Returns the /proc/meminfo entry named key in MiB: a line such as "MemTotal: 16384000 kB" matches
// "MemTotal" and gives 16384000 / 1024 = 16000. Returns 0 when the file cannot be read or the key
// never appears.
uint64_t meminfoMiB(const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string name, unit;
    uint64_t value = 0;
    while (in >> name >> value >> unit) {
        if (name == key + ":") {
            // The entries are in kB, and integer division drops the remainder, so 1023 kB gives 0.
            return value / 1024;
        }
    }
    return 0;
}

TEST(CaptureController, SystemInfoDescribesThisMachine) {
    Session s;
    const auto reply = s.ask(GET_SYS_INFO);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& info = reply.as<tessel::ServerHostInfo>();
    // The server and this test run on the same machine, so their core and NUMA node counts must
    // agree.
    EXPECT_EQ(info.coreCount, static_cast<int32_t>(std::thread::hardware_concurrency()));
    EXPECT_EQ(info.numaNodes.size(), GeneralUtility::GetNumaNodes().size());
    EXPECT_TRUE(info.isUnix);
    // This session sets no GPU emulation variable, so no CUDA device is expected; the next test
    // sets one.
    EXPECT_FALSE(info.cudaDetected);
    EXPECT_EQ(tessel::readText(info.sdkVersion), "2.55.01");
    // The simulated SDK is the version the server is built against: a stock rig starts without a warning.
    EXPECT_EQ(tessel::readText(info.sdkRuntimeVersion), "2.55.01");
    // When HOME is unset, getenv returns null and the expected text is empty.
    EXPECT_EQ(tessel::readText(info.homeDirectory),
              std::string(std::getenv("HOME") ? std::getenv("HOME") : ""));
}

TEST(CaptureController, EmulatedGpuIsDetected) {
    Session s({.environment = {{"LUMORA_GPU_EMULATION", "1"}}});
    const auto reply = s.ask(GET_SYS_INFO);
    EXPECT_TRUE(reply.as<tessel::ServerHostInfo>().cudaDetected);
    // The snapshot lists the emulated device once the first pass stored it.
    const auto devices = s.askUntil(GET_SYSTEM_DEVICES, [](const tessel::Reply& r) {
        return r.body.size() == sizeof(tessel::SystemDeviceInfo) &&
               !r.as<tessel::SystemDeviceInfo>().gpus.empty();
    });
    ASSERT_EQ(devices.header.bodySize, static_cast<int32_t>(sizeof(tessel::SystemDeviceInfo)));
    const auto& snapshot = devices.as<tessel::SystemDeviceInfo>();
    ASSERT_EQ(snapshot.gpus.size(), 1u);
    EXPECT_EQ(tessel::readText(snapshot.gpus[0].name), "Emulated GPU");
    EXPECT_EQ(snapshot.gpus[0].reserved, -1);
}

TEST(CaptureController, StatusCarriesTheHostLoad) {
    Session s;
    // The first pass stores the load.
    const auto reply = s.askUntil(GET_TARN_STATUS, [](const tessel::Reply& r) {
        // Before the status thread's first pass the total is not yet above zero, so a nonzero
        // total marks a stored pass.
        return r.body.size() == sizeof(tessel::SystemStatus) && r.as<tessel::SystemStatus>().memoryTotal > 0;
    });
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    const auto& status = reply.as<tessel::SystemStatus>();
    EXPECT_EQ(status.cameras.size(), 0u);
    EXPECT_GE(status.cpuUsage, 0);
    EXPECT_LE(status.cpuUsage, 100);
    // The total must equal exactly what meminfoMiB computes, including its truncation to whole
    // MiB.
    EXPECT_EQ(status.memoryTotal, meminfoMiB("MemTotal"));
    const auto available = static_cast<double>(meminfoMiB("MemAvailable"));
    // Available memory changes between the server's pass and this read, so the tolerance is 10%
    // plus 64 MiB; with 8000 MiB available that allows ±864.
    EXPECT_NEAR(static_cast<double>(status.memoryAvailable), available, available * 0.1 + 64);
}

TEST(CaptureController, DiscoveredCamerasAppearAfterTheFirstDiscovery) {
    Session s;
    auto reply = s.ask(GET_CAMERA_CONFIG);
    ASSERT_EQ(reply.header.error, tessel::SUCCESS);
    using CameraList = tessel::StaticVector<tessel::CameraDiscoveryInfo, 64>;
    // Before the first discovery the list is empty, yet the request still succeeds.
    EXPECT_EQ(reply.as<CameraList>().size(), 0u);

    // Waits for the stock rig's four cameras. Serial 21000101 is expected first and 21000204 last.
    testing_support::waitDiscovered(s.client, 4);
    reply = s.ask(GET_CAMERA_CONFIG);
    const auto& cameras = reply.as<CameraList>();
    ASSERT_EQ(cameras.size(), 4u);
    EXPECT_EQ(cameras[0].camera.serial, 21000101u);
    EXPECT_STREQ(cameras[0].camera.ip, "192.168.101.11");
    EXPECT_STREQ(cameras[0].modelName, "QV-2300M");
    EXPECT_STREQ(cameras[0].nicName, "ZYT 1:0");
    EXPECT_EQ(cameras[3].camera.serial, 21000204u);
}

TEST(CaptureController, RingBufferFactorFromTheEnvironment) {
    struct Case {
        std::optional<std::string> value;
        std::string expectedLine; // empty: no warning about the factor
    };
    // A space before the digits and letters after them give no warning at all. 99 and -3 are
    // clamped to the ends of 0..18. A value too large to convert is reported as a conversion
    // failure.
    const Case cases[] = {
        {std::nullopt, "The environment variable MELLANOX_RINGBUFF_FACTOR failed to return! Default value of "
                       "18 will be used"},
        {" 12abc", ""},
        {"abc", "Failed to convert the ring buffer factor of \"abc\" from the environment variable "
                "MELLANOX_RINGBUFF_FACTOR. Default value of 18 will be used!"},
        {"99", "The ring buffer factor 99 from the environment variable MELLANOX_RINGBUFF_FACTOR is outside "
               "0 to 18. "
               "18 will be used!"},
        {"-3", "is outside 0 to 18. 0 will be used!"},
        {"99999999999", "Failed to convert the ring buffer factor of \"99999999999\""},
    };
    for (const auto& c : cases) {
        ServerProcess::Options options;
        if (c.value) {
            options.environment["MELLANOX_RINGBUFF_FACTOR"] = *c.value;
        } else {
            // Removing the variable keeps a value inherited from the test's own environment out of
            // the unset case.
            options.unsetEnvironment.push_back("MELLANOX_RINGBUFF_FACTOR");
        }
        Session s(options);
        // The reply is awaited only so that the controller has been created before the output is
        // searched.
        s.ask(GET_TARN_APP_VERSION); // the controller exists once a request is answered
        const auto out = s.server.output();
        if (c.expectedLine.empty()) {
            EXPECT_EQ(out.find("ring buffer factor"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(c.expectedLine), std::string::npos) << c.value.value_or("(unset)") << "\n"
                                                                   << out;
        }
    }
}

TEST(CaptureController, DisconnectStopsTheStatusThreadAndExits) {
    Session s;
    ASSERT_TRUE(s.server.waitForOutput("System Status thread started"));
    // Disconnects while the thread waits between passes.
    ASSERT_TRUE(s.server.waitForOutput("System status update. Took"));
    const auto start = std::chrono::steady_clock::now();
    s.client.close();
    EXPECT_EQ(s.server.waitExit(30s), 0);
    // 30 s is only the limit for waitExit; exiting within 2.5 s shows that the disconnect cuts the
    // wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    const auto out = s.server.output();
    EXPECT_NE(out.find("System Status thread finished"), std::string::npos);
    // The same run's output must also contain the NIC driver and CUDA startup lines.
    EXPECT_NE(out.find("ZYT NIC driver API loaded successfully"), std::string::npos);
    EXPECT_NE(
        out.find("Failed to intialize the CUDA driver. Any CUDA devices on the system will not be detected"),
        std::string::npos);
}

} // namespace
