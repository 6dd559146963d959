#pragma once
// Disks of one capture server used together as one recording target. Lives on the GUI thread; a child of
// its server's group list. It names its member disks and owns none of them.

#include "servers/IRecordingDevice.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"

namespace vela {

class StorageDevice;
class StorageDeviceGroupList;

class StorageDeviceGroup : public IStorageDevice {
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName CONSTANT)

public:
    // `list` becomes the parent.
    StorageDeviceGroup(const ApplicationContext& context, StorageDeviceGroupList* list, const QString& name);

    Type getRecordingDeviceType() const override { return IRecordingDevice::StorageDeviceGroup; }
    QString deviceName() const override { return name_; }
    QString groupName() const { return name_; }
    // The first member's folder; empty without members.
    QString imageAbsoluteDir() const override;
    // Mounted when every member is.
    MountState mountState() const override;

    // Inside this class StorageDevice names the device type of IRecordingDevice, so the class is qualified.
    void addStorageDevice(vela::StorageDevice* device);
    bool containsStorageDevice(const vela::StorageDevice* device) const;
    const platform::graph::ObjectList<vela::StorageDevice>& storageDevices() const { return members_; }

private:
    ApplicationContext context_;
    QString name_;
    platform::graph::ObjectList<vela::StorageDevice> members_;
};

} // namespace vela
