#pragma once
// The recording targets a camera or a processing task can be given: a disk of the server, a group of such
// disks used together, or an RTMP endpoint. Cameras and recording code use these interfaces only.

#include <QObject>
#include <QString>

namespace vela {

class IRecordingDevice : public QObject {
    Q_OBJECT
public:
    enum Type {
        StorageDevice = 1,
        StorageDeviceGroup = 2,
        RtmpEndpoint = 3,
    };
    Q_ENUM(Type)

    using QObject::QObject;

    virtual Type getRecordingDeviceType() const = 0;
    virtual QString deviceName() const = 0;
};

// A target that lies on the server's disks.
class IStorageDevice : public IRecordingDevice {
    Q_OBJECT
public:
    enum MountState {
        MountStateNotFound = 0,
        MountStateUnMounted = 1,
        MountStateMounted = 2,
    };
    Q_ENUM(MountState)

    using IRecordingDevice::IRecordingDevice;

    virtual QString imageAbsoluteDir() const = 0;
    virtual MountState mountState() const = 0;
};

} // namespace vela
