#pragma once
// How many buffers a camera may lend out at once, and the ring-buffer
// sizes it is tied to. Computed in 64 bits throughout.

#include <cstdint>

// Bytes of the GPU staging ring per unit of 2^factor (capacity = 8000 << factor).
inline constexpr uint64_t kRingBufferUnitBytes = 8000;
// The frames-in-flight rule uses a slightly smaller unit, so that the frames lent out plus the one being
// staged stay within the ring.
inline constexpr uint64_t kFrameLimitUnitBytes = 7964;
// Ring-buffer factors accepted by both the rule and the ring: 0 .. 32 (8000 << 32 is about 34 TB, past any
// device; the 64-bit products stay exact far beyond that). The server-wide default is 18.
inline constexpr int32_t kMaxRingBufferFactor = 32;
// Adapter kind (PCI vendor id) that selects the small-buffer mode: the limit is the buffer count minus one.
inline constexpr int32_t kSmallBufferAdapterKind = 5313;

// 8000 << factor. Throws TarnException (INVALID) for a factor outside 0 .. kMaxRingBufferFactor.
uint64_t ringBufferCapacityBytes(int32_t ringBufferFactor);
// 7964 << factor, the capacity the frames-in-flight rule divides. Same refusal.
uint64_t frameLimitCapacityBytes(int32_t ringBufferFactor);

// The Dispatcher's frame limit (Dispatcher::setFrameLimit) for a camera:
// - adapter kind 5313: buffer count - 1;
// - otherwise: min(frameLimitCapacityBytes(factor) / frameBytes, buffer count) - 1.
// The result is never below 1 (a camera that may lend nothing would stall), nor above INT32_MAX.
// Throws TarnException (INVALID) for a frame of 0 bytes (a zero dimension or a pixel format without bits),
// for a frame larger than the capacity (the ring could not hold even one), and for a factor outside the range
// above; each message names the numbers involved. The 5313 case does not look at frame size or factor.
int32_t computeFramesInFlightLimit(int32_t adapterKind, uint32_t bufferCount, uint64_t frameBytes,
                                   int32_t ringBufferFactor);
