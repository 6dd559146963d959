/*
 * Loads the maker's NIC property library and presents its adapters as devices with a per-port
 * address, a fixed mask and a MAC. loadDriverApi has to succeed first: every other operation
 * checks the initialized flag and answers empty or false until then. Each lookup calls listNics
 * anew, which asks the driver twice, once for the count and once for the records, so a result
 * reflects the driver at the moment of the call.
 */
#include "control/ZytNicDriverController.h"

#include "platform/os/Maker.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <algorithm>
#include <spdlog/spdlog.h>
#include <type_traits>

namespace {

constexpr const char* kNotInitialized = "ZYT NIC: Driver not initialized";
// The maker's ports run a fixed /24 mask; the driver does not report one.
constexpr uint32_t kZytNicSubnetMask = 0x00FFFFFF;

using DriverApi = ZytNicDriverController_win::DriverApi;

// Deduces the function-pointer type from the member named in the row, so each row casts the loaded
// address to exactly that member's type.
template <auto Slot> void storeEntryPoint(DriverApi& api, void* address) {
    using Function = std::remove_reference_t<decltype(api.*Slot)>;
    api.*Slot = reinterpret_cast<Function>(address);
}

// One row of the table: the exported name, and the store that writes its address into the matching
// DriverApi member.
struct EntryPointRow {
    const char* symbol;
    void (*store)(DriverApi&, void*);
};

// In load order; every row must resolve.
constexpr EntryPointRow kEntryPoints[] = {
    {"ZYTNIC_GetProp", storeEntryPoint<&DriverApi::getProp>},
    {"ZYTNIC_GetDevices", storeEntryPoint<&DriverApi::getDevices>},
    {"ZYTNIC_FlashSN", storeEntryPoint<&DriverApi::flashSn>},
    {"ZYTNIC_FlashFW", storeEntryPoint<&DriverApi::flashFw>},
    {"ZYTNIC_ReadEeprom", storeEntryPoint<&DriverApi::readEeprom>},
    {"ZYTNIC_FlashTriggerMem", storeEntryPoint<&DriverApi::flashTriggerMem>},
    {"ZYTNIC_Read_Reg", storeEntryPoint<&DriverApi::readReg>},
    {"ZYTNIC_Write_Reg", storeEntryPoint<&DriverApi::writeReg>},
    {"ZYTNIC_IpConfig", storeEntryPoint<&DriverApi::ipConfig>},
    {"ZYTNIC_GetProp_By_Id", storeEntryPoint<&DriverApi::getPropById>},
};

} // namespace

// The controller has to live in a shared_ptr, because listNics calls shared_from_this.
std::shared_ptr<IZytNicDriverController> makeNicDriverController(std::string libraryName) {
    return std::make_shared<ZytNicDriverController_win>(std::move(libraryName));
}

ZytNicDriverController_win::ZytNicDriverController_win(std::string libraryName)
    : libraryName_(std::move(libraryName)) {}

bool ZytNicDriverController_win::loadDriverApi() {
    // Everything is built in locals and moved into the members only once every symbol has
    // resolved. A failed load therefore leaves the controller uninitialized and holding no
    // library.
    std::unique_ptr<DynamicLibrary> library;
    try {
        library = std::make_unique<DynamicLibrary>(libraryName_);
    } catch (const DynamicLibraryError& e) {
        spdlog::error("ZYT NIC: Failed to load driver library {} with error: {}", libraryName_,
                      e.loaderError());
        return false;
    }
    DriverApi api;
    for (const auto& row : kEntryPoints) {
        try {
            // A missing export throws DynamicLibraryError, which is caught per row so that the log
            // names the symbol.
            row.store(api, library->getSymbol(row.symbol));
        } catch (const DynamicLibraryError& e) {
            library.reset(); // nothing of a library that lacks an entry point stays loaded
            spdlog::error("ZYT NIC: Failed to load symbol {} with error {}\n", row.symbol, e.loaderError());
            return false;
        }
    }
    library_ = std::move(library);
    api_ = api;
    spdlog::info("ZYT NIC driver API loaded successfully");
    // Set last, after the library and the table are in place.
    initialized_ = true;
    return true;
}

bool ZytNicDriverController_win::isInitialized() const {
    return initialized_;
}

bool ZytNicDriverController_win::checkInitialized() const {
    if (!initialized_) {
        spdlog::warn(kNotInitialized);
    }
    return initialized_;
}

