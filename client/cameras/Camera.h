#pragma once
// One camera of a capture server as the server object uses it: its identity, its recording target and GPU
// tasks, and its request client, which lives on the server's request thread and shares the server's
// connection. Lives on the GUI thread; a child of its server.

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

class Camera : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString serialNumber READ serialNumber CONSTANT)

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
    // thread; it is deleted on that thread, when the camera goes or when the thread finishes.
    Camera(const ApplicationContext& context, tessel::serial_id_t serialId, Server* server);
    ~Camera() override;

    tessel::serial_id_t serialId() const { return serialId_; }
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
    void userEnable();
    void userDisable();
    void close();

signals:
    void closeRequestSend();
    void storageDeviceChanged();
    void cudaProcessingTasksChanged();

private:
    ApplicationContext context_;
    Server* server_;
    tessel::serial_id_t serialId_;
    QPointer<RemoteCameraClient> client_;
    IStorageDevice* storageDevice_ = nullptr;
    std::vector<CudaProcessingTask*> cudaTasks_;
    bool enabled_ = true;
};

} // namespace vela

Q_DECLARE_METATYPE(vela::Camera*)
