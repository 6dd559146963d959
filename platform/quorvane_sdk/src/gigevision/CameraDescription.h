#pragma once
// The GenICam description of a simulated camera: which features it has, their ranges, access modes,
// dependencies and effects on the device.

#include "gigevision/SimDevice.h"

#include <memory>
#include <string>

namespace Quorvane::detail {

class CameraDescription {
public:
    // Entries of "PtpStatus", by value.
    static constexpr int32_t kPtpOff = 0;
    static constexpr int32_t kPtpListening = 1;
    static constexpr int32_t kPtpMaster = 2;
    static constexpr int32_t kPtpSlave = 3;
    static constexpr int32_t kPtpFaulty = 4;
    // -1 for a text that names no state.
    static int32_t ptpStateIndex(const std::string& status);

    // The read-out order of the camera's sensor, without binning.
    static ZYT_LINE_ORDER sensorOrder(const quorvane_sim::RigCamera& camera);

    // A fresh node map with the camera's power-on settings.
    static std::shared_ptr<NodeMap> build(SimDevice& device);
    // The order frames arrive in with the current binning; with the map's mutex held.
    static ZYT_LINE_ORDER currentLineOrder(const SimDevice& device, const NodeMap& map);
};

} // namespace Quorvane::detail
