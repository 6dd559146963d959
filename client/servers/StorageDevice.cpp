/*
 * Holds one server disk's fixed identity and paths along with its mount state and its free and
 * total space. Each setter compares before it stores, so a signal fires only on a real change.
 * update() turns a discovery record into a mount state and space values, so a repeated identical
 * record emits nothing.
 */
#include "servers/StorageDevice.h"

#include "servers/StorageDeviceList.h"

#include <QDir>

namespace vela {

StorageDevice::StorageDevice(const ApplicationContext& context, StorageDeviceList* list,
                             const QString& deviceName, const QString& mountPoint,
                             const QString& fileSystemType, const QString& imageRelativeDir)
    : IStorageDevice(list), context_(context), deviceName_(deviceName), mountPoint_(mountPoint),
      fileSystemType_(fileSystemType), imageRelativeDir_(imageRelativeDir) {}

// For mount point "/mnt/d1/" and folder "images/../rec" the join "/mnt/d1//images/../rec" is
// cleaned to "/mnt/d1/rec".
QString StorageDevice::imageAbsoluteDir() const {
    if (QDir::isAbsolutePath(imageRelativeDir_)) {
        return imageRelativeDir_;
    }
    return QDir::cleanPath(mountPoint_ + QLatin1Char('/') + imageRelativeDir_);
}

void StorageDevice::setMountState(MountState state) {
    if (mountState_ == state) {
        return;
    }
    mountState_ = state;
    emit mountStateChanged();
    // The reset runs after mountStateChanged is emitted, so a handler of that signal still reads
    // the old space values.
    if (state == MountStateNotFound) {
        setSpace(0, 0);
    }
}

void StorageDevice::update(const StorageDeviceInfo& record) {
    // A record can only give mounted or unmounted; only a direct setMountState call gives
    // MountStateNotFound.
    setMountState(record.mount.isMounted ? MountStateMounted : MountStateUnMounted);
    setSpace(record.usage.freeSpace, record.usage.totalSpace);
}

// The two values are checked on their own, so a record that changes only the free space emits only
// freeSpaceMBChanged.
void StorageDevice::setSpace(quint64 freeMB, quint64 totalMB) {
    if (freeSpaceMB_ != freeMB) {
        freeSpaceMB_ = freeMB;
        emit freeSpaceMBChanged();
    }
    if (totalSpaceMB_ != totalMB) {
        totalSpaceMB_ = totalMB;
        emit totalSpaceMBChanged();
    }
}

} // namespace vela
