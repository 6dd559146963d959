#pragma once
// Thumbnail decimation on the GPU: the kernel bodies and one pixel functor per source layout. Shared by the
// device and the CPU launcher, so the pixel arithmetic is written once.

#include "platform/gpu/GpuError.h"
#include "platform/gpu/KernelBody.h"

#include <cstddef>
#include <cstdint>

namespace Cuda {

// Passed by value to every kernel. Byte offsets are unit index x num / den, so one kernel serves 3-byte
// packed pairs (3/1), packed Bayer pixels (3/2) and plain bytes or words alike.
struct DecimateParams {
    uint64_t src = 0; // device address of the source image
    uint32_t srcWidth = 0;
    uint32_t srcHeight = 0;
    uint64_t dst = 0; // device address of the thumbnail
    uint32_t dstWidth = 0;
    uint32_t dstHeight = 0;
    uint32_t srcBytesNum = 1;
    uint32_t srcBytesDen = 1;
    uint32_t dstBytesNum = 1;
    uint32_t dstBytesDen = 1;
    uint32_t stepX = 1; // in source pixels
    uint32_t stepY = 1; // in source rows
};
static_assert(sizeof(DecimateParams) == 56);
static_assert(offsetof(DecimateParams, dst) == 16 && offsetof(DecimateParams, stepY) == 52);

inline constexpr uint32_t kBlockSide = 32;

} // namespace Cuda

namespace ThumbnailUtility {

// A 16-bit little-endian sample without its low Shift bits, cut to 8 bits.
template <uint32_t Shift> LUMORA_KERNEL_BODY inline uint8_t reduced(const uint8_t* word) {
    return static_cast<uint8_t>((static_cast<uint32_t>(word[1]) << (8 - Shift) | word[0] >> Shift) & 0xFFu);
}

// Group functors: read one source unit at src, write `group` thumbnail pixels at dst.
struct Mono8To8 {
    static constexpr uint32_t kGroup = 1;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) { dst[0] = src[0]; }
};

template <uint32_t Shift> struct MonoWordTo8 {
    static constexpr uint32_t kGroup = 1;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) { dst[0] = reduced<Shift>(src); }
};
using Mono10To8 = MonoWordTo8<2>;
using Mono12To8 = MonoWordTo8<4>;
using Mono16To8 = MonoWordTo8<8>;

// Two pixels in three bytes; bytes 0 and 2 hold their top 8 bits.
struct MonoPackedPairTo8 {
    static constexpr uint32_t kGroup = 2;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = src[0];
        dst[1] = src[2];
    }
};

struct ThreeChannel8To8 {
    static constexpr uint32_t kGroup = 1;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
};

template <uint32_t Shift> struct ThreeChannelWordTo8 {
    static constexpr uint32_t kGroup = 1;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = reduced<Shift>(src);
        dst[1] = reduced<Shift>(src + 2);
        dst[2] = reduced<Shift>(src + 4);
    }
};
using ThreeChannel10To8 = ThreeChannelWordTo8<2>;
using ThreeChannel12To8 = ThreeChannelWordTo8<4>;

// U Y0 Y1 V Y2 Y3 -> four pixels U Yi V.
struct YUV411ToYUV444 {
    static constexpr uint32_t kGroup = 4;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        constexpr uint32_t kY[4] = {1, 2, 4, 5};
        for (uint32_t i = 0; i < 4; ++i) {
            dst[3 * i] = src[0];
            dst[3 * i + 1] = src[kY[i]];
            dst[3 * i + 2] = src[3];
        }
    }
};

// U Y0 V Y1 -> two pixels U Yi V.
struct YUV422ToYUV444 {
    static constexpr uint32_t kGroup = 2;
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = src[0];
        dst[4] = src[3];
        dst[5] = src[2];
    }
};

// Bayer functors: read the two horizontally neighbouring pixels of one cell row, write both.
struct BayerPair8To8 {
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = src[0];
        dst[1] = src[1];
    }
};

template <uint32_t Shift> struct BayerPairWordTo8 {
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = reduced<Shift>(src);
        dst[1] = reduced<Shift>(src + 2);
    }
};
using BayerPair10To8 = BayerPairWordTo8<2>;
using BayerPair12To8 = BayerPairWordTo8<4>;
using BayerPair16To8 = BayerPairWordTo8<8>;

// A cell's pixel pair always starts a 3-byte group (cells start at even columns).
struct BayerPairPackedTo8 {
    LUMORA_KERNEL_BODY static void convert(const uint8_t* src, uint8_t* dst) {
        dst[0] = src[0];
        dst[1] = src[2];
    }
};

} // namespace ThumbnailUtility

namespace Cuda {

// One thread per output pixel group of F::kGroup pixels; a group that would not fit the row is left out.
template <typename F>
LUMORA_KERNEL_BODY void decimateAndConvertGroup_kernel(platform::gpu::GridIndex at, DecimateParams p,
                                                       uint32_t group) {
    const uint32_t gx = at.globalX();
    const uint32_t y = at.globalY();
    const uint32_t x = gx * group;
    if (x >= p.dstWidth + 1 - group || y >= p.dstHeight) {
        return;
    }
    const uint32_t unit = (p.stepX / group) * gx + p.stepY * y * (p.srcWidth / group);
    const uint32_t out = p.dstWidth * y + x;
    const auto* src =
        reinterpret_cast<const uint8_t*>(p.src) + uint64_t{unit} * p.srcBytesNum / p.srcBytesDen;
    auto* dst = reinterpret_cast<uint8_t*>(p.dst) + uint64_t{out} * p.dstBytesNum / p.dstBytesDen;
    F::convert(src, dst);
}

// One thread per 2 x 2 cell, writing the cell's pixel pair of thumbnail row (cell row + row).
template <typename F>
LUMORA_KERNEL_BODY void decimateAndConvertBayer_kernel(platform::gpu::GridIndex at, DecimateParams p,
                                                       uint32_t row) {
    const uint32_t px = 2 * at.globalX();
    const uint32_t cy = 2 * at.globalY();
    if (px >= p.dstWidth - 1 || cy >= p.dstHeight - 1) {
        return;
    }
    const uint32_t pixel = ((p.stepY / 2) * cy + row) * p.srcWidth + (p.stepX / 2) * px;
    const uint32_t out = (cy + row) * p.dstWidth + px;
    const auto* src =
        reinterpret_cast<const uint8_t*>(p.src) + uint64_t{pixel} * p.srcBytesNum / p.srcBytesDen;
    auto* dst = reinterpret_cast<uint8_t*>(p.dst) + uint64_t{out} * p.dstBytesNum / p.dstBytesDen;
    F::convert(src, dst);
}

} // namespace Cuda

namespace Cuda {

// Outcome of the launches for one thumbnail. kernelName names the launch that failed.
struct ThumbnailLaunchResult {
    bool formatKnown = false; // false: no kernel for the source format, nothing was launched
    platform::gpu::GpuError error = platform::gpu::GpuError::Success;
    const char* kernelName = "";
};

// Fills the format's part of params (source bytes per unit, steps) from the source format and the exponent,
// then queues the kernels on the default stream: one group launch, or the two row launches of a Bayer format.
// params must already hold the addresses and both geometries. The calling thread's last error is read after
// each launch; the first failure ends the work.
ThumbnailLaunchResult launchThumbnailKernels(uint32_t sourceFormat, int32_t exponent, DecimateParams params);

} // namespace Cuda
