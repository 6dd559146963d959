#pragma once
// Keeps a PTP-gated recording on its acquisition grid: frames should carry timestamps on
// gate time + n x period; the pacer predicts the next grid point, accepts a frame within a tolerance of it,
// counts grid points passed without a frame as skipped, and refuses frames that lie between grid points.

#include <cstdint>

struct PacingResult {
    bool accept = true;
    // Grid points passed without a frame.
    int32_t skipped = 0;
    // The expectation as it was when the check began (ns).
    uint64_t expected = 0;
};

// One per camera, used by its streaming thread only (construction and init on the request thread while the
// streaming thread does not look at it); no lock. All times are nanoseconds of the camera's PTP clock.
class FramePacer {
public:
    // Tolerance value that switches the window test off: every frame is accepted and followed.
    static constexpr uint64_t kToleranceOff = ~uint64_t{0};
    // Advances a late frame may cost before the pacer resynchronises on it.
    static constexpr int32_t kMaxAdvances = 10;

    // All fields 0. A cleared pacer (period 0) accepts every frame and follows its timestamps.
    void clear();
    // period = 1,000,000,000 / frameRate; expected = gateTimeNs + frameOffset x period (64-bit product).
    // A frame rate of 0 has no period: pacing is off (every frame accepted and followed) and a warning says
    // so, instead of dividing by zero.
    void init(uint64_t gateTimeNs, uint32_t frameOffset, uint32_t frameRate, uint64_t toleranceNs);
    // Judges one frame and moves the expectation.
    PacingResult check(uint64_t timestampNs);
    // expected = timestampNs (after a gap in the frame ids).
    void resync(uint64_t timestampNs) { expected_ = timestampNs; }

    uint64_t gateTime() const { return gateTime_; }
    uint32_t frameRate() const { return frameRate_; }
    uint64_t period() const { return period_; }
    uint64_t tolerance() const { return tolerance_; }
    uint64_t expected() const { return expected_; }

private:
    uint64_t gateTime_ = 0;
    uint32_t frameRate_ = 0;
    uint64_t period_ = 0;
    uint64_t tolerance_ = 0;
    uint64_t expected_ = 0;
};
