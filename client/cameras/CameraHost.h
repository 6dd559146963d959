#pragma once
// What a camera needs of the server it runs on, handed to it at construction: the request thread and the
// connection its request client shares, the server's address and the settings its requests carry, whether
// the server is connected, and the server's answers on storage groups and GPU tasks. The server object
// implements it; the camera never reaches the server's type.
//
// Called on the GUI thread only, except that the connection is used on the request thread.

#include "log/LogLevel.h"

#include <QHostAddress>
#include <QString>

#include <string>

class QObject;
class QThread;

namespace vela {

class Camera;
class CRequestReplyClient;
class CudaProcessingTask;
class RemoteCameraClient;
class StorageDevice;
class StorageDeviceGroup;

class CameraHost {
public:
    virtual ~CameraHost() = default;

    // The camera's parent: the camera lives as long as its host.
    virtual QObject* cameraParent() = 0;
    // The thread every camera request of the host runs on, and the connection a camera's request client
    // shares with the host's (used on that thread only; owned by the host).
    virtual QThread* cameraRequestThread() = 0;
    virtual CRequestReplyClient* cameraConnection() = 0;
    // Called once from the camera's constructor, before the camera wires its own requests: the host ties
    // the camera and its request client (moved to the request thread already) to itself (request
    // accounting, loss of the connection, status totals, parameter broadcasts, removal of recording
    // targets).
    virtual void attachCamera(Camera* camera, RemoteCameraClient* client) = 0;

    // A line in the application log under the host's name.
    virtual void hostLog(LogLevel level, const std::string& message) = 0;

    virtual QString hostIp() const = 0;
    virtual int hostPort() const = 0;
    virtual QHostAddress hostAddress() const = 0;
    virtual bool hostConnected() const = 0;
    // The host's settings a camera's open, stream and record requests carry.
    virtual bool hostDirectIO() const = 0;
    virtual int hostRingBufferFactor() const = 0;
    virtual int hostFrameOffset() const = 0;
    virtual int hostPtpSyncThresholdUs() const = 0;

    // The storage group of the host's that holds `storage`, or none.
    virtual StorageDeviceGroup* groupContaining(StorageDevice* storage) = 0;
    // The position of a GPU task over all the host's GPUs' task lists, -1 when none holds it.
    virtual int gpuTaskIndex(const CudaProcessingTask* task) const = 0;

protected:
    CameraHost() = default;
    CameraHost(const CameraHost&) = default;
    CameraHost& operator=(const CameraHost&) = default;
};

} // namespace vela
