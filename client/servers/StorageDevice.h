#pragma once
// One disk (or RAM disk) of a capture server in the system: its name as the server reports it (its
// identity), where it is mounted, its file system and the folder recordings go to. Lives on the GUI thread;
// a child of its server's storage list.

#include "servers/IRecordingDevice.h"
#include "settings/ApplicationContext.h"

#include "tessel/SystemRecords.h"

#include <cstdint>

namespace vela {

class StorageDeviceList;

class StorageDevice : public IStorageDevice {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName CONSTANT)
    Q_PROPERTY(QString mountPoint READ mountPoint CONSTANT)
    Q_PROPERTY(QString fileSystemType READ fileSystemType CONSTANT)
    Q_PROPERTY(QString imageAbsoluteDir READ imageAbsoluteDir CONSTANT)
    Q_PROPERTY(quint64 freeSpaceMB READ freeSpaceMB NOTIFY freeSpaceMBChanged)
    Q_PROPERTY(quint64 totalSpaceMB READ totalSpaceMB NOTIFY totalSpaceMBChanged)

public:
    // `list` becomes the parent.
    StorageDevice(const ApplicationContext& context, StorageDeviceList* list, const QString& deviceName,
                  const QString& mountPoint, const QString& fileSystemType, const QString& imageRelativeDir);

    Type getRecordingDeviceType() const override { return IRecordingDevice::StorageDevice; }
    QString deviceName() const override { return deviceName_; }
    QString mountPoint() const { return mountPoint_; }
    QString fileSystemType() const { return fileSystemType_; }
    QString imageRelativeDir() const { return imageRelativeDir_; }
    // The recording folder joined to the mount point; an absolute folder stands as it is.
    QString imageAbsoluteDir() const override;
    MountState mountState() const override { return mountState_; }
    // MountStateNotFound also sets both spaces to 0.
    void setMountState(MountState state);
    quint64 freeSpaceMB() const { return freeSpaceMB_; }
    quint64 totalSpaceMB() const { return totalSpaceMB_; }
    // From a discovery record of this device: mounted or unmounted as it says, and its space.
    void update(const StorageDeviceInfo& record);

signals:
    void mountStateChanged();
    void freeSpaceMBChanged();
    void totalSpaceMBChanged();

private:
    void setSpace(quint64 freeMB, quint64 totalMB);

    ApplicationContext context_;
    QString deviceName_;
    QString mountPoint_;
    QString fileSystemType_;
    QString imageRelativeDir_;
    MountState mountState_ = MountStateNotFound;
    quint64 freeSpaceMB_ = 0;
    quint64 totalSpaceMB_ = 0;
};

} // namespace vela
