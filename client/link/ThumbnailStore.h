#pragma once

#include "tessel/ImagePackets.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vela {

// The newest converted image of a receive thread, taken by painters on other threads. The store and its
// takers share the image's pixels (cv::Mat's reference count); the receive thread converts only into pixels
// that neither the store nor a taker holds, so shared pixels are never written again.
class ThumbnailStore {
public:
    // Keeps a reference to `image`'s pixels, which the caller no longer writes while others hold them.
    void put(const cv::Mat& image, int32_t frameId, int32_t decimationExponent,
             const THUMBNAIL_OVERLAY& overlay);
    // A copy of the newest image into `image`'s own pixels.
    bool take(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
              THUMBNAIL_OVERLAY& overlay) const;
    // The newest image's pixels themselves, to be read only.
    bool share(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
               THUMBNAIL_OVERLAY& overlay) const;
    void clear();
    // A number that changes with every `put` and `clear`, and that no other store ever gives (so a taker
    // that moves to another receiver cannot mistake its image for the one it showed); 0 while empty. Lets
    // a taker skip the copy of an image it already has.
    uint64_t stamp() const { return stamp_.load(std::memory_order_acquire); }

    // Whether anyone but the holder of `image` holds its pixels (the store or a taker).
    static bool isShared(const cv::Mat& image);

private:
    // Under the lock: hands the newest image to `give` and reads its header fields; false while empty.
    template <typename Give>
    bool giveNewest(Give&& give, int32_t& frameId, int32_t& decimationExponent,
                    THUMBNAIL_OVERLAY& overlay) const;

    mutable std::mutex mutex_;
    cv::Mat newest_;
    int32_t decimationExponent_ = 0;
    int32_t frameId_ = -1;
    THUMBNAIL_OVERLAY overlay_;
    std::atomic<uint64_t> stamp_{0};
};

} // namespace vela
