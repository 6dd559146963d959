#pragma once
// The simulated rig as the NIC property library sees it, and the library's call log.

#include "QuorvaneNicProp/QuorvaneNicProp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane_nicprop_sim {

struct SimNic {
    uint32_t deviceId = 0;
    uint32_t portCount = 0;
    std::array<uint32_t, kZytNicMaxPorts> portIpv4{};
    std::array<std::array<uint8_t, 6>, kZytNicMaxPorts> portMac{};
};

// The maker's adapters of the rig in use, read anew at every call (tests may replace the rig).
std::vector<SimNic> simNics();
// The record of one adapter, with the port-count knob applied.
void fillRecord(const SimNic& nic, ZytNicDeviceRecord& record);

// Knobs (see NicPropSim.h); 0 and nothing when unset or not a number.
uint32_t lateDevices();
std::optional<uint32_t> reportedPortCount();

// Appends one line to the call log, when one is named.
void logCall(const std::string& line);
// A text argument as the call log shows it.
std::string quoted(const char* text);

// Dotted decimal to the record's form (first octet in the lowest byte).
std::optional<uint32_t> parseIpv4(const char* text);

} // namespace quorvane_nicprop_sim
