#pragma once

#include "tessel/ImagePackets.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <mutex>

namespace vela {

// The newest converted image of a receive thread, taken by painters on other threads. The image itself
// belongs to the receive thread, which only ever converts into the image the store does not point to.
class ThumbnailStore {
public:
    void put(const cv::Mat* image, int32_t frameId, int32_t decimationExponent,
             const THUMBNAIL_OVERLAY& overlay);
    bool take(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
              THUMBNAIL_OVERLAY& overlay) const;
    void clear();

private:
    mutable std::mutex mutex_;
    const cv::Mat* newest_ = nullptr;
    int32_t decimationExponent_ = 0;
    int32_t frameId_ = -1;
    THUMBNAIL_OVERLAY overlay_;
};

} // namespace vela
