#include "frames/FramePacer.h"

#include <limits>
#include <spdlog/spdlog.h>

namespace {

// E + T without wrapping past the largest timestamp.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

void FramePacer::clear() {
    *this = FramePacer{};
}

void FramePacer::init(uint64_t gateTimeNs, uint32_t frameOffset, uint32_t frameRate, uint64_t toleranceNs) {
    gateTime_ = gateTimeNs;
    frameRate_ = frameRate;
    tolerance_ = toleranceNs;
    if (frameRate == 0) {
        spdlog::warn(
            "Frame pacing is off: a frame rate of 0 gives no frame period. Every frame is accepted.");
        period_ = 0;
        expected_ = gateTimeNs;
        return;
    }
    period_ = 1'000'000'000ull / frameRate;
    expected_ = gateTimeNs + static_cast<uint64_t>(frameOffset) * period_;
}

PacingResult FramePacer::check(uint64_t t) {
    PacingResult result{.accept = true, .skipped = 0, .expected = expected_};
    const uint64_t T = tolerance_;
    const uint64_t P = period_;
    uint64_t& E = expected_;

    // No period (cleared, or initialised with frame rate 0), or the window test switched off: follow.
    if (P == 0 || E < T) {
        E = t + P;
        return result;
    }
    if (t < E - T) { // early
        result.accept = false;
        result.skipped = 1;
        E += P;
        return result;
    }
    if (t <= saturatingAdd(E, T)) { // within the window
        E = t + P;
        return result;
    }
    // Late: step over the grid points that passed without a frame.
    for (int32_t advance = 0; advance < kMaxAdvances; ++advance) {
        if (E < T || (E - T <= t && t <= saturatingAdd(E, T))) {
            E = t + P;
            return result;
        }
        if (t < E - T) {
            result.accept = false;
            return result;
        }
        E += P;
        ++result.skipped;
    }
    E = t + P; // resynchronise on this frame
    return result;
}
