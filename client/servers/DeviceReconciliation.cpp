/*
 * Applies the reconciliation rules to concrete records. Network adapters are split by their MAC
 * text. Storage records become discovered entries, and the map of devices being formatted is
 * updated as they are read.
 */
#include "servers/DeviceReconciliation.h"

#include "tessel/TextField.h"

namespace vela {

std::size_t partitionKnownDevices(std::vector<tessel::NicInfo>& records,
                                  const std::vector<QString>& knownMacs) {
    return partitionKnown(records, [&knownMacs](const tessel::NicInfo& record) {
        // The MAC text is compared exactly, so any difference in case or separators leaves the
        // adapter unknown.
        const QString mac = QString::fromStdString(tessel::readText(record.mac));
        return std::find(knownMacs.begin(), knownMacs.end(), mac) != knownMacs.end();
    });
}

void collectDiscoveredStorage(const std::vector<StorageDeviceInfo>& records,
                              QHash<QString, bool>& formattingDevices,
                              std::vector<DiscoveredStorage>& target) {
    for (const StorageDeviceInfo& record : records) {
        DiscoveredStorage device(record);
        // With {"/dev/sdb": true}, an unformatted /dev/sdb record shows isFormatting true. A
        // formatted one erases the entry, so later replies show false.
        const auto formatting = formattingDevices.find(device.device());
        if (formatting != formattingDevices.end()) {
            if (device.isFormatted()) {
                formattingDevices.erase(formatting);
            } else {
                device.setIsFormatting(formatting.value());
            }
        }
        target.push_back(device);
    }
}

} // namespace vela
