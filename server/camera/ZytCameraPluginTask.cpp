// The plugin task of a recording: builds its frame handler for addCudaTaskHandler.

#include "camera/ZytCamera.h"

std::shared_ptr<IFrameHandler> CZytCamera::makePluginHandler(const tessel::CudaTaskInfo&,
                                                          const tessel::CommonRecordingInfo&) {
    // Not served yet: addCudaTaskHandler refuses the task with NOT_SUPPORTED naming its kind.
    return nullptr;
}
