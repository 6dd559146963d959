/*
 * Applies the frame-id and timestamp rules of one stream; FrameIdTracker keeps the previous id,
 * the drop-old flag and the previous timestamp between calls.
 */
#include "camera/FrameIdTracker.h"

#include <algorithm>

FrameIdStep frameIdStep(uint16_t current, uint16_t previous) {
    if (previous != 65535 && current == 1) {
        return {0, true};
    }
    const uint16_t d = current == 0 ? 1 : current;
    const uint16_t q = previous == 0 ? 1 : previous;
    // Example: previous 65535 and current 2 give 2 - 65535 = 3 in 16 bits, minus 1 for the skipped
    // 0 is 2, so 1 frame is lost.
    int32_t delta = static_cast<uint16_t>(d - q);
    if (d < q) {
        delta -= 1;
    }
    return {std::max(delta - 1, 0), false};
}

void FrameIdTracker::startSession(uint16_t frameIdOffset) {
    if (frameIdOffset == 1) {
        previousFrameId_ = 0;
        dropOld_ = false;
    } else {
        previousFrameId_ = static_cast<uint16_t>(frameIdOffset - 1);
        dropOld_ = true;
    }
    previousTimestamp_ = 0;
}

bool FrameIdTracker::isOldFrame(uint16_t frameId, uint16_t frameIdOffset) {
    if (dropOld_ && frameId < frameIdOffset) {
        return true;
    }
    dropOld_ = false;
    return false;
}

FrameIdStep FrameIdTracker::step(uint16_t frameId) {
    const FrameIdStep result = frameIdStep(frameId, previousFrameId_);
    previousFrameId_ = frameId;
    return result;
}

std::optional<uint64_t> FrameIdTracker::interval(uint64_t timestampTicks) {
    std::optional<uint64_t> result;
    // An earlier timestamp yields no interval but still becomes the reference for the next frame.
    if (previousTimestamp_ != 0 && timestampTicks >= previousTimestamp_) {
        result = timestampTicks - previousTimestamp_;
    }
    previousTimestamp_ = timestampTicks;
    return result;
}
