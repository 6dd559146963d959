/*
 * Finds real GigE Vision devices by sending one GVCP discovery broadcast per chosen host interface
 * and decoding each acknowledge into a GvcpDevice. resolveHostInterfaces turns names or addresses
 * into HostInterface entries built from getifaddrs and sysfs. discoverGvcp opens one bound UDP
 * socket per interface, polls them all until the window ends, and passes each datagram to
 * parseDiscoveryAck with the interface it arrived on. GvcpDeviceTable keeps the latest result
 * process-wide behind one mutex, and its lookups return copies. A separate atomic slot holds the
 * reset function that another library installs.
 */
#include "aravis/GvcpDiscovery.h"

#include "genicam/TextCopy.h"
#include "quorvane_sim/SimRig.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Quorvane::detail {

namespace {

// The well-known GVCP UDP port that devices listen on; discoverGvcp sends its broadcast to it.
constexpr uint16_t kGvcpPort = 3956;
constexpr uint8_t kGvcpKey = 0x42;
constexpr uint8_t kFlagAckRequired = 0x01;
constexpr uint8_t kFlagBroadcastAck = 0x10; // devices in another subnet answer by broadcast
constexpr uint16_t kDiscoveryCmd = 0x0002;
constexpr uint16_t kDiscoveryAck = 0x0003;
// The acknowledge header is four two-byte words, the third being the payload length, and the
// payload is 0xF8 bytes, so an accepted datagram is at least 8 + 248 = 256 bytes.
constexpr size_t kAckHeaderBytes = 8;
constexpr size_t kAckPayloadBytes = 0xF8;

// Big-endian reads with no bounds check: callers must guarantee 2 or 4 readable bytes at p.
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

std::string dotted(uint32_t hostOrder) {
    return fmt::format("{}.{}.{}.{}", hostOrder >> 24, (hostOrder >> 16) & 0xFF, (hostOrder >> 8) & 0xFF,
                       hostOrder & 0xFF);
}

// Text that inet_pton rejects yields 0; used as a mask, 0 makes every address compare equal in the
// subnet test below.
uint32_t hostOrderOf(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

// A fixed-width text field of the bootstrap area: not necessarily terminated.
std::string field(const uint8_t* p, size_t width) {
    // Stops at the first zero byte or at width, so a field filled to the edge still yields exactly
    // width characters.
    size_t n = 0;
    while (n < width && p[n] != 0) {
        ++n;
    }
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads one integer from sysfs for the interface; a missing file, unparsable text, zero or a
// negative value all give 0.
uint32_t readSysNumber(const std::string& name, const char* what) {
    std::ifstream file("/sys/class/net/" + name + "/" + what);
    int64_t value = 0;
    return (file >> value) && value > 0 ? static_cast<uint32_t>(value) : 0;
}

// Parses the colon-separated hex MAC; if the file is missing or does not hold six hex pairs, all
// six bytes stay zero.
std::array<uint8_t, 6> readSysMac(const std::string& name) {
    std::ifstream file("/sys/class/net/" + name + "/address");
    std::string text;
    std::array<uint8_t, 6> mac{};
    unsigned v[6] = {};
    if ((file >> text) &&
        std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
        for (size_t i = 0; i < 6; ++i) {
            mac[i] = static_cast<uint8_t>(v[i]);
        }
    }
    return mac;
}

// Converts the bootstrap's network-interface bits (persistent 1, DHCP 2, link-local 4) to the SDK's.
uint32_t ipConfigBits(uint32_t bootstrap) {
    // For example bootstrap value 6 maps to ZYT_IPCONFIG_LLA | ZYT_IPCONFIG_DHCP; bits above the
    // low three are dropped.
    return ((bootstrap & 4u) != 0 ? ZYT_IPCONFIG_LLA : 0u) |
           ((bootstrap & 2u) != 0 ? ZYT_IPCONFIG_DHCP : 0u) |
           ((bootstrap & 1u) != 0 ? ZYT_IPCONFIG_PERSISTENT : 0u);
}

} // namespace

// Gathers every IPv4 address of every interface first, then for each requested name takes all
// entries whose interface name or dotted address equals it. An interface with several IPv4
// addresses yields one entry per address; naming it twice, or by both name and address, adds it
// once. Output follows the order of names. If getifaddrs fails, nothing matches and every name
// lands in unknown.
std::vector<HostInterface> resolveHostInterfaces(const std::vector<std::string>& names,
                                                 std::vector<std::string>& unknown) {
    std::vector<HostInterface> all;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            // Entries of other families or without a netmask are skipped, so only usable IPv4
            // addresses remain.
            if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
                entry->ifa_netmask == nullptr) {
                continue;
            }
            HostInterface iface;
            iface.name = entry->ifa_name;
            iface.address =
                dotted(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr));
            iface.mask =
                dotted(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr));
            iface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            // MAC, MTU and link speed come from sysfs by interface name and are zero when
            // unreadable.
            iface.mac = readSysMac(iface.name);
            iface.mtu = readSysNumber(iface.name, "mtu");
            iface.linkSpeedMbps = readSysNumber(iface.name, "speed");
            all.push_back(std::move(iface));
        }
        freeifaddrs(list);
    }
    std::vector<HostInterface> chosen;
    for (const auto& name : names) {
        bool found = false;
        for (const auto& iface : all) {
            if (iface.name != name && iface.address != name) {
                continue;
            }
            found = true;
            // Deduplicates on the name and address pair, so two addresses of one interface stay
            // separate entries.
            const bool known = std::any_of(chosen.begin(), chosen.end(), [&](const HostInterface& c) {
                return c.name == iface.name && c.address == iface.address;
            });
            if (!known) {
                chosen.push_back(iface);
            }
        }
        if (!found) {
            unknown.push_back(name);
        }
    }
    return chosen;
}

