// The encoder task of a recording: builds its frame handler for addCudaTaskHandler.

#include "camera/ZytCamera.h"

#include "media/EncoderFrameHandler.h"

std::shared_ptr<IFrameHandler> CZytCamera::makeEncoderHandler(const tessel::CudaTaskInfo& task,
                                                              const tessel::CommonRecordingInfo& common) {
    // The queue may hold as many frames as the camera lends at once; beyond that frames come back unencoded
    // and count as bad, so a slow encoder never holds the camera's buffers back.
    return std::make_shared<EncoderFrameHandler>(static_cast<int32_t>(serial_), &geometry_, task, common,
                                                 frameLimit_, settings_.saveCpu);
}
