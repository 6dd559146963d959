#pragma once
// The CPU encoders' demosaic of 8-bit Bayer frames into RGB0. On the CPU backend the device demosaic runs its
// kernel body once per pixel, each call mirroring its neighbours at the borders and choosing the pixel's
// Bayer site afresh; most of a frame's pixels need neither, so they are done here a row at a time. The border
// pixels still go through the kernel body itself, and the interior follows the same bilinear rule, so the
// image is byte for byte the device demosaic's.

#include <cstdint>

// Writes width x height RGB0 pixels (red, green, blue, 255) at dst (rows dstStep bytes apart) from the Bayer
// image at src (rows srcStep bytes apart). Both are host memory, borrowed for the call. Returns false, having
// written nothing, for a pixel format that is not one of the four 8-bit Bayer orders or an image narrower or
// lower than 2 pixels (which the device demosaic refuses): the caller then takes the device's conversion.
bool demosaicBayer8ToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width,
                          int32_t height, uint8_t* dst, int32_t dstStep);
