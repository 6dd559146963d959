/*
 * Makes a pipeline task for a GPU plug-in. Its name and availability come from the plug-in. Unless
 * setup is skipped, the plug-in's description adds the task's parameters and ports.
 */
#include "pipeline/PluginTask.h"

#include "devices/Plugin.h"
#include "devices/PluginDescription.h"

namespace vela {

PluginTask::PluginTask(const ApplicationContext& context, bool skipSetup, int id, IDeviceHost* server,
                       CudaDevice* gpuDevice, const vela::Plugin* plugin)
    : ProcessingTask(context, Plugin, id, plugin != nullptr ? plugin->name() : QStringLiteral("Plugin Task"),
                     plugin != nullptr && plugin->isAvailable(), server, gpuDevice) {
    if (!skipSetup && plugin != nullptr) {
        addPluginDescription(*this, plugin->info());
    }
}

} // namespace vela
