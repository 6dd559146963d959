#pragma once
// One camera of a capture server as the server object uses it: its identity, its recording target and GPU
// tasks, and its request client, which lives on the server's request thread and shares the server's
// connection. Lives on the GUI thread; a child of its server.

#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "settings/ApplicationContext.h"

#include "tessel/Records.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace vela {

class CudaProcessingTask;
class IStorageDevice;
class RemoteCameraClient;
class Server;

class Camera : public QObject, public CameraStatusHost {
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ serialNumber CONSTANT)
    Q_PROPERTY(vela::CameraInfo* info READ info CONSTANT)
    Q_PROPERTY(vela::CameraStatus* status READ status CONSTANT)

public:
    enum StreamSetting {
        StreamWithThumbnail = 0,
        StreamNoThumbail = 1,
        NoStream = 2,
    };
    Q_ENUM(StreamSetting)

    // A camera can hold GPU tasks of one GPU only, and at most this many.
    static constexpr int kMaxCudaTasks = 2;

    // `server` becomes the parent. The request client is made here and moved to the server's request
    // thread; it is deleted on that thread, when the camera goes or when the thread finishes. The status
    // relays its changes to the server's status.
    Camera(const ApplicationContext& context, tessel::serial_id_t serialId, Server* server);
    ~Camera() override;

    tessel::serial_id_t serialId() const { return serialId_; }
    CameraInfo* info() const { return info_; }
    CameraStatus* status() const { return status_; }
    // The serial id as eight decimal digits, zero-filled.
    QString serialNumber() const;
    Server* server() const { return server_; }
    // Null once the request thread has finished.
    RemoteCameraClient* requestClient() const;

    IStorageDevice* storageDevice() const { return storageDevice_; }
    // Assigns or clears the recording target; the GPU tasks go with the old target.
    void assignStorageDevice(IStorageDevice* device);
    const std::vector<CudaProcessingTask*>& cudaProcessingTasks() const { return cudaTasks_; }
    // Ignored when present, when it runs on another GPU than the tasks held, or when the camera holds
    // kMaxCudaTasks already.
    void addCudaProcessingTask(CudaProcessingTask* task);

    bool isEnabled() const { return enabled_; }
    // Discovered, closed and enabled.
    bool isReadyToOpen() const;
    void userEnable();
    // Closes the camera when it is open or opening.
    void userDisable();
    // Asks the server to close the camera and marks it closed; a closed camera only loses its reopen flag.
    void close();

    // CameraStatusHost.
    QString logServerAddress() const override;
    QString logSerialNumber() const override { return serialNumber(); }
    void closeCamera() override { close(); }

signals:
    void closeRequestSend();
    void storageDeviceChanged();
    void cudaProcessingTasksChanged();

private:
    ApplicationContext context_;
    Server* server_;
    tessel::serial_id_t serialId_;
    CameraInfo* info_;     // child
    CameraStatus* status_; // child
    QPointer<RemoteCameraClient> client_;
    IStorageDevice* storageDevice_ = nullptr;
    std::vector<CudaProcessingTask*> cudaTasks_;
    bool enabled_ = true;
};

} // namespace vela

Q_DECLARE_METATYPE(vela::Camera*)
