#pragma once
// Questions to the operating system about the capture machine: NUMA nodes and cores, network adapters,
// CPU times and memory, outside commands and thread pinning. Stateless; failures are logged and give an
// empty or zero result, nothing throws.

#include "tessel/SystemRecords.h"

#include <cstdint>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GeneralUtility {

// One node per NUMA node 0..highest with its logical processors; empty on a single-node machine.
std::vector<NumaNodeInfo> GetNumaNodes();
// The same, reading the topology below the given sysfs root (tests use a fake tree).
std::vector<NumaNodeInfo> GetNumaNodes(const std::filesystem::path& sysRoot, int logicalProcessors);

// One record per adapter with an IPv4 address, in the order the system lists them.
std::vector<tessel::NicInfo> GetNetworkAdapters();
// PCI vendor id of an adapter's maker, from its description: "mellanox", "mva", "broadcom"; 0 otherwise.
int32_t AdapterVendorIdFromDescription(std::string_view description);

// Runs a program with an argument vector (never through a shell); true when it exited with 0.
bool RunCommand(const std::vector<std::string>& arguments);

// CPU time over all processors since start-up in 100 ns units: total (busy + idle) and idle.
bool GetCpuTimes(uint64_t& total, uint64_t& idle);
// (available, total) physical memory in MiB; (0, 0) when unknown.
std::pair<uint64_t, uint64_t> GetMemoryUsage();
// Monotonic milliseconds.
uint64_t GetTimeMs();
void Sleep(uint32_t milliseconds);

// Affinity mask of one core; core numbers wrap at 64.
uint64_t CoreMask(uint32_t core);
// Pins the calling thread to the cores of the mask; the previous mask, 0 on failure.
uint64_t SetThreadAffinity(uint64_t mask);
uint64_t SetThreadAffinityMask(pthread_t thread, uint64_t mask);
// Indices of the set bits, "0, 1, 3".
std::string MaskToString(uint64_t mask);

} // namespace GeneralUtility