std::optional<GvcpDevice> parseDiscoveryAck(const uint8_t* data, size_t size, const HostInterface& iface) {
    // Rejects datagrams that are too short, whose first word is nonzero, whose answer code is not
    // the discovery acknowledge, or whose declared payload length is under 0xF8; longer payloads
    // pass and only their first 0xF8 bytes are read.
    if (size < kAckHeaderBytes + kAckPayloadBytes || be16(data) != 0 || be16(data + 2) != kDiscoveryAck ||
        be16(data + 4) < kAckPayloadBytes) {
        return std::nullopt;
    }
    const uint8_t* p = data + kAckHeaderBytes;
    GvcpDevice device;
    GigEVisionDeviceInfo& info = device.info;
    // All offsets below are relative to the payload, which starts after the 8-byte header.
    const uint32_t ip = be32(p + 0x24);
    const uint32_t mask = be32(p + 0x34);
    copyText(dotted(ip), info.IpAddress, sizeof info.IpAddress);
    copyText(dotted(mask), info.SubnetMask, sizeof info.SubnetMask);
    copyText(dotted(be32(p + 0x44)), info.DefaultGateway, sizeof info.DefaultGateway);
    // The MAC becomes lowercase dashed hex such as "00-11-22-aa-bb-cc"; findByMac compares against
    // exactly this text.
    copyText(fmt::format("{:02x}-{:02x}-{:02x}-{:02x}-{:02x}-{:02x}", p[0x0A], p[0x0B], p[0x0C], p[0x0D],
                         p[0x0E], p[0x0F]),
             info.MacAddress, sizeof info.MacAddress);
    copyText(field(p + 0x48, 32), info.ManufacturerName, sizeof info.ManufacturerName);
    copyText(field(p + 0x68, 32), info.ModelName, sizeof info.ModelName);
    copyText(field(p + 0x88, 32), info.DeviceVersion, sizeof info.DeviceVersion);
    copyText(field(p + 0xA8, 48), info.ManufacturerInfo, sizeof info.ManufacturerInfo);
    // serialText keeps the device's raw text, while SerialNumber holds the number
    // deviceSerialFromText derives from it, zero-padded to eight digits; findBySerial uses the
    // same derivation.
    device.serialText = field(p + 0xD8, 16);
    copyText(fmt::format("{:08}", quorvane_sim::deviceSerialFromText(device.serialText)), info.SerialNumber,
             sizeof info.SerialNumber);
    copyText(field(p + 0xE8, 16), info.UserDefinedName, sizeof info.UserDefinedName);
    // The first payload word becomes the high half and the second the low half.
    info.SpecVersion = uint32_t{be16(p)} << 16 | be16(p + 2);
    info.DeviceMode = be32(p + 0x04);
    info.IpConfigOptions = ipConfigBits(be32(p + 0x10));
    info.IpConfigCurrent = ipConfigBits(be32(p + 0x14));

    GigEVisionAdapterInfo& adapter = info.Adapter;
    copyText(iface.address, adapter.IpAddress, sizeof adapter.IpAddress);
    copyText(iface.mask, adapter.SubnetMask, sizeof adapter.SubnetMask);
    copyText(iface.name, adapter.Name, sizeof adapter.Name);
    copyText("Host interface " + iface.name + " (GigE Vision through Aravis)", adapter.Description,
             sizeof adapter.Description);
    adapter.Mtu = iface.mtu;
    adapter.LinkSpeedMbps = iface.linkSpeedMbps;
    adapter.PciInfo = nullptr;
    std::copy(iface.mac.begin(), iface.mac.end(), adapter.MacAddress);

    device.interfaceAddress = iface.address;
    const uint32_t ifaceMask = hostOrderOf(iface.mask);
    device.inInterfaceSubnet = (ip & ifaceMask) == (hostOrderOf(iface.address) & ifaceMask);
    return device;
}

