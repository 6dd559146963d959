#pragma once
// Device discovery and addressing of GigE Vision cameras (library QuorvaneGigEVision).
//
// Texts in the records are zero-terminated and cut to their field. IPv4 addresses as 32-bit values keep the
// first octet in the lowest byte. MAC texts are six lower-case hexadecimal octets joined by "-".

#include "Quorvane/ZytTypes.h"

#include <cstddef>
#include <cstdint>

// PCI identity of a network adapter. Records point to SDK-owned copies that stay valid for the life of the
// process, so copies of a device record may keep the pointer.
struct GigEVisionPciInfo {
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubsystemVendorId;
    uint32_t SubsystemId;
};

// The network adapter (port) through which a device answered discovery: the last 1456 bytes of the device
// record.
struct GigEVisionAdapterInfo {
    char IpAddress[16]; // the adapter's own address
    char SubnetMask[16];
    char Name[256]; // "ZYT <device id>:<port>" for the maker's adapter ports
    char Description[128];
    uint32_t Mtu;
    uint32_t LinkSpeedMbps;
    const GigEVisionPciInfo* PciInfo; // null when the adapter is not on PCI
    uint32_t DriverDeviceId;          // the adapter's device id in the maker's NIC driver
    uint32_t DriverPortIndex;
    uint8_t MacAddress[6];
    uint8_t Reserved[1010];
};

// One discovered device; 1720 bytes, the adapter part from byte 264.
struct GigEVisionDeviceInfo {
    char IpAddress[16]; // current address
    char SubnetMask[16];
    char DefaultGateway[16];
    char MacAddress[20]; // "aa-bb-cc-dd-ee-ff"
    char ManufacturerName[32];
    char ModelName[32];
    char DeviceVersion[32]; // firmware version
    char ManufacturerInfo[48];
    char SerialNumber[16]; // decimal, eight digits with leading zeros
    char UserDefinedName[16];
    uint32_t SpecVersion;     // GigE Vision version, major << 16 | minor
    uint32_t IpConfigOptions; // bits the device supports: 0 link-local, 1 DHCP, 2 persistent
    uint32_t IpConfigCurrent; // the same bits for the configuration in use
    uint32_t DeviceMode;
    uint32_t Reserved;
    GigEVisionAdapterInfo Adapter;
};

static_assert(offsetof(GigEVisionDeviceInfo, Adapter) == 264);
static_assert(offsetof(GigEVisionAdapterInfo, Name) == 32);
static_assert(offsetof(GigEVisionAdapterInfo, PciInfo) == 424);
static_assert(offsetof(GigEVisionAdapterInfo, DriverDeviceId) == 432);
static_assert(sizeof(GigEVisionAdapterInfo) == 1456);
static_assert(sizeof(GigEVisionDeviceInfo) == 1720);

inline constexpr uint32_t ZYT_IPCONFIG_LLA = 1u << 0;
inline constexpr uint32_t ZYT_IPCONFIG_DHCP = 1u << 1;
inline constexpr uint32_t ZYT_IPCONFIG_PERSISTENT = 1u << 2;

struct ListDevicesSettings {
    // How long discovery listens for answers; the simulated rig answers at once, yet the call takes this
    // long.
    uint32_t TimeoutMs;
    // Discover only through the adapter with this address; null: every adapter.
    const char* AdapterAddress;
    // Non-zero: also list devices whose address lies outside their adapter's subnet (they cannot be
    // opened, but their address can be forced); zero: leave them out.
    uint32_t IncludeOtherSubnets;
    uint32_t Reserved;
};
static_assert(offsetof(ListDevicesSettings, IncludeOtherSubnets) == 16);

// Fills devices[0 ..] with the devices that answer, in a stable order. *count: the capacity on entry, the
// number of records filled on return; *numDevices: how many answered (may exceed the capacity). settings may
// be null (defaults: every adapter, own subnets only).
ZYT_ERROR ZYT_ListDevices(GigEVisionDeviceInfo* devices, uint32_t* count, uint32_t* numDevices,
                          const ListDevicesSettings* settings);

// Gives the device with this MAC address a new current address until its next reboot. device, when not null,
// names the device instead of macAddress. ZYT_ERR_BUSY while an application controls the device.
ZYT_ERROR ZYT_ForceIPEx(const char* macAddress, const char* ipAddress, const char* subnetMask,
                        const char* defaultGateway, const GigEVisionDeviceInfo* device);

// Reboots the device with this serial-number text (leading zeros allowed), or the one device names. An open
// connection to it is lost. After the reboot the device has its power-on settings and, when a persistent
// address is stored, that address.
ZYT_ERROR ZYT_ForceReboot(const char* serialNumber, const GigEVisionDeviceInfo* device);
