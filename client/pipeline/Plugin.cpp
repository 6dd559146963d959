/*
 * Holds a plug-in's name, read once from the info its server reported.
 */
#include "pipeline/Plugin.h"

#include "tessel/TextField.h"

namespace vela {

Plugin::Plugin(const tessel::PluginInfo& info, QObject* parent)
    : QObject(parent), name_(QString::fromStdString(tessel::readText(info.name))) {}

} // namespace vela
