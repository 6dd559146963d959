#pragma once

#include "media/Thumbnail.h"

#include <cstdint>
#include <memory>

// Decimates on the CPU. The buffer is allocated once, zeroed, for the largest image the decimator is made for
// (6 bytes a pixel, as RGB12), so decimate never allocates and any thumbnail of such an image fits.
class ThumbnailDecimator : public IThumbnailDecimator {
public:
    ThumbnailDecimator(uint32_t width, uint32_t height);

    // Besides the errors of thumbnailGeometry, throws ThumbnailException when the thumbnail would not fit the
    // buffer (an image larger than the decimator was made for).
    ThumbnailImageInfo decimate(const void* source, const ThumbnailImageInfo& info,
                                int32_t exponent) override;
    const uint8_t* getBuffer() const override { return buffer_.get(); }
    uint64_t capacityBytes() const { return capacityBytes_; }

private:
    uint64_t capacityBytes_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
};
