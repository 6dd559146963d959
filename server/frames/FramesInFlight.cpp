/*
 * Turns a ring-buffer factor into byte capacities, and a camera's buffer count and frame size into
 * its frames-in-flight limit. Input out of range is refused with TarnException (INVALID).
 */
#include "frames/FramesInFlight.h"

#include "frames/TarnException.h"
#include "tessel/Protocol.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

namespace {

// Checked before every shift, so the shift count stays within 0 .. 32 and 8000 << 32 still fits in
// 64 bits.
void checkFactor(int32_t ringBufferFactor) {
    if (ringBufferFactor < 0 || ringBufferFactor > kMaxRingBufferFactor) {
        throw TarnException(fmt::format("The ring buffer factor {} is outside the accepted range 0 to {}.",
                                        ringBufferFactor, kMaxRingBufferFactor),
                            tessel::INVALID);
    }
}

// Subtracts one but never goes below 1: 0, 1 and 2 all give 1, and 5 gives 4. The result is capped
// at INT32_MAX.
int32_t atLeastOne(uint64_t fitting) {
    const uint64_t limit = fitting > 1 ? fitting - 1 : 1;
    return static_cast<int32_t>(std::min<uint64_t>(limit, std::numeric_limits<int32_t>::max()));
}

} // namespace

uint64_t ringBufferCapacityBytes(int32_t ringBufferFactor) {
    checkFactor(ringBufferFactor);
    return kRingBufferUnitBytes << ringBufferFactor;
}

uint64_t frameLimitCapacityBytes(int32_t ringBufferFactor) {
    checkFactor(ringBufferFactor);
    return kFrameLimitUnitBytes << ringBufferFactor;
}

int32_t computeFramesInFlightLimit(int32_t adapterKind, uint32_t bufferCount, uint64_t frameBytes,
                                   int32_t ringBufferFactor) {
    if (adapterKind == kSmallBufferAdapterKind) {
        return atLeastOne(bufferCount);
    }
    const uint64_t capacity = frameLimitCapacityBytes(ringBufferFactor);
    if (frameBytes == 0) {
        throw TarnException("Cannot compute the frames-in-flight limit for a frame of 0 bytes. Check the "
                            "width, height and pixel format of the camera.",
                            tessel::INVALID);
    }
    if (frameBytes > capacity) {
        throw TarnException(
            fmt::format(
                "A frame of {} bytes does not fit the frames-in-flight capacity of {} bytes (ring buffer "
                "factor {}). Please, make sure to increase the ring buffer factor or reduce the image "
                "size!",
                frameBytes, capacity, ringBufferFactor),
            tessel::INVALID);
    }
    // Example at factor 18: the capacity is 7964 << 18 = 2,087,714,816 bytes. A frame of 8,000,000
    // bytes fits 260 times, a buffer count of 100 caps that to 100, and the limit is 99.
    return atLeastOne(std::min<uint64_t>(capacity / frameBytes, bufferCount));
}
