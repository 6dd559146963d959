#pragma once
// Test-only knobs of the NIC property library stand-in. The library is loaded by name into the server (or a
// test), so it is steered through the environment, read at every call.
//
// The stand-in reports the maker's adapter ports of the simulated rig (QUORVANE_SIM_CONFIG or the built-in
// rig; ports whose PCI vendor id is another maker's are left out), one device record per device id in the
// order the rig first names it, with as many ports as its highest port index + 1 (a port the rig leaves out
// reads address 0.0.0.0). ZYTNIC_IpConfig checks its arguments and answers, but changes nothing: the rig is
// the camera SDK's as well, and no real interface is ever touched.

namespace quorvane_nicprop_sim {

// A file to which every entry-point call is appended as one line: the entry point's name and its
// arguments separated by blanks, texts in double quotes, a null pointer as null. For example
//   ZYTNIC_GetDevices null 0
//   ZYTNIC_GetDevices buffer 2
//   ZYTNIC_GetProp 12
//   ZYTNIC_IpConfig 12 1 "192.168.50.7" "" 0
inline constexpr const char* kCallLogVariable = "QUORVANE_NICPROP_CALL_LOG";

// N adapters turn up between the two ZYTNIC_GetDevices calls of a listing: the counting call leaves out the
// rig's last N devices, and a filling call whose buffer is too small fills what fits but reports how many
// devices there are, not how many it filled.
inline constexpr const char* kLateDevicesVariable = "QUORVANE_NICPROP_LATE_DEVICES";

// Every record reports this port count, as a driver made for wider adapters would; the record still holds
// the addresses of four ports only.
inline constexpr const char* kPortCountVariable = "QUORVANE_NICPROP_PORT_COUNT";

} // namespace quorvane_nicprop_sim
