#pragma once
// Frame descriptors for the frames tests: each names one of a pool of fake SDK buffers (by address; no
// buffer handle), with its own frame id and timestamp.

#include "Quorvane/QuorvaneFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace frames_test {

inline constexpr uint32_t kMono8 = 0x01080001;

// Fake SDK buffers; only their addresses are used (as buffer keys).
inline std::array<uint8_t, 4096>& bufferPool() {
    static std::array<uint8_t, 4096> pool{};
    return pool;
}

// A descriptor of 8 x 8 Mono8 in pool buffer `buffer` (0 .. 511).
inline Quorvane::CQuorvaneFrame makeFrame(uint16_t frameId, std::size_t buffer, uint64_t timestampTicks = 0) {
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(kMono8, 8, 8, bufferPool().data() + buffer * 8, 64);
    frame.SetFrameId(frameId);
    frame.SetTimestamp(timestampTicks);
    return frame;
}

} // namespace frames_test
