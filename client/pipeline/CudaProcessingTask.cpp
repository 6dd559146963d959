/*
 * Records a GPU processing task's kind and the GPU it runs on.
 */
#include "pipeline/CudaProcessingTask.h"

namespace vela {

CudaProcessingTask::CudaProcessingTask(Type type, CudaDevice* device) : type_(type), device_(device) {}

} // namespace vela
