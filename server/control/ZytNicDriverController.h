#pragma once
// The NIC driver controller over the maker's property library, loaded by name with the dynamic loader.

#include "control/NicDriverController.h"
#include "media/DynamicLibrary.h"

#include <QuorvaneNicProp/QuorvaneNicProp.h>

#include <memory>
#include <string>

class ZytNicDriverController_win final : public IZytNicDriverController,
                                         public std::enable_shared_from_this<ZytNicDriverController_win> {
public:
    // Only through makeNicDriverController: listing hands out references to the controller.
    explicit ZytNicDriverController_win(std::string libraryName);

    bool loadDriverApi() override;
    bool isInitialized() const override;
    std::vector<ZytNicDevice> listNics() override;
    bool findNicByName(const std::string& name) override;
    bool isZytNic(const GigEVisionAdapterInfo& adapter) override;
    std::optional<ZytNicPort> detectNic(const std::string& name) override;
    std::optional<ZytNicPort> detectNic(const GigEVisionAdapterInfo& adapter) override;
    bool configureIp(const std::string& name, const std::string& ip, const std::string& subnet,
                     uint32_t mtu) override;

    // Every entry point the library must export, whether the server calls it or not.
    struct DriverApi {
        ZytNicGetPropFn getProp = nullptr;
        ZytNicGetDevicesFn getDevices = nullptr;
        ZytNicFlashSnFn flashSn = nullptr;
        ZytNicFlashFwFn flashFw = nullptr;
        ZytNicReadEepromFn readEeprom = nullptr;
        ZytNicFlashTriggerMemFn flashTriggerMem = nullptr;
        ZytNicReadRegFn readReg = nullptr;
        ZytNicWriteRegFn writeReg = nullptr;
        ZytNicIpConfigFn ipConfig = nullptr;
        ZytNicGetPropByIdFn getPropById = nullptr;
    };

private:
    // Logs the warning when not; the operations answer empty then.
    bool checkInitialized() const;

    const std::string libraryName_;
    bool initialized_ = false; // set once by loadDriverApi, before other threads see the controller
    std::unique_ptr<DynamicLibrary> library_; // unloaded with the controller
    DriverApi api_;
};
