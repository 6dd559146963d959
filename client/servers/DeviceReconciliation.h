#pragma once
// How a device-discovery reply is matched against the devices a server's system holds: the records of
// adopted devices are moved to the front of their list, the others become the discovered devices. Pure
// functions of the records and the system's keys, so the server session and its tests share one rule.

#include "servers/DiscoveredDeviceTypes.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vela {

// Moves the records that isKnown accepts before all others and returns the position of the first other
// record. The order within either group is not kept.
template <typename Record, typename IsKnown>
std::size_t partitionKnown(std::vector<Record>& records, IsKnown isKnown) {
    return static_cast<std::size_t>(std::partition(records.begin(), records.end(), isKnown) -
                                    records.begin());
}

// Network adapters by their MAC address text.
std::size_t partitionKnownDevices(std::vector<tessel::NicInfo>& records,
                                  const std::vector<QString>& knownMacs);

// Appends each storage record to target as a discovered device, applying the devices being formatted (device
// path -> flag): a device reported formatted leaves formattingDevices (its format is finished); one reported
// unformatted shows the map's flag as isFormatting. Records of other devices show isFormatting false.
void collectDiscoveredStorage(const std::vector<StorageDeviceInfo>& records,
                              QHash<QString, bool>& formattingDevices,
                              std::vector<DiscoveredStorage>& target);

} // namespace vela
