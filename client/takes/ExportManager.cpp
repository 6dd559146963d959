#include "takes/ExportManager.h"

namespace vela {

ExportManager::ExportManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList) {}

} // namespace vela
