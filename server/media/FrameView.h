#pragma once
// One camera image as the encoder reads it: a borrowed view, valid for the call it is passed to.

#include <cstdint>

struct FrameView {
    const uint8_t* data = nullptr; // device memory (host memory only on the emulated device)
    uint32_t width = 0;            // pixels
    uint32_t height = 0;
    uint32_t pixelFormat = 0;  // GigE Vision pixel-format code
    uint32_t rowStepBytes = 0; // bytes from one row to the next, padding included
};
