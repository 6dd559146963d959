#pragma once
// One entry each of what a server's discovery replies found that is not part of the system yet: a camera,
// a network adapter, a storage device, a GPU. Values holding a copy of their discovery record; QML reads
// their properties and hands them back to the server's add operations.

#include "tessel/CameraRecords.h"
#include "tessel/SystemRecords.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace vela {

class DiscoveredCamera {
    Q_GADGET
    Q_PROPERTY(QString serialNumber READ serialNumber)
    Q_PROPERTY(QString modelName READ modelName)
    Q_PROPERTY(QString ip READ ip)

public:
    DiscoveredCamera() = default;
    explicit DiscoveredCamera(const tessel::CameraDiscoveryInfo& record) : record_(record) {}

    // The serial id as eight decimal digits, zero-filled.
    QString serialNumber() const;
    QString modelName() const;
    QString ip() const;
    tessel::serial_id_t serial() const { return record_.camera.serial; }
    const tessel::CameraDiscoveryInfo& record() const { return record_; }

private:
    tessel::CameraDiscoveryInfo record_{};
};

class DiscoveredNic {
    Q_GADGET
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString ip READ ip)

public:
    DiscoveredNic() = default;
    explicit DiscoveredNic(const tessel::NicInfo& record) : record_(record) {}

    QString name() const;
    QString ip() const;
    QString netmask() const;
    QString mac() const;
    const tessel::NicInfo& record() const { return record_; }

private:
    tessel::NicInfo record_{};
};

class DiscoveredStorage {
    Q_GADGET
    Q_PROPERTY(QString device READ device)
    Q_PROPERTY(QString fsType READ fsType)
    Q_PROPERTY(QString mountPoint READ mountPoint)
    Q_PROPERTY(bool isFormatted READ isFormatted)
    Q_PROPERTY(bool isFormatting READ isFormatting)

public:
    DiscoveredStorage() = default;
    // Not formatting: the server session marks the devices it is formatting.
    explicit DiscoveredStorage(const StorageDeviceInfo& record) : record_(record) {}

    QString device() const; // device path
    QString fsType() const;
    QString mountPoint() const;
    bool isFormatted() const { return record_.mount.isFormatted; }
    bool isFormatting() const { return isFormatting_; }
    void setIsFormatting(bool formatting) { isFormatting_ = formatting; }
    const StorageDeviceInfo& record() const { return record_; }

    // The fields an operator sees: device path, file system, mount point and the two format flags.
    bool sameAs(const DiscoveredStorage& other) const;

private:
    StorageDeviceInfo record_{};
    bool isFormatting_ = false;
};

class DiscoveredCudaDevice {
    Q_GADGET
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(int id READ id)

public:
    DiscoveredCudaDevice() = default;
    explicit DiscoveredCudaDevice(const GpuDeviceInfo& record) : record_(record) {}

    QString name() const;
    int id() const { return record_.id; }
    // The 16 raw bytes that identify the device.
    QByteArray uuid() const;
    // The UUID as 32 lower-case hex digits: every distinct UUID gives a distinct text.
    QString uuidText() const;
    const GpuDeviceInfo& record() const { return record_; }

private:
    GpuDeviceInfo record_{};
};

} // namespace vela

Q_DECLARE_METATYPE(vela::DiscoveredCamera)
Q_DECLARE_METATYPE(vela::DiscoveredNic)
Q_DECLARE_METATYPE(vela::DiscoveredStorage)
Q_DECLARE_METATYPE(vela::DiscoveredCudaDevice)
