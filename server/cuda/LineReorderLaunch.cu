// Kernel file: nvcc compiles it when the CUDA backend is built, g++ otherwise.
#include "cuda/LineReorderLaunch.h"

#include "cuda/LineReorderRows.h"
#include "platform/gpu/Launch.h"

#include <limits>

namespace {

template <typename RowMap>
bool launch(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst) {
    const uint64_t step = src.GetRowStep();
    const uint32_t rows = src.GetHeight();
    if (!RowMap::supports(rows) || step == 0 || step > std::numeric_limits<uint32_t>::max() ||
        src.GetImage() == nullptr || dst.GetImage() == nullptr || dst.GetBufferSize() < step * rows) {
        return false;
    }
    const auto rowBytes = static_cast<uint32_t>(step);
    using platform::gpu::Dim3;
    const auto error = platform::gpu::launchKernel<&line_reorder::lineReorder_kernel<RowMap>>(
        Dim3{(rowBytes + 255) / 256, rows, 1}, Dim3{256, 1, 1}, static_cast<const uint8_t*>(src.GetImage()),
        static_cast<uint8_t*>(dst.GetImage()), rowBytes, rows);
    return error == platform::gpu::GpuError::Success &&
           platform::gpu::deviceServices().getLastError() == platform::gpu::GpuError::Success;
}

} // namespace

bool launchLineReorderGSPINT4521(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst) {
    return launch<line_reorder::ConvertRowSrcToDest_GSPINT4521>(src, dst);
}

bool launchLineReorderGSPINT4521Bin(const Quorvane::CQuorvaneFrame& src,
                                    const Quorvane::CQuorvaneFrame& dst) {
    return launch<line_reorder::ConvertRowSrcToDest_GSPINT4521_bin>(src, dst);
}

bool launchLineReorderIMX661(const Quorvane::CQuorvaneFrame& src, const Quorvane::CQuorvaneFrame& dst) {
    return launch<line_reorder::ConvertRowSrcToDest_IMX661>(src, dst);
}
