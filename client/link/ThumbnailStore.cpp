/*
 * Holds a receiver's newest image behind a mutex, while the stamp is an atomic read without it.
 * put replaces the image and its fields. take copies them out, share hands out the pixels
 * themselves, and clear empties the store.
 */
#include "ThumbnailStore.h"

#include <atomic>

namespace vela {

namespace {
// Shared by all stores, so a stamp names one image of one store.
std::atomic<uint64_t> lastStamp{0};
} // namespace

void ThumbnailStore::put(const cv::Mat& image, int32_t frameId, int32_t decimationExponent,
                         const THUMBNAIL_OVERLAY& overlay) {
    std::lock_guard lock(mutex_);
    newest_ = image;
    frameId_ = frameId;
    decimationExponent_ = decimationExponent;
    overlay_ = overlay;
    // One counter for all stores gives each put a distinct, nonzero stamp; for example, the first
    // put in any store gives 1.
    stamp_.store(lastStamp.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

template <typename Give>
bool ThumbnailStore::giveNewest(Give&& give, int32_t& frameId, int32_t& decimationExponent,
                                THUMBNAIL_OVERLAY& overlay) const {
    std::lock_guard lock(mutex_);
    if (newest_.empty()) {
        // Only frameId is written when empty; the other outputs keep their values.
        frameId = -1;
        return false;
    }
    give(newest_);
    frameId = frameId_;
    decimationExponent = decimationExponent_;
    overlay = overlay_;
    return true;
}

bool ThumbnailStore::take(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                          THUMBNAIL_OVERLAY& overlay) const {
    // copyTo gives the taker pixels of its own, so later puts and conversions never touch them.
    return giveNewest([&](const cv::Mat& newest) { newest.copyTo(image); }, frameId, decimationExponent,
                      overlay);
}

bool ThumbnailStore::share(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                           THUMBNAIL_OVERLAY& overlay) const {
    // Assignment raises the pixels' reference count, which is what isShared later sees.
    return giveNewest([&](const cv::Mat& newest) { image = newest; }, frameId, decimationExponent, overlay);
}

bool ThumbnailStore::isShared(const cv::Mat& image) {
    // OpenCV counts references atomically; other threads drop theirs at any time, so it is read as one.
    return image.u != nullptr && std::atomic_ref<int>(image.u->refcount).load(std::memory_order_acquire) > 1;
}

void ThumbnailStore::clear() {
    std::lock_guard lock(mutex_);
    newest_.release();
    frameId_ = -1;
    decimationExponent_ = 0;
    overlay_ = THUMBNAIL_OVERLAY{};
    // A stamp of 0 tells takers the store is empty.
    stamp_.store(0, std::memory_order_release);
}

} // namespace vela
