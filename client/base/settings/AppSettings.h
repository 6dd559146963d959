#pragma once
// The client's persistent application settings (appSettings.json) with their defaults.

#include <cstdint>
#include <string>
#include <vector>

namespace vela {

struct ThresholdPair {
    double warning = 0.0;
    double error = 0.0;
};

struct DisplaySettings {
    int32_t liveDisplayRate = 15;     // live thumbnail frames per second
    int32_t playbackDisplayRate = 15; // played frames shown per second
    int32_t playbackImageFactor = 1;
    uint32_t fileReaderCount = 1; // file readers a playback uses on the server
    bool displayMode = false;     // while true, frame losses are not reported
};

// The GenICam parameters shown for every camera unless the operator chose others.
const std::vector<std::string>& defaultVisibleGenICamSettings();

struct AppSettings {
    ThresholdPair diskPercent{0.8, 0.9};      // fraction of the disk in use
    ThresholdPair memoryPercent{0.8, 0.9};    // fraction of memory in use
    ThresholdPair cpuPercent{0.8, 0.9};       // fraction of CPU load
    ThresholdPair ptpOffset{3.0, 10.0};       // PTP clock offset, microseconds
    ThresholdPair camTemperature{70.0, 80.0}; // degrees, as the cameras report them
    ThresholdPair nicTemperature{90.0, 95.0}; // network adapter, degrees
    std::vector<std::string> visibleGenICamSettings = defaultVisibleGenICamSettings();
    DisplaySettings displaySettings;
    int32_t ptpGateTimeOffset = 5; // seconds added to the primary camera's time for the PTP gate
};

} // namespace vela