std::vector<ZytNicDevice> ZytNicDriverController_win::listNics() {
    if (!checkInitialized()) {
        return {};
    }
    uint32_t count = 0;
    // This first call, made without a buffer, only reports how many records are needed.
    api_.getDevices(nullptr, &count);
    if (count == 0) {
        return {};
    }
    const uint32_t capacity = count;
    std::vector<ZytNicDeviceRecord> records(capacity);
    api_.getDevices(records.data(), &count);
    // Rows beyond the buffer were never written, so the count is cut back to the room that was
    // given.
    if (count > capacity) {
        // An adapter that turned up between the two calls: only the records that fit were filled.
        spdlog::warn("ZYT NIC: The driver reported {} devices for room of {}. Listing the first {}", count,
                     capacity, capacity);
        count = capacity;
    }

    std::vector<ZytNicDevice> devices;
    for (uint32_t i = 0; i < count; ++i) {
        ZytNicDeviceRecord& record = records[i];
        // A record for which getProp returns 0 is skipped rather than listed empty.
        if (api_.getProp(&record) == 0) {
            continue;
        }
        ZytNicDevice device;
        device.deviceId = record.deviceId;
        device.portCount = record.portCount;
        // The record's port arrays hold kZytNicMaxPorts entries, so a larger count is capped to
        // keep the loop below inside them.
        if (device.portCount > kZytNicMaxPorts) {
            spdlog::warn("ZYT NIC: Device {} reports {} ports, its record holds {}. Listing ports 0 to {}",
                         record.deviceId, record.portCount, kZytNicMaxPorts, kZytNicMaxPorts - 1);
            device.portCount = kZytNicMaxPorts;
        }
        for (uint32_t port = 0; port < device.portCount; ++port) {
            device.ipAddresses.push_back(record.portIpv4[port]);
            // Every port gets the fixed mask, whatever the driver has configured.
            device.subnetMasks.push_back(kZytNicSubnetMask);
            std::array<uint8_t, 6> mac;
            std::copy(std::begin(record.portMac[port]), std::end(record.portMac[port]), mac.begin());
            device.macAddresses.push_back(mac);
        }
        // Through this reference, each listed device keeps the controller alive.
        device.controller = shared_from_this();
        devices.push_back(std::move(device));
    }
    return devices;
}

bool ZytNicDriverController_win::findNicByName(const std::string& name) {
    if (!checkInitialized()) {
        return false;
    }
    // The same search as detectNic by name, but without logging when nothing matches.
    for (const auto& device : listNics()) {
        for (uint32_t port = 0; port < device.portCount; ++port) {
            if (device.portName(port) == name) {
                return true;
            }
        }
    }
    return false;
}

bool ZytNicDriverController_win::isZytNic(const GigEVisionAdapterInfo& adapter) {
    if (!checkInitialized()) {
        return false;
    }
    // An adapter without PCI information never counts as one of the maker's.
    return adapter.PciInfo != nullptr && adapter.PciInfo->VendorId == platform::os::kMakerPciVendorId;
}

std::optional<ZytNicPort> ZytNicDriverController_win::detectNic(const std::string& name) {
    if (!checkInitialized()) {
        return std::nullopt;
    }
    for (auto& device : listNics()) {
        for (uint32_t port = 0; port < device.portCount; ++port) {
            if (device.portName(port) == name) {
                // The first port whose name matches wins, and the listed device is moved into the
                // result.
                return ZytNicPort{std::move(device), port};
            }
        }
    }
    spdlog::error("ZYT NIC: Failed to detect nic ({})", name);
    return std::nullopt;
}

std::optional<ZytNicPort> ZytNicDriverController_win::detectNic(const GigEVisionAdapterInfo& adapter) {
    if (!checkInitialized()) {
        return std::nullopt;
    }
    const std::string ip = tessel::readText(adapter.IpAddress);
    for (auto& device : listNics()) {
        // Matching goes first by driver device id, then by comparing the port's address, converted
        // to text, with the adapter's address text.
        if (device.deviceId != adapter.DriverDeviceId) {
            continue;
        }
        for (uint32_t port = 0; port < device.portCount; ++port) {
            if (GeneralUtility::Ipv4ToString(device.ipAddresses[port]) == ip) {
                return ZytNicPort{std::move(device), port};
            }
        }
    }
    spdlog::error("ZYT NIC: Failed to detect nic ({} {})", tessel::readText(adapter.Name), ip);
    return std::nullopt;
}

bool ZytNicDriverController_win::configureIp(const std::string& name, const std::string& ip,
                                             const std::string&, uint32_t) {
    if (!checkInitialized()) {
        return false;
    }
    const auto port = detectNic(name);
    if (!port) {
        return false;
    }
    // Only the name and the address reach the driver; the mask argument is empty text and the MTU
    // is 0. A nonzero return counts as success.
    return api_.ipConfig(port->device.deviceId, port->port, ip.c_str(), "", 0) != 0;
}
