// The entry points of the NIC property library stand-in. Each one can be left out of a build
// (QUORVANE_NICPROP_WITHOUT_<name>), so tests can check that a library lacking any of them is refused.

#include "QuorvaneNicProp/QuorvaneNicProp.h"
#include "SimNics.h"

#include <algorithm>
#include <string>
#include <type_traits>

using namespace quorvane_nicprop_sim;

// Default visibility keeps these C-named symbols exported, so dlsym finds them by name even when a
// build hides symbols by default.
#define NICPROP_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_GetProp
// The device id is read from the record itself, and the whole record is then refilled. A null
// record or an unknown id returns 0 and leaves the record untouched.
NICPROP_EXPORT int32_t ZYTNIC_GetProp(ZytNicDeviceRecord* device) {
    if (device == nullptr) {
        logCall("ZYTNIC_GetProp null");
        return 0;
    }
    logCall("ZYTNIC_GetProp " + std::to_string(device->deviceId));
    for (const auto& nic : simNics()) {
        if (nic.deviceId == device->deviceId) {
            fillRecord(nic, *device);
            return 1;
        }
    }
    return 0;
}
// Ties the definition to the header's function-pointer type, so any signature mismatch fails at
// compile time.
static_assert(std::is_same_v<decltype(&ZYTNIC_GetProp), ZytNicGetPropFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_GetDevices
// Supports the two-call listing: first with null devices to learn the count, then with a buffer
// and its capacity in *count.
NICPROP_EXPORT int32_t ZYTNIC_GetDevices(ZytNicDeviceRecord* devices, uint32_t* count) {
    // A null count fails, and the log shows null in place of the count.
    if (count == nullptr) {
        logCall(std::string("ZYTNIC_GetDevices ") + (devices == nullptr ? "null" : "buffer") + " null");
        return 0;
    }
    logCall(std::string("ZYTNIC_GetDevices ") + (devices == nullptr ? "null " : "buffer ") +
            std::to_string(*count));
    const auto nics = simNics();
    const auto total = static_cast<uint32_t>(nics.size());
    const uint32_t late = lateDevices();
    if (devices == nullptr) {
        *count = total > late ? total - late : 0;
        return 1;
    }
    // At most *count records are filled from the first device. Continuing the example, a buffer of
    // 2 gets devices 0 and 1.
    const uint32_t filled = std::min(*count, total);
    for (uint32_t i = 0; i < filled; ++i) {
        fillRecord(nics[i], devices[i]);
    }
    *count = late > 0 ? total : filled;
    return 1;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_GetDevices), ZytNicGetDevicesFn>);
#endif

// Flashing, EEPROM and register access have nothing to act on in the simulated rig: they are refused.

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_FlashSN
NICPROP_EXPORT int32_t ZYTNIC_FlashSN(uint32_t deviceId, const char* serialNumber) {
    // The refused operations each log their arguments and return 0.
    logCall("ZYTNIC_FlashSN " + std::to_string(deviceId) + " " + quoted(serialNumber));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_FlashSN), ZytNicFlashSnFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_FlashFW
NICPROP_EXPORT int32_t ZYTNIC_FlashFW(uint32_t deviceId, const char* firmwarePath) {
    logCall("ZYTNIC_FlashFW " + std::to_string(deviceId) + " " + quoted(firmwarePath));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_FlashFW), ZytNicFlashFwFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_ReadEeprom
// The buffer is never written, so it has no name.
NICPROP_EXPORT int32_t ZYTNIC_ReadEeprom(uint32_t deviceId, uint32_t offset, uint8_t*, uint32_t sizeBytes) {
    logCall("ZYTNIC_ReadEeprom " + std::to_string(deviceId) + " " + std::to_string(offset) + " " +
            std::to_string(sizeBytes));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_ReadEeprom), ZytNicReadEepromFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_FlashTriggerMem
NICPROP_EXPORT int32_t ZYTNIC_FlashTriggerMem(uint32_t deviceId, const char* imagePath) {
    logCall("ZYTNIC_FlashTriggerMem " + std::to_string(deviceId) + " " + quoted(imagePath));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_FlashTriggerMem), ZytNicFlashTriggerMemFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_Read_Reg
NICPROP_EXPORT int32_t ZYTNIC_Read_Reg(uint32_t deviceId, uint32_t address, uint32_t*) {
    logCall("ZYTNIC_Read_Reg " + std::to_string(deviceId) + " " + std::to_string(address));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_Read_Reg), ZytNicReadRegFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_Write_Reg
NICPROP_EXPORT int32_t ZYTNIC_Write_Reg(uint32_t deviceId, uint32_t address, uint32_t value) {
    logCall("ZYTNIC_Write_Reg " + std::to_string(deviceId) + " " + std::to_string(address) + " " +
            std::to_string(value));
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_Write_Reg), ZytNicWriteRegFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_IpConfig
NICPROP_EXPORT int32_t ZYTNIC_IpConfig(uint32_t deviceId, uint32_t port, const char* ipv4,
                                       const char* reserved, uint32_t flags) {
    logCall("ZYTNIC_IpConfig " + std::to_string(deviceId) + " " + std::to_string(port) + " " + quoted(ipv4) +
            " " + quoted(reserved) + " " + std::to_string(flags));
    // An address that does not parse as dotted IPv4 text is refused before the device is even
    // looked up.
    if (!parseIpv4(ipv4)) {
        return 0;
    }
    for (const auto& nic : simNics()) {
        if (nic.deviceId == deviceId) {
            // The call succeeds only when the port index is below the device's port count. Nothing
            // is stored either way.
            return port < nic.portCount ? 1 : 0;
        }
    }
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_IpConfig), ZytNicIpConfigFn>);
#endif

#ifndef QUORVANE_NICPROP_WITHOUT_ZYTNIC_GetProp_By_Id
// Unlike ZYTNIC_GetProp, this logs before checking for a null record, so a null record is logged
// only by its id.
NICPROP_EXPORT int32_t ZYTNIC_GetProp_By_Id(uint32_t deviceId, ZytNicDeviceRecord* device) {
    logCall("ZYTNIC_GetProp_By_Id " + std::to_string(deviceId));
    if (device == nullptr) {
        return 0;
    }
    for (const auto& nic : simNics()) {
        if (nic.deviceId == deviceId) {
            fillRecord(nic, *device);
            return 1;
        }
    }
    return 0;
}
static_assert(std::is_same_v<decltype(&ZYTNIC_GetProp_By_Id), ZytNicGetPropByIdFn>);
#endif
