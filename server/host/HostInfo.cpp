/*
 * Answers the host questions by reading Linux sysfs and procfs files, walking getifaddrs, spawning
 * programs with posix_spawnp and waitpid, and calling the pthread affinity functions. Helpers in
 * the anonymous namespace parse sysfs CPU lists, turn IPv4 prefix lengths into dotted masks, and
 * convert between 64-bit masks and cpu_set_t. Each public function turns a failure into an empty,
 * zero or false result.
 */
#include "host/HostInfo.h"

#include "tessel/GeneralUtility.h"

#include <algorithm>
#include <arpa/inet.h>
#include <bit>
#include <cctype>
#include <chrono>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace GeneralUtility {
namespace {

// A missing or unreadable file leaves the stream failed, so the result is an empty string; callers
// treat that as "no information".
std::string readFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "0-3,8,10-11" -> {0,1,2,3,8,10,11}
std::vector<int> parseCpuList(const std::string& text) {
    std::vector<int> cpus;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        if (part.empty()) {
            continue;
        }
        // Example "0-3,8": the part "0-3" gives first 0 and last 3, so 0,1,2,3 are added; "8" has
        // no dash and gives only 8. Any part stoi cannot read empties the whole list. A reversed
        // range such as "3-1" adds nothing.
        try {
            const auto dash = part.find('-');
            const int first = std::stoi(part.substr(0, dash));
            const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
            for (int cpu = first; cpu <= last; ++cpu) {
                cpus.push_back(cpu);
            }
        } catch (const std::exception&) {
            return {};
        }
    }
    return cpus;
}

std::string prefixToMask(int prefixLength) {
    if (prefixLength < 0 || prefixLength > 32) {
        return {};
    }
    // A prefix of 0 is handled apart because shifting a 32-bit value by 32 is undefined. Example:
    // 24 gives 0xFFFFFF00, which is turned to network order because Ipv4ToString is handed
    // addresses as stored in sockaddr_in.
    const uint32_t mask = prefixLength == 0 ? 0u : (0xFFFFFFFFu << (32 - prefixLength));
    return Ipv4ToString(htonl(mask));
}

int prefixLength(const sockaddr* netmask) {
    if (netmask == nullptr || netmask->sa_family != AF_INET) {
        return -1;
    }
    const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
    return std::popcount(mask);
}

cpu_set_t toCpuSet(uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Only CPUs 0..63 can be expressed; fromCpuSet drops any higher CPU that is set.
    for (int bit = 0; bit < 64; ++bit) {
        if ((mask >> bit) & 1u) {
            CPU_SET(bit, &set);
        }
    }
    return set;
}

uint64_t fromCpuSet(const cpu_set_t& set) {
    uint64_t mask = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if (CPU_ISSET(bit, &set)) {
            mask |= uint64_t{1} << bit;
        }
    }
    return mask;
}

} // namespace

std::vector<NumaNodeInfo> GetNumaNodes(const fs::path& sysRoot, int logicalProcessors) {
    // Also covers hardware_concurrency reporting 0 when the count is unknown.
    if (logicalProcessors <= 0) {
        return {};
    }
    const auto nodeRoot = sysRoot / "devices" / "system" / "node";
    // The possible file lists node numbers, e.g. "0-1" gives highest 1 and two nodes.
    const auto possible = parseCpuList(readFirstLine(nodeRoot / "possible"));
    if (possible.empty()) {
        spdlog::debug("GetNumaHighestNodeNumber failed. {}", "no NUMA information in " + nodeRoot.string());
        return {};
    }
    const int highest = *std::max_element(possible.begin(), possible.end());
    // Node 0 alone is a single-node machine, which is reported as no nodes.
    if (highest == 0) {
        return {};
    }
    std::map<int, int> nodeOfCpu;
    for (int node = 0; node <= highest; ++node) {
        // A node without a readable cpulist adds no CPUs; its processors are then logged below as
        // not listed. emplace keeps the first node for a CPU that is listed twice.
        for (int cpu : parseCpuList(readFirstLine(nodeRoot / ("node" + std::to_string(node)) / "cpulist"))) {
            nodeOfCpu.emplace(cpu, node);
        }
    }
    // Indexed by node number, so a gap in the numbering leaves an entry with count 0.
    std::vector<NumaNodeInfo> nodes(static_cast<std::size_t>(highest) + 1);
    for (int p = 0; p < logicalProcessors; ++p) {
        const auto found = nodeOfCpu.find(p);
        if (found == nodeOfCpu.end()) {
            spdlog::error("GetNumaProcessorNode failed for core {}. {}", p, "not listed in any node");
            continue;
        }
        auto& node = nodes[static_cast<std::size_t>(found->second)];
        // coreIds has a fixed capacity; processors beyond it are left out of their node.
        if (node.count >= std::size(node.coreIds)) {
            spdlog::warn("Too many cores ({}) per numa node", node.count);
            continue;
        }
        node.coreIds[node.count++] = static_cast<uint32_t>(p);
    }
    return nodes;
}

