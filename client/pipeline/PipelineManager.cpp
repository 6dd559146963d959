#include "pipeline/PipelineManager.h"

namespace vela {

PipelineManager::PipelineManager(const ApplicationContext& context, ServerList* serverList,
                                 RecordingManager* recordingManager, QObject* parent)
    : QObject(parent), context_(context), serverList_(serverList), recordingManager_(recordingManager) {}

} // namespace vela
