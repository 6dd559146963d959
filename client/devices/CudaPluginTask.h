#pragma once
// A GPU task that runs a plug-in the capture server has loaded on every frame of its cameras. Its
// parameters and ports come from the plug-in's description, or from the system file; it is available only
// while the server lists that plug-in as loaded and compatible. GUI thread only.

#include "devices/CudaProcessingTask.h"

namespace vela {

class Plugin;

class CudaPluginTask : public CudaProcessingTask {
    Q_OBJECT

public:
    // From the plug-in's description, which the task copies: what it needs of it outlives the plug-in.
    CudaPluginTask(const vela::Plugin& plugin, CudaDevice* device);
    // A task read from the system file: unavailable until the server's plug-in list says otherwise.
    static CudaPluginTask* fromJson(const QJsonObject& object, CudaDevice* device);

    // Adds "pluginParameters", "pluginInputs" and "pluginOutputs".
    QJsonObject toJson() const override;

private:
    CudaPluginTask(const QString& name, bool available, CudaDevice* device);
};

} // namespace vela
