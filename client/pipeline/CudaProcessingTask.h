#pragma once
// One GPU processing task of a server's GPU (an encoder or a plug-in run on the GPU). Lives on the GUI
// thread; a child of its GPU.

#include <QObject>

namespace vela {

class CudaDevice;

class CudaProcessingTask : public QObject {
    Q_OBJECT
public:
    enum Type {
        Nvenc = 0,
        Plugin = 1,
    };
    Q_ENUM(Type)

    CudaProcessingTask(Type type, CudaDevice* device);

    Type type() const { return type_; }
    // The GPU the task runs on; not owned.
    CudaDevice* cudaDevice() const { return device_; }

private:
    Type type_;
    CudaDevice* device_;
};

} // namespace vela