std::vector<GvcpDevice> discoverGvcp(const std::vector<HostInterface>& interfaces,
                                     std::chrono::milliseconds window) {
    // One socket per interface; iface points into the caller's vector, which outlives this call.
    struct Probe {
        int fd = -1;
        const HostInterface* iface = nullptr;
    };
    std::vector<Probe> probes;
    // Bytes: key, flags, command code big-endian in bytes 2 and 3, a zero payload length, then
    // request id 1.
    const uint8_t command[8] = {kGvcpKey, kFlagAckRequired | kFlagBroadcastAck, 0, kDiscoveryCmd, 0, 0, 0, 1};
    for (const auto& iface : interfaces) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(hostOrderOf(iface.address));
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(kGvcpPort);
        // Loopback has no directed broadcast; the limited broadcast from a socket bound to it stays on it.
        const uint32_t mask = hostOrderOf(iface.mask);
        target.sin_addr.s_addr =
            htonl(iface.loopback ? INADDR_BROADCAST : (hostOrderOf(iface.address) | ~mask));
        // Binding to the interface address makes replies to this probe arrive on this socket; if
        // bind or send fails, the socket is closed and the interface skipped.
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            sendto(fd, command, sizeof command, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) {
            spdlog::warn("[quorvane-aravis] Cannot send GigE Vision discovery on {} ({}): {}", iface.name,
                         iface.address, std::strerror(errno));
            close(fd);
            continue;
        }
        probes.push_back({fd, &iface});
    }
    std::vector<GvcpDevice> found;
    const auto end = std::chrono::steady_clock::now() + window;
    // Each pass polls with the time still left, truncated to whole milliseconds; a poll timeout or
    // error only returns to the deadline check, and less than 1 ms left ends the loop.
    while (!probes.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        std::vector<pollfd> fds;
        for (const auto& probe : probes) {
            fds.push_back({probe.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) {
            continue;
        }
        // fds was built in the same order as probes, so fds[i] belongs to probes[i].
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) {
                continue;
            }
            // recv truncates datagrams longer than 1500 bytes; parsing still succeeds when at
            // least 256 bytes arrived.
            uint8_t datagram[1500];
            const ssize_t n = recv(fds[i].fd, datagram, sizeof datagram, 0);
            if (n <= 0) {
                continue;
            }
            auto device = parseDiscoveryAck(datagram, static_cast<size_t>(n), *probes[i].iface);
            if (!device) {
                continue;
            }
            // A device answering twice on one interface is kept once, but the same device seen
            // through two interfaces gives two entries.
            const bool seen = std::any_of(found.begin(), found.end(), [&](const GvcpDevice& d) {
                return d.interfaceAddress == device->interfaceAddress &&
                       std::strcmp(d.info.IpAddress, device->info.IpAddress) == 0;
            });
            if (!seen) {
                found.push_back(std::move(*device));
            }
        }
    }
    for (const auto& probe : probes) {
        close(probe.fd);
    }
    // Orders by device address only; entries with equal addresses, such as one device on several
    // interfaces, keep their arrival order.
    std::stable_sort(found.begin(), found.end(), [](const GvcpDevice& a, const GvcpDevice& b) {
        return hostOrderOf(a.info.IpAddress) < hostOrderOf(b.info.IpAddress);
    });
    return found;
}

namespace {
// A plain function pointer in an atomic, so installing and reading it from different threads needs
// no mutex.
std::atomic<RealDeviceReset> installedReset{nullptr};
} // namespace

void installRealDeviceReset(RealDeviceReset reset) {
    installedReset.store(reset);
}

RealDeviceReset realDeviceReset() {
    return installedReset.load();
}

GvcpDeviceTable& GvcpDeviceTable::instance() {
    // A function-local static, created once on first use with thread-safe initialization.
    static GvcpDeviceTable table;
    return table;
}

// Logs only devices absent from the previous list by serialText and address, then replaces the
// whole list; devices that vanished drop out without a message.
void GvcpDeviceTable::replace(std::vector<GvcpDevice> devices) {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices) {
        const bool known = std::any_of(devices_.begin(), devices_.end(), [&](const GvcpDevice& d) {
            return d.serialText == device.serialText &&
                   std::strcmp(d.info.IpAddress, device.info.IpAddress) == 0;
        });
        if (!known) {
            spdlog::info(
                "[quorvane-aravis] GigE Vision device {} {} with serial \"{}\" at {} on {}: camera {}",
                device.info.ManufacturerName, device.info.ModelName, device.serialText, device.info.IpAddress,
                device.info.Adapter.Name, device.info.SerialNumber);
        }
    }
    devices_ = std::move(devices);
}

// strncmp is bounded by the record's field sizes, so fields that fill their arrays are still
// compared within bounds.
std::optional<GvcpDevice> GvcpDeviceTable::findByRecord(const GigEVisionDeviceInfo& record) const {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        if (std::strncmp(device.info.SerialNumber, record.SerialNumber, sizeof record.SerialNumber) == 0 &&
            std::strncmp(device.info.IpAddress, record.IpAddress, sizeof record.IpAddress) == 0) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<GvcpDevice> GvcpDeviceTable::findBySerial(uint32_t serial) const {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        // Compares the derived number, so the first device whose text maps to it is returned when
        // several share one.
        if (quorvane_sim::deviceSerialFromText(device.serialText) == serial) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<GvcpDevice> GvcpDeviceTable::findByMac(const std::string& macText) const {
    std::lock_guard lock(mutex_);
    for (const auto& device : devices_) {
        // An exact, case-sensitive text match against the lowercase dashed form that
        // parseDiscoveryAck writes.
        if (macText == device.info.MacAddress) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace Quorvane::detail
