#pragma once
// Facts about the camera maker's hardware that the system relies on. The values are this installation's
// configuration: a locally administered MAC prefix and a PCI vendor id for the simulated rig.

#include <cstdint>

namespace platform::os {

// First three octets of every camera MAC, lower-case hexadecimal joined by "-".
inline constexpr const char* kCameraMacPrefix = "02-5a-79";
// PCI vendor id of the maker's own network adapters.
inline constexpr uint16_t kMakerPciVendorId = 0x1f7c;

} // namespace platform::os