std::vector<NumaNodeInfo> GetNumaNodes() {
    return GetNumaNodes("/sys", static_cast<int>(std::thread::hardware_concurrency()));
}

int32_t AdapterVendorIdFromDescription(std::string_view description) {
    std::string lower(description);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The match is case-insensitive and by substring. The first key in table order wins, so a
    // description that contains "mellanox" returns 5555 whatever else it contains.
    static constexpr std::pair<std::string_view, int32_t> kKinds[] = {
        {"mellanox", 5555}, {"mva", 5313}, {"broadcom", 5348}};
    for (const auto& [key, vendor] : kKinds) {
        if (lower.find(key) != std::string::npos) {
            return vendor;
        }
    }
    return 0;
}

std::vector<tessel::NicInfo> GetNetworkAdapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::vector<std::string> order;
    std::map<std::string, tessel::NicInfo> adapters;
    std::map<std::string, std::string> macs;
    // One interface appears several times: its AF_PACKET entry carries the MAC and each AF_INET
    // entry carries an address. Both kinds are collected by name and joined after the loop,
    // whatever their order.
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const std::string name = entry->ifa_name;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            if (link->sll_halen == 6) {
                uint8_t mac[6];
                std::copy_n(link->sll_addr, 6, mac);
                macs[name] = MacToString(mac);
            }
            continue;
        }
        if (entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // Only the first IPv4 entry of a name fills the per-adapter fields and records its place
        // in order; later entries only overwrite the address and mask.
        auto [it, inserted] = adapters.try_emplace(name);
        tessel::NicInfo& nic = it->second;
        if (inserted) {
            order.push_back(name);
            CopyStringToCharArray(name, nic.name);
            nic.isUp = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
            const auto sysNet = fs::path("/sys/class/net") / name;
            // Linux has no adapter description; the driver and PCI vendor stand in for it.
            std::error_code ec;
            // Passing the error_code keeps a missing driver link from throwing; the path is then
            // empty and the description holds only the vendor word.
            const auto driver = fs::read_symlink(sysNet / "device" / "driver", ec).filename().string();
            const std::string vendor = readFirstLine(sysNet / "device" / "vendor");
            const std::string description = driver + " " +
                                            (vendor == "0x15b3"   ? "mellanox"
                                             : vendor == "0x14e4" ? "broadcom"
                                             : vendor == "0x14c1" ? "mva"
                                                                  : "");
            nic.vendorId = AdapterVendorIdFromDescription(description);
            try {
                // An empty or non-numeric mtu file makes stoi throw, which is reported as an MTU
                // of 0.
                nic.mtu = std::stoi(readFirstLine(sysNet / "mtu")) + 14;
            } catch (const std::exception&) {
                nic.mtu = 0;
            }
        }
        // The last unicast address the system lists wins.
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        CopyStringToCharArray(Ipv4ToString(address->sin_addr.s_addr), nic.ip);
        CopyStringToCharArray(prefixToMask(prefixLength(entry->ifa_netmask)), nic.netmask);
    }
    ::freeifaddrs(list);

    std::vector<tessel::NicInfo> result;
    for (const auto& name : order) {
        // Copied from the map so the MAC is added after all entries were seen; adapters without an
        // AF_PACKET entry keep an empty MAC.
        auto nic = adapters[name];
        if (const auto mac = macs.find(name); mac != macs.end()) {
            CopyStringToCharArray(mac->second, nic.mac);
        }
        result.push_back(nic);
    }
    return result;
}

