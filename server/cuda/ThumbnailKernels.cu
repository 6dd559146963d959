// Kernel file: nvcc compiles it when the CUDA backend is built, g++ otherwise.
#include "cuda/ThumbnailKernels.h"

#include "platform/gpu/Launch.h"

#include <Quorvane/ZytTypes.h>

#include <algorithm>

namespace Cuda {
namespace {

using namespace ThumbnailUtility;
using platform::gpu::Dim3;
using platform::gpu::GpuError;

constexpr const char* kGroupKernel = "decimateAndConvertGroup_kernel";
constexpr const char* kBayerKernel = "decimateAndConvertBayer_kernel";

// A step beyond any 32-bit side keeps only the first pixel, cell or group, as a larger one would; holding the
// exponent here keeps every step (up to 2^(e+2)) inside 32 bits.
constexpr int32_t kLargestExponent = 28;

// A launch refused by the device leaves its error pending; a queued kernel that failed shows up here too.
GpuError launchError(GpuError launched) {
    const GpuError pending = platform::gpu::deviceServices().getLastError();
    return launched != GpuError::Success ? launched : pending;
}

constexpr uint32_t ceilDiv(uint32_t a, uint32_t b) {
    return (a + b - 1) / b;
}

template <typename F>
ThumbnailLaunchResult launchGroup(DecimateParams p, uint32_t num, uint32_t stepX, uint32_t stepY) {
    p.srcBytesNum = num;
    p.srcBytesDen = 1;
    p.stepX = stepX;
    p.stepY = stepY;
    const Dim3 grid{ceilDiv(p.dstWidth / F::kGroup, kBlockSide), ceilDiv(p.dstHeight, kBlockSide), 1};
    const GpuError error = launchError(platform::gpu::launchKernel<&decimateAndConvertGroup_kernel<F>>(
        grid, Dim3{kBlockSide, kBlockSide, 1}, p, F::kGroup));
    return {true, error, kGroupKernel};
}

template <typename F>
ThumbnailLaunchResult launchBayer(DecimateParams p, uint32_t num, uint32_t den, uint32_t c) {
    p.srcBytesNum = num;
    p.srcBytesDen = den;
    p.stepX = c;
    p.stepY = c;
    const Dim3 grid{ceilDiv(p.dstWidth / 2, kBlockSide), ceilDiv(p.dstHeight / 2, kBlockSide), 1};
    for (uint32_t row = 0; row < 2; ++row) {
        const GpuError error = launchError(platform::gpu::launchKernel<&decimateAndConvertBayer_kernel<F>>(
            grid, Dim3{kBlockSide, kBlockSide, 1}, p, row));
        if (error != GpuError::Success) {
            return {true, error, kBayerKernel};
        }
    }
    return {true, GpuError::Success, kBayerKernel};
}

} // namespace

ThumbnailLaunchResult launchThumbnailKernels(uint32_t sourceFormat, int32_t exponent, DecimateParams p) {
    const int32_t e = std::clamp(exponent, 0, kLargestExponent);
    const uint32_t s = 1u << e;
    const uint32_t c = 2u << e;
    switch (sourceFormat) {
    case GVSP_PIX_MONO8:
    case ZYT_PIX_MONO8:
        return launchGroup<Mono8To8>(p, 1, s, s);
    case GVSP_PIX_MONO10:
        return launchGroup<Mono10To8>(p, 2, s, s);
    case GVSP_PIX_MONO12:
        return launchGroup<Mono12To8>(p, 2, s, s);
    case ZYT_PIX_MONO16:
        return launchGroup<Mono16To8>(p, 2, s, s);
    case GVSP_PIX_MONO10_PACKED:
    case GVSP_PIX_MONO12_PACKED:
        return launchGroup<MonoPackedPairTo8>(p, 3, c, s);
    case GVSP_PIX_RGB8_PACKED:
    case GVSP_PIX_BGR8_PACKED:
    case GVSP_PIX_YUV444_PACKED:
        return launchGroup<ThreeChannel8To8>(p, 3, s, s);
    case GVSP_PIX_RGB10_PACKED:
    case GVSP_PIX_BGR10_PACKED:
        return launchGroup<ThreeChannel10To8>(p, 6, s, s);
    case GVSP_PIX_RGB12_PACKED:
    case GVSP_PIX_BGR12_PACKED:
        return launchGroup<ThreeChannel12To8>(p, 6, s, s);
    case GVSP_PIX_YUV411_PACKED:
        return launchGroup<YUV411ToYUV444>(p, 6, 4u << e, s);
    case GVSP_PIX_YUV422_PACKED:
        return launchGroup<YUV422ToYUV444>(p, 4, c, s);
    case GVSP_PIX_BAYGR8:
    case GVSP_PIX_BAYRG8:
    case GVSP_PIX_BAYGB8:
    case GVSP_PIX_BAYBG8:
    case ZYT_PIX_BAYGR8:
    case ZYT_PIX_BAYRG8:
    case ZYT_PIX_BAYGB8:
        return launchBayer<BayerPair8To8>(p, 1, 1, c);
    case GVSP_PIX_BAYGR10:
    case GVSP_PIX_BAYRG10:
    case GVSP_PIX_BAYGB10:
    case GVSP_PIX_BAYBG10:
        return launchBayer<BayerPair10To8>(p, 2, 1, c);
    case GVSP_PIX_BAYGR12:
    case GVSP_PIX_BAYRG12:
    case GVSP_PIX_BAYGB12:
    case GVSP_PIX_BAYBG12:
        return launchBayer<BayerPair12To8>(p, 2, 1, c);
    case GVSP_PIX_BAYGR10_PACKED:
    case GVSP_PIX_BAYRG10_PACKED:
    case GVSP_PIX_BAYGB10_PACKED:
    case GVSP_PIX_BAYBG10_PACKED:
    case GVSP_PIX_BAYGR12_PACKED:
    case GVSP_PIX_BAYRG12_PACKED:
    case GVSP_PIX_BAYGB12_PACKED:
    case GVSP_PIX_BAYBG12_PACKED:
        return launchBayer<BayerPairPackedTo8>(p, 3, 2, c);
    case ZYT_PIX_BAYGR16:
    case ZYT_PIX_BAYRG16:
    case ZYT_PIX_BAYGB16:
        return launchBayer<BayerPair16To8>(p, 2, 1, c);
    default:
        return {};
    }
}

} // namespace Cuda
