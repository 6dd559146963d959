#pragma once
// A GPU task plug-in as a pipeline stage, with the parameters and ports its description declares. GUI
// thread only.

#include "pipeline/ProcessingTask.h"

namespace vela {

class Plugin;

class PluginTask : public ProcessingTask {
    Q_OBJECT

public:
    // Named after the plug-in and available when it is; "Plugin Task" and unavailable without one. The
    // plug-in is read here and not kept. The factory never makes one without a plug-in.
    PluginTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
               CudaDevice* gpuDevice, const vela::Plugin* plugin);
};

} // namespace vela