bool RunCommand(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().empty()) {
        spdlog::warn("Empty command");
        return false;
    }
    std::string text;
    for (const auto& argument : arguments) {
        // Built only for the log lines. Arguments are joined with single spaces and no quoting, so
        // the text can be ambiguous when an argument contains spaces.
        text += (text.empty() ? "" : " ") + argument;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks argv[0] up in PATH, and the child gets the server's environment. The
    // argument strings must outlive this call, which they do as the caller's vector.
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        spdlog::warn("Create process with arguments {} failed with error {}", text, rc);
        return false;
    }
    int status = 0;
    pid_t waited = -1;
    // waitpid is retried when a signal interrupts it, so a signal arriving during the wait is not
    // reported as a failed command.
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // For a child ended by a signal the log shows the signal number; for a failed wait it shows
    // errno.
    if (waited != pid || !WIFEXITED(status)) {
        spdlog::warn("GetExitCodeProcess failed with error {}", waited != pid ? errno : WTERMSIG(status));
        return false;
    }
    const int code = WEXITSTATUS(status);
    spdlog::debug("Result of command:[{}] = {} ", text, code);
    return code == 0;
}

bool GetCpuTimes(uint64_t& total, uint64_t& idle) {
    std::ifstream in("/proc/stat");
    std::string cpu;
    uint64_t user = 0, nice = 0, system = 0, idleTicks = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // Reads only the first line of /proc/stat, the aggregate "cpu" line, and requires eight
    // counters in clock ticks.
    if (!(in >> cpu >> user >> nice >> system >> idleTicks >> iowait >> irq >> softirq >> steal) ||
        cpu != "cpu") {
        total = idle = 0;
        return false;
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const uint64_t unitsPerTick =
        10'000'000ull / static_cast<uint64_t>(ticksPerSecond > 0 ? ticksPerSecond : 100);
    idle = (idleTicks + iowait) * unitsPerTick;
    // Example at 100 ticks/s: user 50, idle 20 and the rest 0 give idle 2,000,000 and total
    // 7,000,000.
    total = (user + nice + system + irq + softirq + steal) * unitsPerTick + idle;
    return true;
}

std::pair<uint64_t, uint64_t> GetMemoryUsage() {
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    uint64_t value = 0, totalKiB = 0, availableKiB = 0;
    // Each line is read as key, number and unit, e.g. "MemTotal: 16384 kB".
    while (in >> key >> value >> unit) {
        if (key == "MemTotal:") {
            totalKiB = value;
        } else if (key == "MemAvailable:") {
            availableKiB = value;
        }
    }
    if (totalKiB == 0) {
        return {0, 0};
    }
    // Integer division truncates: 16384 KiB gives 16 MiB. A missing MemAvailable line reports 0
    // available.
    return {availableKiB / 1024, totalKiB / 1024};
}

uint64_t GetTimeMs() {
    // The steady clock's epoch is unspecified, so only differences between two calls mean
    // anything.
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t CoreMask(uint32_t core) {
    // Example: core 65 gives bit 1, the same mask as core 1.
    return uint64_t{1} << (core % 64);
}

uint64_t SetThreadAffinityMask(pthread_t thread, uint64_t mask) {
    cpu_set_t previous;
    CPU_ZERO(&previous);
    // The old mask is read first so it can be returned. A failure of either call returns 0 and
    // leaves the affinity as it was.
    if (::pthread_getaffinity_np(thread, sizeof(previous), &previous) != 0) {
        return 0;
    }
    const cpu_set_t next = toCpuSet(mask);
    if (::pthread_setaffinity_np(thread, sizeof(next), &next) != 0) {
        return 0;
    }
    return fromCpuSet(previous);
}

uint64_t SetThreadAffinity(uint64_t mask) {
    return SetThreadAffinityMask(::pthread_self(), mask);
}

std::string MaskToString(uint64_t mask) {
    std::string text;
    for (int bit = 0; bit < 64; ++bit) {
        if ((mask >> bit) & 1u) {
            // Example: mask 0b1011 gives "0, 1, 3"; mask 0 gives an empty string.
            text += (text.empty() ? "" : ", ") + std::to_string(bit);
        }
    }
    return text;
}

} // namespace GeneralUtility
