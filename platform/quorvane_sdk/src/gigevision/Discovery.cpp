/*
 * Lists, re-addresses and reboots GigE Vision cameras for the SDK's C API. Simulated cameras come
 * from SimRegistry. When the rig enables aravis, real devices also come from a GVCP discovery.
 * ZYT_ListDevices lists simulated devices first and real ones after, and applies the same subnet
 * and adapter filters to both. Each real discovery replaces the contents of GvcpDeviceTable.
 * ZYT_ForceReboot falls back to that table when no simulated camera matches, so it can only reach
 * real devices that are in the table. ZYT_ForceIPEx reaches simulated cameras only.
 */
#include "Quorvane/QuorvaneGigEVision.h"
#include "aravis/GvcpDiscovery.h"
#include "gigevision/SimRegistry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <spdlog/spdlog.h>
#include <thread>

using Quorvane::detail::SimDevice;
using Quorvane::detail::SimRegistry;

namespace {

std::string text(const char* value) {
    return value == nullptr ? std::string() : std::string(value);
}

// Needs six one- or two-digit hex groups, each separated by '-' or ':', and the two separators may
// be mixed. Text after the sixth group is not checked. For example, "00:1a-2B:3c:4d:5e" is
// accepted.
bool parseMacText(const std::string& value, std::array<uint8_t, 6>& mac) {
    unsigned v[6] = {};
    char s[5] = {};
    // 11 is the six hex fields plus the five separator characters. Any shortfall means the text is
    // not a MAC address.
    if (std::sscanf(value.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &v[0], &s[0], &v[1], &s[1], &v[2], &s[2],
                    &v[3], &s[3], &v[4], &s[4], &v[5]) != 11) {
        return false;
    }
    for (char c : s) {
        if (c != '-' && c != ':') {
            return false;
        }
    }
    for (size_t i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(v[i]);
    }
    return true;
}

// Digits of a serial-number text, leading blanks and zeros aside; false when it holds no number.
bool parseSerial(const std::string& value, uint32_t& serial) {
    // For example, "  00123abc" gives 123, because parsing stops at the first non-digit. "abc"
    // fails because it has no digits.
    size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])) != 0) {
        ++i;
    }
    uint64_t number = 0;
    size_t digits = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])) != 0; ++i, ++digits) {
        number = number * 10 + static_cast<uint64_t>(value[i] - '0');
        // Checked after every digit, so the 64-bit accumulator never nears its own limit. For
        // example, "4294967296" fails at its last digit.
        if (number > UINT32_MAX) {
            return false;
        }
    }
    serial = static_cast<uint32_t>(number);
    return digits > 0;
}

// Real devices on the rig's interfaces, for as long as the caller's discovery window (at least 20 ms).
std::vector<Quorvane::detail::GvcpDevice> discoverRealDevices(const quorvane_sim::RigAravis& config,
                                                              uint32_t windowMs) {
    std::vector<std::string> unknown;
    const auto interfaces = Quorvane::detail::resolveHostInterfaces(config.interfaces, unknown);
    for (const auto& name : unknown) {
        spdlog::warn("[quorvane-aravis] No IPv4 host interface \"{}\" to discover GigE Vision devices on",
                     name);
    }
    // The longest of the three windows wins. A caller window of 0 with a configured 100 gives 100
    // ms. If both are 0, the window is 20 ms.
    const uint32_t window = std::max({windowMs, config.discoveryMs, uint32_t{20}});
    auto devices = Quorvane::detail::discoverGvcp(interfaces, std::chrono::milliseconds(window));
    // Replaces the shared table with this result, which ZYT_ForceReboot later searches for real
    // devices.
    Quorvane::detail::GvcpDeviceTable::instance().replace(devices);
    return devices;
}

// Matches a record to a simulated camera by its MAC text only. It returns null for a null record,
// unparsable text, or a MAC that is not registered.
std::shared_ptr<SimDevice> deviceOfRecord(const GigEVisionDeviceInfo* device) {
    std::array<uint8_t, 6> mac{};
    if (device == nullptr || !parseMacText(device->MacAddress, mac)) {
        return nullptr;
    }
    return SimRegistry::instance().findByMac(mac);
}

} // namespace

