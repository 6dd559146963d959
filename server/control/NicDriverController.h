#pragma once
// The server's view of the driver library of the maker's own network adapters: listing the adapters and
// their ports, recognising them among the adapters the camera SDK reports, and setting a port's address.
// Each port is known everywhere in the system by its name, "ZYT {device id}:{port}".

#include "tessel/SystemRecords.h"

#include <Quorvane/QuorvaneGigEVision.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A bare file name, so the dynamic loader's normal search finds the library (LD_LIBRARY_PATH, the loader
// cache, the system folders). A missing library only costs the maker's adapters.
inline constexpr const char* nicDriverLibraryName = "libQuorvaneNicProp.so";

class IZytNicDriverController;

// One adapter of the maker's driver as one listing saw it, ports 0 to portCount - 1. Keeps the controller
// that listed it, and with it the loaded library, alive for as long as the record exists.
struct ZytNicDevice {
    uint32_t deviceId = 0;
    uint32_t portCount = 0;
    std::vector<uint32_t> ipAddresses; // per port, first octet in the lowest byte
    std::vector<uint32_t> subnetMasks; // per port, same order
    std::vector<std::array<uint8_t, 6>> macAddresses;
    std::shared_ptr<IZytNicDriverController> controller;

    // "ZYT {deviceId}:{port}", decimal without padding.
    std::string portName(uint32_t port) const;
    // One record per port for the system-device snapshot.
    std::vector<tessel::NicInfo> toNicInfoList() const;
};

// One port of a listed adapter.
struct ZytNicPort {
    ZytNicDevice device;
    uint32_t port = 0;
};

// Loaded once, before any other thread uses it; afterwards its state is only read, so the System Status
// thread and the request thread call it without a lock (the library's own calls are left to the library).
// Every operation but loadDriverApi and isInitialized logs "ZYT NIC: Driver not initialized" and answers
// empty (no devices, false, nothing) while the library is not loaded.
class IZytNicDriverController {
public:
    virtual ~IZytNicDriverController() = default;

    // Loads the library and every entry point, or nothing; a failed load is final.
    virtual bool loadDriverApi() = 0;
    virtual bool isInitialized() const = 0;
    // The driver's usable adapters in its order, asked anew on every call.
    virtual std::vector<ZytNicDevice> listNics() = 0;
    // Whether some port has exactly that name; a miss is not logged.
    virtual bool findNicByName(const std::string& name) = 0;
    // Whether the SDK's adapter record is one of the maker's adapters (by its PCI vendor id).
    virtual bool isZytNic(const GigEVisionAdapterInfo& adapter) = 0;
    // The first port of that exact name; a miss is logged at error level.
    virtual std::optional<ZytNicPort> detectNic(const std::string& name) = 0;
    // The port behind the SDK's adapter record: same driver device id, same IPv4 address; a miss is logged.
    virtual std::optional<ZytNicPort> detectNic(const GigEVisionAdapterInfo& adapter) = 0;
    // Sets the named port's IPv4 address through the driver. The driver's ports keep their fixed mask and
    // MTU, so subnet and mtu are not handed on.
    virtual bool configureIp(const std::string& name, const std::string& ip, const std::string& subnet,
                             uint32_t mtu) = 0;
};

// A controller for the library of that file name, not yet loaded. Listed devices refer back to it, which
// is why it only exists behind a shared pointer.
std::shared_ptr<IZytNicDriverController>
makeNicDriverController(std::string libraryName = nicDriverLibraryName);
