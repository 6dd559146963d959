#pragma once
// What the devices and the pipeline's tasks need of the server they belong to: its address, whether it is
// connected, its disks, storage groups and RTMP endpoints, where a GPU task stands among its GPUs' tasks, and
// the deletion of folders on it. The server object implements it: it is the server's QObject base, so QML
// sees the server itself where a device or a task names its server, while devices and tasks never reach the
// server's type. GUI thread only.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

namespace vela {

class CudaProcessingTask;
class RtmpEndpoint;
class StorageDevice;
class StorageDeviceGroup;
class StorageDeviceGroupList;
class StorageDeviceList;

class IDeviceHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString hostIp() const = 0;
    virtual int hostPort() const = 0;
    virtual QHostAddress hostAddress() const = 0;
    virtual bool hostConnected() const = 0;
    // Whether the host mounts a disk it finds unmounted, and its root folder (no disk records there).
    virtual bool hostAutoMount() const = 0;
    virtual QString hostRootDir() const = 0;

    // The host's lists; they live as long as the host.
    virtual StorageDeviceList* storageDeviceList() const = 0;
    virtual StorageDeviceGroupList* storageDeviceGroupList() const = 0;
    virtual QAbstractItemModel* rtmpEndpointsModel() = 0;
    virtual QList<RtmpEndpoint*> hostRtmpEndpoints() const = 0;
    // The storage group of the host's that holds `storage`, or none.
    virtual StorageDeviceGroup* groupContaining(StorageDevice* storage) = 0;
    // The position of a GPU task over all the host's GPUs' task lists, -1 when none holds it.
    virtual int gpuTaskIndex(const CudaProcessingTask* task) const = 0;
    // Asks the host to empty the folders; false (with an error line) when a path had to be left out.
    virtual bool deleteHostDirectories(const QStringList& paths) = 0;

signals:
    // A disk left the host; groups drop it. `device` is deleted later through the event loop.
    void storageDeviceRemovedFromSystem(vela::StorageDevice* device);
};

} // namespace vela
