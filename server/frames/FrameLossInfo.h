#pragma once
// How many frames the camera lost just before the frame it comes with.

#include <cstdint>

// Passed by value with every frame the Dispatcher lends. The camera always sets it (valid true); a record
// whose valid flag is false means no loss.
struct FrameLossInfo {
    uint32_t lostFrames = 0;
    bool valid = false;

    // The loss to act on: lostFrames when valid, else 0.
    uint32_t lost() const { return valid ? lostFrames : 0; }
};
static_assert(sizeof(FrameLossInfo) == 8);
