/*
 * Checks the host queries against a fake system tree and the live machine: NUMA nodes read from a
 * temporary sysfs-like directory, adapter vendor ids from description strings, the loopback
 * adapter's figures, argument-vector command runs, CPU and memory counters, and core masks with
 * thread affinity. Each test calls the functions directly, with no shared state between tests.
 */
#include "host/HostInfo.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace gu = GeneralUtility;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent directories, then writes the text with a trailing newline, the way
// the one-line files under the system tree end.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

TEST(HostInfo, NumaNodesFromTheSystemTopology) {
    testing_support::TempDir sys;
    // GetNumaNodes takes the root that stands in for the system tree and the processor count; here
    // two nodes of eight processors each split 16 processors.
    const auto nodes = sys.path() / "devices/system/node";
    writeFile(nodes / "possible", "0-1");
    writeFile(nodes / "node0/cpulist", "0-7");
    writeFile(nodes / "node1/cpulist", "8-15");
    const auto two = gu::GetNumaNodes(sys.path(), 16);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].count, 8u);
    EXPECT_EQ(two[1].count, 8u);
    EXPECT_EQ(two[1].coreIds[0], 8u);
    EXPECT_EQ(two[1].coreIds[7], 15u);

    // Interleaved numbering and a processor the topology does not list.
    writeFile(nodes / "node0/cpulist", "0,2,4");
    writeFile(nodes / "node1/cpulist", "1,3");
    // With 6 processors, node0 holds 0, 2 and 4 (count 3) and node1 holds 1 and 3, so its second
    // id is 3; processor 5 is in neither list.
    const auto interleaved = gu::GetNumaNodes(sys.path(), 6);
    ASSERT_EQ(interleaved.size(), 2u);
    EXPECT_EQ(interleaved[0].count, 3u);
    EXPECT_EQ(interleaved[1].coreIds[1], 3u);

    writeFile(nodes / "possible", "0");
    EXPECT_TRUE(gu::GetNumaNodes(sys.path(), 16).empty()); // one node: nothing to tell
    // A root without the node files and a processor count of zero both give an empty list rather
    // than failing.
    EXPECT_TRUE(gu::GetNumaNodes(sys.path() / "missing", 16).empty());
    EXPECT_TRUE(gu::GetNumaNodes(sys.path(), 0).empty());
}

TEST(HostInfo, AdapterKindsFromTheDescription) {
    const std::pair<const char*, int32_t> table[] = {
        {"MELLANOX ConnectX-6", 5555}, {"mlx5 Mellanox", 5555}, {"MVA 10G", 5313},
        {"Broadcom NetXtreme", 5348},  {"Intel(R) I210", 0},    {"", 0},
    };
    for (const auto& [description, vendor] : table) {
        EXPECT_EQ(gu::AdapterVendorIdFromDescription(description), vendor) << description;
    }
}

TEST(HostInfo, LoopbackAdapterIsListed) {
    const auto adapters = gu::GetNetworkAdapters();
    const auto lo = std::find_if(adapters.begin(), adapters.end(),
                                 [](const auto& nic) { return std::string(nic.name) == "lo"; });
    ASSERT_NE(lo, adapters.end());
    EXPECT_STREQ(lo->ip, "127.0.0.1");
    EXPECT_STREQ(lo->netmask, "255.0.0.0");
    EXPECT_STREQ(lo->mac, "00-00-00-00-00-00");
    // The test expects the reported MTU to be 14 above the interface's 65536.
    EXPECT_EQ(lo->mtu, 65536 + 14);
    EXPECT_TRUE(lo->isUp);
    EXPECT_EQ(lo->numaNode, -1);
}

TEST(HostInfo, RunCommandUsesAnArgumentVector) {
    EXPECT_FALSE(gu::RunCommand({}));
    EXPECT_FALSE(gu::RunCommand({""}));
    EXPECT_TRUE(gu::RunCommand({"true"}));
    EXPECT_FALSE(gu::RunCommand({"false"}));
    EXPECT_FALSE(gu::RunCommand({"/no/such/program"}));
    // Arguments are never split or interpreted by a shell.
    testing_support::TempDir dir;
    const auto marker = dir.path() / "x; touch y";
    EXPECT_TRUE(gu::RunCommand({"touch", marker.string()}));
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(dir.path() / "y"));
}

TEST(HostInfo, CpuAndMemoryFigures) {
    uint64_t total1 = 0, idle1 = 0, total2 = 0, idle2 = 0;
    ASSERT_TRUE(gu::GetCpuTimes(total1, idle1));
    // volatile keeps the compiler from removing the loop, so CPU time really passes between the
    // two samples and the total can only grow.
    volatile uint64_t spin = 0;
    for (int i = 0; i < 20'000'000; ++i) {
        spin = spin + static_cast<uint64_t>(i);
    }
    ASSERT_TRUE(gu::GetCpuTimes(total2, idle2));
    EXPECT_GE(total2, total1);
    EXPECT_LE(idle1, total1);

    const auto [available, total] = gu::GetMemoryUsage();
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
}

TEST(HostInfo, MasksAndAffinity) {
    EXPECT_EQ(gu::CoreMask(0), 1u);
    // Core ids wrap at 64 bits: 64 maps to bit 0 and 65 to bit 1.
    EXPECT_EQ(gu::CoreMask(64), 1u);
    EXPECT_EQ(gu::CoreMask(65), 2u);
    // Bits 0, 1 and 3 are set in 0b1011, so those three ids are listed, comma separated.
    EXPECT_EQ(gu::MaskToString(0b1011), "0, 1, 3");
    EXPECT_EQ(gu::MaskToString(0), "");

    // Pinning runs on its own thread so the test thread keeps its affinity; the returned previous
    // mask is non-zero, and the thread then runs on processor 0.
    std::thread worker([] {
        const uint64_t previous = gu::SetThreadAffinity(gu::CoreMask(0));
        EXPECT_NE(previous, 0u);
        EXPECT_EQ(sched_getcpu(), 0);
    });
    worker.join();
}

} // namespace
