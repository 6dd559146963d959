#include "takes/RecordingManager.h"

namespace vela {

RecordingManager::RecordingManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList) {}

} // namespace vela
