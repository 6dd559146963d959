#pragma once
// The image a simulated camera delivers: generated once per format, size and read-out order.

#include "Quorvane/QuorvaneFrame.h"
#include "gigevision/PageBuffer.h"

#include <memory>

namespace Quorvane::detail {

// Null when the format is unknown or the size is empty.
std::shared_ptr<const Pattern> makePattern(uint32_t seed, uint32_t format, uint32_t width, uint32_t height,
                                           ZYT_LINE_ORDER order);

} // namespace Quorvane::detail
