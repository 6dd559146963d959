// The server object's GPU task plug-ins: the list the capture server reports replaces the plug-in objects,
// and each plug-in task on the server's GPUs is available only while a plug-in of its name is loaded and
// compatible.

#include "servers/Server.h"

#include "devices/CudaDevice.h"
#include "devices/CudaProcessingTask.h"
#include "devices/Plugin.h"

#include <algorithm>

namespace vela {

void Server::getPluginsReplyRecv(std::vector<tessel::PluginInfo> pluginInfos) {
    // Deleted later: a view may still hold one of the old objects until the list change reaches it.
    const std::vector<Plugin*> old(plugins_.begin(), plugins_.end());
    plugins_.clear();
    for (Plugin* plugin : old) {
        plugin->deleteLater();
    }
    for (const tessel::PluginInfo& info : pluginInfos) {
        plugins_.append(new Plugin(info, this));
    }
    for (const CudaDevice* device : cudaDevices_) {
        for (CudaProcessingTask* task : device->taskList()) {
            if (task->type() != CudaProcessingTask::Plugin) {
                continue;
            }
            const auto plugin = std::find_if(plugins_.begin(), plugins_.end(),
                                             [task](const Plugin* p) { return p->name() == task->name(); });
            task->setAvailable(plugin != plugins_.end() && (*plugin)->isAvailable());
        }
    }
    emit pluginsChanged();
}

} // namespace vela
