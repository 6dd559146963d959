#pragma once
// The camera's current image geometry, read by every frame handler through a pointer.

#include <atomic>
#include <cstdint>

// Owned and kept up to date by the camera, which outlives its frame handlers; handlers hold a pointer to it
// and only read it. The request thread writes width, height and frame rate while acquisition is stopped (a
// set of "Width" changes the width, so the next frames-in-flight limit uses it). The streaming thread writes
// the pixel format with every frame it passes on, and the tick frequency is stored at each start of
// streaming, so both are atomic: handlers on their worker threads read them while the camera streams.
struct CameraGeometry {
    uint32_t maxWidth = 0;
    uint32_t maxHeight = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0; // frames per second
    // GigE Vision pixel-format code.
    std::atomic<uint32_t> pixelFormat{0};
    // Frame-timestamp ticks per second of the camera clock (Hz).
    std::atomic<uint64_t> tickFrequencyHz{0};
};
