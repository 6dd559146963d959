#pragma once
// Unit conversions shared by the streaming thread, the frame handlers and the host reports.

#include <cstdint>

// Camera ticks to whole microseconds: ticks / (frequency / 1,000,000), both integer divisions. 0 when the
// frequency is below 1 MHz (the clock cannot be read in microseconds then).
constexpr uint64_t ticksToMicroseconds(uint64_t ticks, uint64_t tickFrequencyHz) {
    if (tickFrequencyHz < 1'000'000) {
        return 0;
    }
    return ticks / (tickFrequencyHz / 1'000'000);
}

// Whole MiB (bytes >> 20).
constexpr uint64_t bytesToMegabytes(uint64_t bytes) {
    return bytes >> 20;
}
