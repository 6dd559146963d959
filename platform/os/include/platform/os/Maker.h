#pragma once
// Identifiers of the camera maker that the system recognises its hardware by.

#include <array>
#include <cstdint>

namespace platform::os {

// PCI vendor id of the maker's own network adapters; the system-device snapshot admits adapters carrying it.
inline constexpr uint32_t kMakerPciVendorId = 0x1E5A;

// First three octets of every MAC address the maker assigns; the last three follow from the serial number.
inline constexpr std::array<uint8_t, 3> kMakerMacOctets = {0x02, 0x5a, 0x59};
// The same prefix as text: lower-case hexadecimal octets joined by "-".
inline constexpr const char* kMakerMacPrefix = "02-5a-59";

} // namespace platform::os
