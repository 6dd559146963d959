#pragma once

#include "tessel/ImagePackets.h"

#include <opencv2/core.hpp>

#include <atomic>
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
    // A number that changes with every `put` and `clear`, and that no other store ever gives (so a taker
    // that moves to another receiver cannot mistake its image for the one it showed); 0 while empty. Lets
    // a taker skip the copy of an image it already has.
    uint64_t stamp() const { return stamp_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    const cv::Mat* newest_ = nullptr;
    int32_t decimationExponent_ = 0;
    int32_t frameId_ = -1;
    THUMBNAIL_OVERLAY overlay_;
    std::atomic<uint64_t> stamp_{0};
};

} // namespace vela
