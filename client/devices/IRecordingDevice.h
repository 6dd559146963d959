#pragma once
// The recording targets a camera or a processing task can be given: a disk of the server, a group of such
// disks used together, or an RTMP endpoint. Cameras and recording code use these interfaces only.

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vela {

class PointOfInterest;

class IRecordingDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(Type type READ getRecordingDeviceType CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* sysGraphLocation READ sysGraphLocation CONSTANT)
    Q_PROPERTY(vela::PointOfInterest* dataGraphLocation READ dataGraphLocation CONSTANT)

public:
    enum Type {
        StorageDevice = 1,
        StorageDeviceGroup = 2,
        RtmpEndpoint = 3,
    };
    Q_ENUM(Type)

    // Makes the two graph locations, unset, as children.
    explicit IRecordingDevice(QObject* parent = nullptr);

    Q_INVOKABLE virtual Type getRecordingDeviceType() const = 0;
    virtual QString deviceName() const = 0;

    // The node's place in the system graph and in the data-flow graph.
    PointOfInterest* sysGraphLocation() const { return sysGraphLocation_; }
    PointOfInterest* dataGraphLocation() const { return dataGraphLocation_; }
    // The two locations under "sysGraphLocation" and "dataGraphLocation" of a device's JSON object.
    void graphLocationsFromJson(const QJsonObject& object);
    void graphLocationsToJson(QJsonObject& object) const;

signals:
    void deviceNameChanged();

private:
    PointOfInterest* sysGraphLocation_;  // child
    PointOfInterest* dataGraphLocation_; // child
};

// A target that lies on the server's disks.
class IStorageDevice : public IRecordingDevice {
    Q_OBJECT
    Q_PROPERTY(QString imageAbsoluteDir READ imageAbsoluteDir NOTIFY imageAbsoluteDirChanged)
    Q_PROPERTY(MountState mountState READ mountState NOTIFY mountStateChanged)

public:
    enum MountState {
        MountStateNotFound = 0,
        MountStateUnMounted = 1,
        MountStateMounted = 2,
    };
    Q_ENUM(MountState)

    using IRecordingDevice::IRecordingDevice;

    // The folder on the server under which recordings go.
    virtual QString imageAbsoluteDir() const = 0;
    virtual MountState mountState() const = 0;
    // The address of the server that holds the disks.
    virtual QHostAddress serverAddress() const = 0;
    // The target must not be recorded to.
    virtual bool isFull() const = 0;
    // The absolute folders a recording with that sub-folder is written to.
    virtual QStringList recordingDirectories(const QString& subDir) const = 0;

signals:
    void imageAbsoluteDirChanged();
    void mountStateChanged();
    void exceededStorageErrorLimit(vela::IStorageDevice* recordingDevice);
};

} // namespace vela
