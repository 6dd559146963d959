/*
 * Holds one reported plug-in: the server becomes its Qt parent, the whole description is copied
 * onto the heap, and its name and API version are decoded once.
 */
#include "devices/Plugin.h"

#include "devices/IDeviceHost.h"

#include "tessel/TextField.h"

namespace vela {

Plugin::Plugin(const tessel::PluginInfo& info, IDeviceHost* server)
    : QObject(server), info_(std::make_unique<const tessel::PluginInfo>(info)),
      name_(QString::fromStdString(tessel::readText(info.name))),
      apiVersion_(QString::fromStdString(tessel::readText(info.apiVersion))), server_(server) {}

} // namespace vela
