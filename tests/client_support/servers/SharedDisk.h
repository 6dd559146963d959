#pragma once
// The tests' takes go to the machine's own disk, which every other test and build on it shares. A build
// machine's disk may well be more used than the operator's default error level, and the client then refuses
// or stops a recording, as it should on a rig; the takes here are small, so only a really full disk may stop
// them.

#include "settings/AppConfigManager.h"
#include "settings/AppSettings.h"

namespace vela::test {

inline constexpr ThresholdPair kSharedDiskPercent{.warning = 0.99, .error = 0.999};

// The same levels for a whole client's settings; the storage devices read them at each report.
inline void useSharedDiskLevels(AppConfigManager& config) {
    config.setDiskUsageThreshold(kSharedDiskPercent.warning, kSharedDiskPercent.error);
}

} // namespace vela::test