// On entry *count is the room in devices, and on return it is how many entries were written.
// numDevices receives every match, even those that did not fit. Passing a null devices with *count
// of 0 queries the number of matches.
ZYT_ERROR ZYT_ListDevices(GigEVisionDeviceInfo* devices, uint32_t* count, uint32_t* numDevices,
                          const ListDevicesSettings* settings) {
    if (count == nullptr || (devices == nullptr && *count > 0)) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const bool otherSubnets = settings != nullptr && settings->IncludeOtherSubnets != 0;
    const std::string adapter = settings != nullptr ? text(settings->AdapterAddress) : std::string();
    uint32_t found = 0;
    uint32_t filled = 0;
    for (const auto& device : SimRegistry::instance().devices()) {
        // A device is skipped if it is unreachable, if it is outside the port subnet while other
        // subnets are excluded, or if it is on a different adapter address than the one requested.
        if (!device->reachable() || (!otherSubnets && !device->inPortSubnet()) ||
            (!adapter.empty() && adapter != device->port().address)) {
            continue;
        }
        if (filled < *count) {
            devices[filled++] = device->deviceInfo();
        }
        ++found;
    }
    // The caller's timeout is capped at 5000 ms. Without settings, the window is 0.
    const uint32_t windowMs = settings != nullptr ? std::min<uint32_t>(settings->TimeoutMs, 5000) : 0;
    if (const auto aravis = SimRegistry::instance().rig().aravis; aravis.enabled) {
        for (const auto& device : discoverRealDevices(aravis, windowMs)) {
            // Real devices pass through the same subnet and adapter filters as the simulated ones.
            if (!otherSubnets && !device.inInterfaceSubnet) {
                continue;
            }
            if (!adapter.empty() && adapter != device.interfaceAddress) {
                continue;
            }
            if (filled < *count) {
                devices[filled++] = device.info;
            }
            ++found;
        }
    } else if (windowMs > 0) {
        // A discovery listens for answers for its whole window, however quickly the devices reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
    }
    *count = filled;
    if (numDevices != nullptr) {
        *numDevices = found;
    }
    return ZYT_SUCCESS;
}

ZYT_ERROR ZYT_ForceIPEx(const char* macAddress, const char* ipAddress, const char* subnetMask,
                        const char* defaultGateway, const GigEVisionDeviceInfo* device) {
    std::shared_ptr<SimDevice> target;
    if (device != nullptr) {
        // A given record takes precedence, and macAddress is then ignored.
        target = deviceOfRecord(device);
    } else {
        std::array<uint8_t, 6> mac{};
        if (!parseMacText(text(macAddress), mac)) {
            return ZYT_ERR_INVALID_ARGUMENT;
        }
        target = SimRegistry::instance().findByMac(mac);
    }
    // Both an unknown MAC and an unreachable camera report device-not-found.
    if (!target || !target->reachable()) {
        return ZYT_ERR_DEVICE_NOT_FOUND;
    }
    const auto rc = target->forceIp(text(ipAddress), text(subnetMask), text(defaultGateway));
    if (rc == ZYT_SUCCESS) {
        spdlog::debug("[quorvane-sim] Camera {} forced to {}/{}", target->serial(), text(ipAddress),
                      text(subnetMask));
    }
    return rc;
}

ZYT_ERROR ZYT_ForceReboot(const char* serialNumber, const GigEVisionDeviceInfo* device) {
    std::shared_ptr<SimDevice> target;
    if (device != nullptr) {
        target = deviceOfRecord(device);
        if (!target) {
            // Only when the record matches no simulated camera is it looked up among the real
            // devices from the last discovery.
            if (const auto real = Quorvane::detail::GvcpDeviceTable::instance().findByRecord(*device)) {
                const auto reset = Quorvane::detail::realDeviceReset();
                // Without a reset handler, real devices cannot be rebooted.
                return reset != nullptr ? reset(*real) : ZYT_ERR_NOT_SUPPORTED;
            }
        }
    } else {
        uint32_t serial = 0;
        // The serial text follows parseSerial's rules, so "0042" names camera 42.
        if (!parseSerial(text(serialNumber), serial)) {
            return ZYT_ERR_INVALID_ARGUMENT;
        }
        target = SimRegistry::instance().findBySerial(serial);
        if (!target) {
            if (const auto real = Quorvane::detail::GvcpDeviceTable::instance().findBySerial(serial)) {
                const auto reset = Quorvane::detail::realDeviceReset();
                return reset != nullptr ? reset(*real) : ZYT_ERR_NOT_SUPPORTED;
            }
        }
    }
    if (!target || !target->reachable()) {
        return ZYT_ERR_DEVICE_NOT_FOUND;
    }
    target->reboot();
    return ZYT_SUCCESS;
}
