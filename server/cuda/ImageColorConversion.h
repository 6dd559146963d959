#pragma once
// Camera frames in device memory into the encoder's input: 4-byte pixels (red, green, blue, a fourth byte
// the encoder ignores), and integer-factor shrinking of such images. Every call works on the calling
// thread's current device and its default stream.

#include <cstdint>
#include <stdexcept>

// Thrown by the conversions; the message names the step and its status.
class ImageColorConversionException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes width x height RGB0 pixels at dst (row step dstStep bytes) from the source image (row step srcStep)
// in the GigE Vision pixel format given: Mono8 (the fourth byte is left as it is), the four 8-bit Bayers
// (fourth byte 255), RGB8Packed (fourth byte 0) and BGR8Packed (fourth byte 255). Every other format throws.
// The mono, Bayer and BGR conversions are queued and not waited for; the RGB one waits for the device.
// Both images stay owned by the caller.
void convertToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width, int32_t height,
                   uint8_t* dst, int32_t dstStep);

// Shrinks a width x height RGBA image to (width / factor) x (height / factor) by nearest neighbour.
void resizeRgba(const uint8_t* src, int32_t srcStep, int32_t width, int32_t height, uint8_t* dst,
                int32_t dstStep, int32_t factor);
