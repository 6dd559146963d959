#pragma once
// Discovery of real GigE Vision devices on named host interfaces, and the record of what the last discovery
// found (which the camera objects consult to open a device through Aravis).
//
// Discovery is ours rather than Aravis's: Aravis 0.8 broadcasts on every interface of the host and reports
// neither mask nor gateway, while the SDK's records need both and an operator (or a test) must be able to
// keep discovery to the interfaces that face the cameras. The GigE Vision discovery acknowledge carries the
// device's bootstrap identity, which maps one to one onto GigEVisionDeviceInfo.

#include "Quorvane/QuorvaneGigEVision.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane::detail {

// An IPv4 interface of this host.
struct HostInterface {
    std::string name;
    std::string address; // dotted
    std::string mask;
    std::array<uint8_t, 6> mac{};
    uint32_t mtu = 0;
    uint32_t linkSpeedMbps = 0;
    bool loopback = false;
};

// The interfaces named (by name or by address); names that match none are returned in `unknown`.
std::vector<HostInterface> resolveHostInterfaces(const std::vector<std::string>& names,
                                                 std::vector<std::string>& unknown);

struct GvcpDevice {
    GigEVisionDeviceInfo info{};
    std::string serialText;       // the device's own serial-number text
    std::string interfaceAddress; // the host address that reaches it
    bool inInterfaceSubnet = true;
};

// Parses a discovery acknowledge (GVCP header and payload) from a device answering on `iface`; nothing when
// the datagram is not one.
std::optional<GvcpDevice> parseDiscoveryAck(const uint8_t* data, size_t size, const HostInterface& iface);

// Sends the discovery command on each interface and collects the answers for `window`; one entry per device
// and interface, ordered by interface, then device address.
std::vector<GvcpDevice> discoverGvcp(const std::vector<HostInterface>& interfaces,
                                     std::chrono::milliseconds window);

// Reboots a real device; installed by the camera library, which holds the Aravis connections (this library
// only discovers). Null until then.
using RealDeviceReset = ZYT_ERROR (*)(const GvcpDevice& device);
void installRealDeviceReset(RealDeviceReset reset);
RealDeviceReset realDeviceReset();

// What the last discovery of real devices found, process-wide.
class GvcpDeviceTable {
public:
    static GvcpDeviceTable& instance();
    void replace(std::vector<GvcpDevice> devices);
    // The device a record names: same serial-number text and address as a discovered one.
    std::optional<GvcpDevice> findByRecord(const GigEVisionDeviceInfo& record) const;
    std::optional<GvcpDevice> findBySerial(uint32_t serial) const;
    std::optional<GvcpDevice> findByMac(const std::string& macText) const;

private:
    GvcpDeviceTable() = default;
    mutable std::mutex mutex_;
    std::vector<GvcpDevice> devices_;
};

} // namespace Quorvane::detail
