#pragma once
// A capture server's disks in the system, in the order added. Lives on the GUI thread; a child of the
// server. The devices are its children.

#include "servers/StorageDevice.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"

#include <QAbstractItemModel>
#include <QObject>

#include <cstdint>

namespace vela {

class StorageDeviceList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* storageDevices READ storageDevicesModel CONSTANT)

public:
    StorageDeviceList(const ApplicationContext& context, QObject* parent = nullptr);

    // `device` must be a child of this list.
    void addStorageDevice(StorageDevice* device);
    // None for an empty name.
    StorageDevice* findByDeviceName(const QString& deviceName) const;
    const platform::graph::ObjectList<StorageDevice>& devices() const { return devices_; }
    QAbstractItemModel* storageDevicesModel();
    // Bit i: drive letter 'A' + i is free on the server's machine (Windows hosts only).
    void setAvailableLetterDriveBitMask(uint32_t mask) { availableLetterDriveBitMask_ = mask; }
    uint32_t availableLetterDriveBitMask() const { return availableLetterDriveBitMask_; }

signals:
    void storageAdded(vela::StorageDevice* device);

private:
    ApplicationContext context_;
    platform::graph::ObjectList<StorageDevice> devices_;
    uint32_t availableLetterDriveBitMask_ = 0;
};

} // namespace vela
