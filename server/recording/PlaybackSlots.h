#pragma once
// Which frame of a recording playback sends next. The recording's time line is cut into slots of one
// display interval times the speed, counted from the first timestamp, and at most one frame per slot is
// sent, forward or backward. Pure computations on the timestamps: no threads, files or sockets.

#include "frames/FrameTimestamp.h"

#include <cstdint>
#include <optional>
#include <span>

namespace playback {

// Where playback stands: the frame the next scan starts from (one past an end once a scan left the
// recording) and the target time on the recording's time line, in microseconds: forward, the next frame
// sent is the first at or after it; backward, the first at or before it.
struct Position {
    int32_t frame = 0;
    uint64_t target = 0;

    bool operator==(const Position&) const = default;
};

// The outcome of one scan.
struct SlotPick {
    // The frame to read and send; none when the scan left the recording right after sending its end frame.
    std::optional<int32_t> frame;
    Position next;
    // The scan left the recording: no further frame is picked in this pass.
    bool leftRecording = false;
};

// The timestamps of frames 0 .. last, one each; never empty.
using Timestamps = std::span<const FrameTimestamp>;

// The frame clamped to 0 .. last, with its own timestamp as the target: where a start or a restart begins.
Position positionAt(Timestamps timestamps, int32_t frame);

// At the start of a pass. Without loop, a position before frame 0 going forward, or after the last frame
// going backward, moves onto that end frame; with loop, one past either end moves to the other end.
// Anything else stays.
Position keepWithinRecording(Timestamps timestamps, Position at, bool loop, bool forward);

// Scans from at.frame in the direction for the first frame at or past the target; the next target is the
// start of the slot after (forward) or before (backward) that frame's slot. A scan that leaves the recording
// picks the end frame it passed once more, unless the scan began on it: without loop the end frame is sent
// on every later pass. slotLength: microseconds, not 0.
SlotPick pickFrameForSlot(Timestamps timestamps, Position at, uint64_t slotLength, bool forward);

} // namespace playback
