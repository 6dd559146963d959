#include "control/NicDriverController.h"

#include "platform/os/Maker.h"
#include "tessel/GeneralUtility.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// The maker's ports always run jumbo frames; the driver does not report the MTU.
constexpr int32_t kZytNicMtu = 9000;

} // namespace

std::string ZytNicDevice::portName(uint32_t port) const {
    return fmt::format("ZYT {}:{}", deviceId, port);
}

std::vector<tessel::NicInfo> ZytNicDevice::toNicInfoList() const {
    std::vector<tessel::NicInfo> nics;
    nics.reserve(portCount);
    for (uint32_t port = 0; port < portCount; ++port) {
        tessel::NicInfo nic;
        GeneralUtility::CopyStringToCharArray(portName(port), nic.name);
        uint8_t mac[6];
        std::copy(macAddresses[port].begin(), macAddresses[port].end(), mac);
        GeneralUtility::CopyStringToCharArray(GeneralUtility::MacToString(mac), nic.mac);
        // The snapshot admits adapters by vendor id; this is what lets the driver's ports in.
        nic.vendorId = static_cast<int32_t>(platform::os::kMakerPciVendorId);
        GeneralUtility::CopyStringToCharArray(GeneralUtility::Ipv4ToString(ipAddresses[port]), nic.ip);
        GeneralUtility::CopyStringToCharArray(GeneralUtility::Ipv4ToString(subnetMasks[port]), nic.netmask);
        nic.mtu = kZytNicMtu;
        nic.isUp = true;
        nic.isZytNic = true;
        nic.numaNode = -1;
        nic.temp = -1;
        nics.push_back(nic);
    }
    return nics;
}
