#include "takes/PlaybackManager.h"

namespace vela {

PlaybackManager::PlaybackManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList) {}

// Nothing plays yet, so there is nothing to re-read the settings for.
void PlaybackManager::displaySettingsChanged() {}

} // namespace vela
