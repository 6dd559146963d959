#pragma once
// Decimation of images that already lie in GPU memory: kernels read the frame where it is and write the 8-bit
// thumbnail into a device buffer; only the thumbnail crosses to page-locked host memory.

#include "media/Thumbnail.h"

#include <cstdint>
#include <memory>

class ThumbnailDecimatorCuda : public IThumbnailDecimator {
public:
    // Makes cudaDevice current for the calling thread (ThumbnailException "Failed to set cuda device id {}
    // for ThumbnailDecimatorCuda. {}") and allocates both buffers for width x height at 6 bytes a pixel
    // (TarnException, GENERAL, when that fails).
    ThumbnailDecimatorCuda(int32_t cudaDevice, uint32_t width, uint32_t height);

    // source: device-readable memory. Decimates on the GPU and copies the thumbnail to the host buffer,
    // waiting for the kernels. Throws ThumbnailException for a format without a kernel, a failed launch or
    // copy, a thumbnail larger than the buffers, and a side the kernels would read past (a Bayer image of odd
    // width or height, a packed mono image of odd width, a YUV 4:1:1 or 4:2:2 row that ends inside a pixel
    // group); the CPU decimator serves those.
    ThumbnailImageInfo decimate(const void* source, const ThumbnailImageInfo& info,
                                int32_t exponent) override;
    const uint8_t* getBuffer() const override { return hostBuffer_.get(); }

    // The kernels' work without the copy: the thumbnail is left in deviceBuffer.
    ThumbnailImageInfo decimateOnGpu(const void* source, const ThumbnailImageInfo& info, int32_t exponent,
                                     uint8_t* deviceBuffer);

    int32_t cudaDevice() const { return cudaDevice_; }
    uint64_t capacityBytes() const { return capacityBytes_; }

private:
    const int32_t cudaDevice_;
    const uint64_t capacityBytes_;
    std::shared_ptr<uint8_t> hostBuffer_;
    std::shared_ptr<uint8_t> deviceBuffer_;
};
