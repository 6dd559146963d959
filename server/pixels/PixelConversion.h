#pragma once
// CPU conversion of camera frames into OpenCV images (BGR or mono, 8-bit or at the frame's own depth), and
// the pixel-format classes that the exporter and the thumbnail code use to choose a route.
//
// Two routes: the SDK's frame conversion for packed and deeper standard formats, and OpenCV for the SDK's own
// unpacked Bayer formats (which the SDK's conversion does not take) and for 8-bit Bayer and mono frames,
// whose samples OpenCV takes as they lie. Nothing here logs; every failure raises
// FormatConversion::FormatConvertException and the caller decides what it means for its image.

#include "frames/TarnException.h"

#include <Quorvane/QuorvaneFrame.h>
#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

// Pixel-format classes of GigE Vision codes and the SDK's unpacked codes. Mono16 belongs to none: neither
// conversion takes it.
bool isMonoPixelFormat(int32_t pixelFormat);
bool isBayerPixelFormat(int32_t pixelFormat);
bool isRgbPixelFormat(int32_t pixelFormat);
bool isBgrPixelFormat(int32_t pixelFormat);
bool isYuvPixelFormat(int32_t pixelFormat);

namespace FormatConversion {

// code: tessel::Error NOT_SUPPORTED for a pixel format a conversion does not take, GENERAL for a failure of
// the SDK or of OpenCV.
class FormatConvertException : public TarnException {
public:
    using TarnException::TarnException;
};

// Lifetime of the results: an image made by the SDK route is a header over the scratch frame's conversion
// buffer and stays valid while the caller keeps the scratch frame and converts nothing else into it; an
// unpacked or 8-bit mono source that needs no scaling comes back as a header over the source's own pixels.
// Each caller thread brings its own scratch frame; nothing is shared between calls.

// Three channels in BGR order; 8 bits per channel when eightBit, else the depth the conversion yields
// (16-bit words for sources deeper than 8 bits). target (optional, the caller's): an OpenCV demosaic writes
// into its buffer when that has the result's size and type, and leaves it holding the result's buffer
// otherwise, so a caller that converts frame after frame allocates once.
cv::Mat convertToBgr(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch, bool eightBit,
                     cv::Mat* target = nullptr);
// One channel; takes the mono class only.
cv::Mat convertToMono(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch,
                      bool eightBit);

// Converts the source into the scratch frame's conversion buffer (allocated or reused there) with the SDK's
// colour code; 8-bit output when eightBit, else the depth the SDK keeps.
void convertWithSdk(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch,
                    int32_t colorCode, bool eightBit);
// Demosaics a Bayer image, or swaps an RGB image, into a BGR image (into target's buffer as convertToBgr
// describes, else a new one); pixelFormat tells how to read the data.
cv::Mat colorConvertToBgr(const cv::Mat& image, int32_t pixelFormat, cv::Mat* target = nullptr);
// An image header over the frame's own pixels, rows packed; no copy. The frame's buffer must outlive it.
cv::Mat wrapFrame(const Quorvane::CQuorvaneFrame& frame);

} // namespace FormatConversion
