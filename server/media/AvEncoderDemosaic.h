#pragma once
// The CPU encoders' demosaic of 8-bit Bayer frames into RGB0. On the CPU backend the device demosaic runs its
// kernel body once per pixel, each call mirroring its neighbours at the borders and choosing the pixel's
// Bayer site afresh; that costs the encoder's thread more than the rest of its share of a frame. Inside the
// border OpenCV's bilinear demosaic (vectorised, its rows spread over OpenCV's worker threads) gives the
// device kernel's values exactly: the same neighbours, the same averages rounding halves up. OpenCV fills the
// border by its own rule, so the border pixels are then written again by the kernel body itself; the image is
// byte for byte the device demosaic's.

#include <cstdint>

// Writes width x height RGB0 pixels (red, green, blue, 255) at dst (rows dstStep bytes apart) from the Bayer
// image at src (rows srcStep bytes apart). Both are host memory, borrowed for the call; the call returns when
// every row is written. Returns false, having written nothing, for a pixel format that is not one of the four
// 8-bit Bayer orders or an image narrower or lower than 2 pixels (which the device demosaic refuses): the
// caller then takes the device's conversion. Throws ImageColorConversionException when OpenCV fails.
bool demosaicBayer8ToRgb0(uint32_t pixelFormat, const uint8_t* src, int32_t srcStep, int32_t width,
                          int32_t height, uint8_t* dst, int32_t dstStep);
