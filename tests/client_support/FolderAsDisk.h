#pragma once
// A folder of the test's own reported as a mounted, formatted ext4 disk, so recordings can target it.

#include "servers/DiscoveredDeviceTypes.h"

#include "tessel/TextField.h"

#include <QString>

namespace vela::test {

inline DiscoveredStorage folderAsDisk(const QString& folder) {
    StorageDeviceInfo record;
    GeneralUtility::CopyStringToCharArray("/dev/lumoratest1", record.mount.device);
    GeneralUtility::CopyStringToCharArray(folder.toStdString(), record.mount.mountPoint);
    GeneralUtility::CopyStringToCharArray("ext4", record.mount.fsType);
    record.mount.isMounted = true;
    record.mount.isFormatted = true;
    return DiscoveredStorage(record);
}

} // namespace vela::test
