/*
 * Builds the simulated adapters from the current rig and supplies the helpers the entry points
 * share: record filling, IPv4 parsing, the environment knobs and the call log. simNics() rebuilds
 * from the rig on every call, and the knobs re-read the environment on every call. Tests can
 * therefore change either between two entry-point calls and see the effect immediately.
 */
#include "SimNics.h"

#include "platform/os/Maker.h"
#include "quorvane_nicprop_sim/NicPropSim.h"
#include "quorvane_sim/SimRig.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quorvane_nicprop_sim {

namespace {

// An unset or empty variable, trailing non-digits, or a value above UINT32_MAX all yield nullopt,
// so a malformed knob behaves as if it were unset.
std::optional<uint32_t> numberFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

} // namespace

std::optional<uint32_t> parseIpv4(const char* text) {
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1) {
        return std::nullopt;
    }
    uint8_t octets[4];
    std::memcpy(octets, &address.s_addr, sizeof octets); // network order: first octet first in memory
    return static_cast<uint32_t>(octets[0]) | static_cast<uint32_t>(octets[1]) << 8 |
           static_cast<uint32_t>(octets[2]) << 16 | static_cast<uint32_t>(octets[3]) << 24;
}

std::vector<SimNic> simNics() {
    std::vector<SimNic> nics;
    for (const auto& port : quorvane_sim::currentRig().ports) {
        // Ports of other PCI vendors are skipped, and so are port indices beyond the record's four
        // address slots.
        if (port.pciVendorId != platform::os::kMakerPciVendorId || port.port >= kZytNicMaxPorts) {
            continue;
        }
        // Creates one SimNic per device id, kept in the order the rig first names each id.
        auto nic = std::find_if(nics.begin(), nics.end(),
                                [&](const SimNic& each) { return each.deviceId == port.deviceId; });
        if (nic == nics.end()) {
            nic = nics.insert(nics.end(), SimNic{.deviceId = port.deviceId});
        }
        // portCount is the highest port index seen plus 1, so a gap in the rig's port numbers
        // still counts toward the total.
        nic->portCount = std::max(nic->portCount, port.port + 1);
        // An address that does not parse is stored as 0.
        nic->portIpv4[port.port] = parseIpv4(port.address.c_str()).value_or(0);
        nic->portMac[port.port] = port.mac;
    }
    return nics;
}

void fillRecord(const SimNic& nic, ZytNicDeviceRecord& record) {
    // Zeroing first clears the rest of the description and the reserved bytes, so no stale data
    // from the caller's buffer survives.
    std::memset(&record, 0, sizeof record);
    record.deviceId = nic.deviceId;
    const char description[] = "Quorvane simulated adapter";
    std::memcpy(record.description, description, sizeof description);
    // The environment override changes only the reported count. All four address and MAC slots are
    // still copied from the rig.
    record.portCount = reportedPortCount().value_or(nic.portCount);
    for (uint32_t port = 0; port < kZytNicMaxPorts; ++port) {
        record.portIpv4[port] = nic.portIpv4[port];
        std::memcpy(record.portMac[port], nic.portMac[port].data(), 6);
    }
}

uint32_t lateDevices() {
    return numberFromEnvironment(kLateDevicesVariable).value_or(0);
}

std::optional<uint32_t> reportedPortCount() {
    return numberFromEnvironment(kPortCountVariable);
}

void logCall(const std::string& line) {
    const char* path = std::getenv(kCallLogVariable);
    if (path == nullptr || *path == '\0') {
        return;
    }
    // Calls come from several threads of the server; one write per line keeps lines whole.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const std::string text = line + "\n";
    [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

std::string quoted(const char* text) {
    // A null pointer is logged as the bare word null, which keeps it distinct from an empty string
    // logged as "".
    return text == nullptr ? std::string("null") : "\"" + std::string(text) + "\"";
}

} // namespace quorvane_nicprop_sim
