#pragma once

#include <cstdint>

// One counted frame of a recording: its frame number and camera timestamp (one line of timestamps.txt).
struct FrameTimestamp {
    uint32_t frameNumber = 0;
    uint64_t timestampUs = 0;

    bool operator==(const FrameTimestamp&) const = default;
};
