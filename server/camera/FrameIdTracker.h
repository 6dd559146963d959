#pragma once
// The per-stream bookkeeping of a camera's streaming thread: frame-id gaps (16-bit ids that run 1 .. 65535
// and skip 0 when they wrap), frames left over from an earlier stream, loss carried past frames the PTP pacer
// refused, and the previous frame's timestamp for the frame interval. Pure state, no SDK and no logging, so
// every rule can be tested on its own; the streaming thread logs around the calls.
//
// Used by the camera's streaming thread only (it is one of the thread's locals); no lock.

#include <cstdint>
#include <optional>

// Frames lost between two frame ids, by the rule of the streaming thread.
struct FrameIdStep {
    // Frames lost before the current one (delta - 1, never below 0: a repeated id loses nothing).
    int32_t lost = 0;
    // The current id is 1 after anything but 65535: the camera restarted its count, nothing counts as lost.
    bool counterRestarted = false;
};

// delta between two frame ids: with previous 65535 or current not 1, d = current (1 for 0) and
// q = previous (1 for 0); delta = d - q in 16-bit arithmetic, minus 1 more when d < q (the wrap skips 0).
// With current 1 after any previous but 65535 the delta is 1 (counter restarted).
FrameIdStep frameIdStep(uint16_t current, uint16_t previous);

class FrameIdTracker {
public:
    // A new streaming session with this frame-id offset (the first id of the new stream, 1 .. 65535).
    // Offset 1: previous id 0, nothing is dropped as old. Above 1: frames with ids below the offset are
    // dropped as old until the first frame at or above it, and the previous id becomes offset - 1, so that
    // frame `offset` counts no loss. Either way no previous timestamp is kept: the first interval after a
    // session change is not reported (a frame of the earlier stream is no measure for the new one).
    void startSession(uint16_t frameIdOffset);

    // True when the frame is left over from the previous stream (drop-old set and id below the offset): the
    // caller requeues it without looking further. False otherwise, and drop-old ends.
    bool isOldFrame(uint16_t frameId, uint16_t frameIdOffset);

    // The gap from the previous id to this one; the previous id becomes frameId.
    FrameIdStep step(uint16_t frameId);
    uint16_t previousFrameId() const { return previousFrameId_; }

    // Loss of frames the pacer refused, reported with the next frame passed on.
    void carry(int32_t lost) { carriedSkips_ += lost; }
    // The carried loss, cleared.
    int32_t takeCarried() {
        const int32_t carried = carriedSkips_;
        carriedSkips_ = 0;
        return carried;
    }

    // Ticks since the previous passed frame, when there is one and this timestamp is not earlier; the
    // previous timestamp becomes this one.
    std::optional<uint64_t> interval(uint64_t timestampTicks);

private:
    uint16_t previousFrameId_ = 0;
    bool dropOld_ = false;
    uint64_t previousTimestamp_ = 0; // 0: none
    int32_t carriedSkips_ = 0;
};
