/*
 * Decides, from the per-frame timestamps alone, which frame playback sends next. A position is set
 * with positionAt, folded back at each pass by keepWithinRecording according to loop and
 * direction, and advanced by pickFrameForSlot, whose returned next position the caller stores and
 * passes into the following call.
 */
#include "recording/PlaybackSlots.h"

#include <cmath>

namespace playback {

namespace {

int32_t lastFrame(Timestamps timestamps) {
    return static_cast<int32_t>(timestamps.size()) - 1;
}

uint64_t timestampOf(Timestamps timestamps, int32_t frame) {
    return timestamps[static_cast<std::size_t>(frame)].timestampUs;
}

} // namespace

Position positionAt(Timestamps timestamps, int32_t frame) {
    const int32_t last = lastFrame(timestamps);
    // Example: with 5 frames, frame 9 gives frame 4 and -2 gives frame 0.
    const int32_t clamped = frame > last ? last : (frame < 0 ? 0 : frame);
    return {clamped, timestampOf(timestamps, clamped)};
}

Position keepWithinRecording(Timestamps timestamps, Position at, bool loop, bool forward) {
    const int32_t last = lastFrame(timestamps);
    if (!loop) {
        if (forward && at.frame < 0) {
            return positionAt(timestamps, 0);
        }
        if (!forward && at.frame > last) {
            return positionAt(timestamps, last);
        }
    } else if (at.frame > last) {
        return positionAt(timestamps, 0);
    } else if (at.frame < 0) {
        return positionAt(timestamps, last);
    }
    return at;
}

SlotPick pickFrameForSlot(Timestamps timestamps, Position at, uint64_t slotLength, bool forward) {
    const int32_t last = lastFrame(timestamps);
    const double first = static_cast<double>(timestampOf(timestamps, 0));
    const auto length = static_cast<double>(slotLength);
    int32_t k = at.frame;
    // k ends at -1 or last + 1 when no frame reaches the target.
    while (k >= 0 && k <= last) {
        const uint64_t p = timestampOf(timestamps, k);
        const double sinceFirst = static_cast<double>(p) - first;
        double slot = 0;
        if (forward) {
            if (p < at.target) {
                ++k;
                continue;
            }
            // Example: first timestamp 1000, slot 100, frame at 1250: floor(2.5) + 1 = 3, so the
            // next target is 1300.
            slot = std::floor(sinceFirst / length) + 1;
        } else {
            if (p > at.target) {
                --k;
                continue;
            }
            // Same example backward: ceil(2.5) - 1 = 2 gives 1200; a frame exactly on a boundary,
            // at 1200, gives 1100.
            slot = std::ceil(sinceFirst / length) - 1;
        }
        // Before the first frame the slot start would be negative: no unsigned value for it exists, and no
        // frame lies there.
        const double next = first + slot * length;
        return {k, {forward ? k + 1 : k - 1, next > 0 ? static_cast<uint64_t>(next) : 0}, false};
    }
    // The scan ran off an end: next keeps k one past it and the old target, so keepWithinRecording
    // decides at the next pass whether to wrap.
    SlotPick pick{std::nullopt, {k, at.target}, true};
    if (forward && at.frame != last) {
        pick.frame = last;
    } else if (!forward && at.frame != 0) {
        pick.frame = 0;
    }
    return pick;
}

} // namespace playback
