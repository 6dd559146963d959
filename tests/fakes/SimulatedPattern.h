#pragma once
// The image a simulated camera delivers, from the simulated SDK's own generator, for tests that compare what
// arrived with it. Needs the SDK's source folder on the include path (platform/quorvane_sdk/src).

#include "gigevision/PageBuffer.h"
#include "gigevision/TestPattern.h"

#include <Quorvane/ZytTypes.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace testing_support {

// A camera's pattern of width x height in a pixel format (natural line order), before the stamp each frame
// carries at its start; empty when the generator has none.
inline std::vector<uint8_t> simulatedPattern(uint32_t serial, uint32_t format, uint32_t width,
                                             uint32_t height) {
    const auto pattern = Quorvane::detail::makePattern(serial, format, width, height, ZYT_LINE_ORDER{});
    if (!pattern) {
        return {};
    }
    if (pattern->bytes() != nullptr) {
        return {pattern->bytes(), pattern->bytes() + pattern->size()};
    }
    void* mapped = mmap(nullptr, pattern->size(), PROT_READ, MAP_SHARED, pattern->fd(), 0);
    if (mapped == MAP_FAILED) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    std::vector<uint8_t> copy(bytes, bytes + pattern->size());
    munmap(mapped, pattern->size());
    return copy;
}

inline std::vector<uint8_t> simulatedMono8Pattern(uint32_t serial, uint32_t width, uint32_t height) {
    return simulatedPattern(serial, GVSP_PIX_MONO8, width, height);
}

} // namespace testing_support
