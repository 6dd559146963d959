#pragma once
// The server's view of the driver library of the maker's own network adapters.

#include "tessel/SystemRecords.h"

#include <Quorvane/QuorvaneGigEVision.h>

#include <optional>
#include <string>
#include <vector>

class IZytNicDriverController {
public:
    virtual ~IZytNicDriverController() = default;
    // Loads the driver library and its entry points; false leaves the controller uninitialised.
    virtual bool loadDriverApi() = 0;
    virtual bool isInitialized() const = 0;
    // One record per port of the maker's adapters, for the system-device snapshot.
    virtual std::vector<tessel::NicInfo> listNicInfos() = 0;
    // Whether the SDK's adapter record belongs to one of the maker's adapters.
    virtual bool isZytNic(const GigEVisionAdapterInfo& adapter) = 0;
    // The port name ("ZYT d:p") of the maker's port behind the adapter record; nothing when no port matches.
    virtual std::optional<std::string> detectNicPortName(const GigEVisionAdapterInfo& adapter) = 0;
};

// Stands in until the driver library can be loaded: always uninitialised, so the server takes the path for a
// machine without the maker's adapters.
class UnloadedNicDriverController final : public IZytNicDriverController {
public:
    bool loadDriverApi() override { return false; }
    bool isInitialized() const override { return false; }
    std::vector<tessel::NicInfo> listNicInfos() override { return {}; }
    bool isZytNic(const GigEVisionAdapterInfo&) override { return false; }
    std::optional<std::string> detectNicPortName(const GigEVisionAdapterInfo&) override { return std::nullopt; }
};
