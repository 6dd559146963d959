#pragma once
// The property library of the camera maker's own network adapters, as its callers see it: the device
// record and the types of the entry points. The library is loaded by name at run time
// ("libQuorvaneNicProp.so"); callers resolve each entry point by its name with dlsym and never link it.
//
// Every entry point answers non-zero for success and 0 for failure.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kZytNicMaxPorts = 4;

// One adapter, laid out by the library: 1008 bytes. Callers read the device id, the port count and the
// per-port addresses; the rest is the library's own.
struct ZytNicDeviceRecord {
    uint32_t deviceId;
    char description[792];
    uint32_t portCount;                 // may exceed kZytNicMaxPorts on adapters this record was not made for
    uint32_t portIpv4[kZytNicMaxPorts]; // first octet in the lowest byte
    uint8_t portMac[kZytNicMaxPorts][6];
    uint8_t reserved[168];
};
static_assert(sizeof(ZytNicDeviceRecord) == 1008);
static_assert(offsetof(ZytNicDeviceRecord, portCount) == 796);
static_assert(offsetof(ZytNicDeviceRecord, portIpv4) == 800);
static_assert(offsetof(ZytNicDeviceRecord, portMac) == 816);

extern "C" {
// Refreshes the properties of the adapter whose device id the record holds; 0 when the adapter is not usable.
using ZytNicGetPropFn = int32_t (*)(ZytNicDeviceRecord* device);
// devices null: *count receives the number of adapters. Otherwise fills at most *count records from the
// first and leaves in *count the number filled.
using ZytNicGetDevicesFn = int32_t (*)(ZytNicDeviceRecord* devices, uint32_t* count);
using ZytNicFlashSnFn = int32_t (*)(uint32_t deviceId, const char* serialNumber);
using ZytNicFlashFwFn = int32_t (*)(uint32_t deviceId, const char* firmwarePath);
using ZytNicReadEepromFn = int32_t (*)(uint32_t deviceId, uint32_t offset, uint8_t* buffer,
                                       uint32_t sizeBytes);
using ZytNicFlashTriggerMemFn = int32_t (*)(uint32_t deviceId, const char* imagePath);
using ZytNicReadRegFn = int32_t (*)(uint32_t deviceId, uint32_t address, uint32_t* value);
using ZytNicWriteRegFn = int32_t (*)(uint32_t deviceId, uint32_t address, uint32_t value);
// Sets the IPv4 address (dotted text) of one port. `reserved` and `flags` are kept for the library's later
// use: callers pass "" and 0, the library ignores them (the ports run a fixed /24 mask and a 9000-byte MTU).
using ZytNicIpConfigFn = int32_t (*)(uint32_t deviceId, uint32_t port, const char* ipv4, const char* reserved,
                                     uint32_t flags);
using ZytNicGetPropByIdFn = int32_t (*)(uint32_t deviceId, ZytNicDeviceRecord* device);
}
