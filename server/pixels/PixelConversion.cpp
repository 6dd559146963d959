/*
 * Converts camera frames into OpenCV images by one of two routes and classifies pixel-format codes
 * so callers can choose a route. Unpacked and 8-bit Bayer frames and the directly usable mono
 * frames are wrapped in place with wrapFrame, scaled to 8 bits when asked, and handed to OpenCV;
 * every other supported format goes through convertWithSdk into the caller's scratch frame and is
 * wrapped from there. Unsupported codes raise NOT_SUPPORTED through refuse, SDK and OpenCV
 * failures GENERAL through fail.
 */
#include "pixels/PixelConversion.h"

#include "tessel/Protocol.h"

#include <Quorvane/ZytTypes.h>
#include <exception>
#include <fmt/format.h>
#include <opencv2/imgproc.hpp>

namespace {

uint32_t code(int32_t pixelFormat) {
    return static_cast<uint32_t>(pixelFormat);
}

// Bayer codes whose samples OpenCV can take as they lie: the SDK's unpacked ones and the cameras' 8-bit ones
// (a recording's usual codes). OpenCV's demosaic is many times faster than the SDK's conversion.
bool isOpenCvBayer(uint32_t format) {
    switch (format) {
    case GVSP_PIX_BAYGR8:
    case GVSP_PIX_BAYRG8:
    case GVSP_PIX_BAYGB8:
    case GVSP_PIX_BAYBG8:
    case ZYT_PIX_BAYGB8:
    case ZYT_PIX_BAYGR8:
    case ZYT_PIX_BAYRG8:
    case ZYT_PIX_BAYGB16:
    case ZYT_PIX_BAYGR16:
    case ZYT_PIX_BAYRG16:
        return true;
    default:
        return false;
    }
}

// Both throw and never return, so the switches below can end in a default branch that yields no
// value.
[[noreturn]] void refuse(const std::string& message) {
    throw FormatConversion::FormatConvertException(message, tessel::NOT_SUPPORTED);
}

[[noreturn]] void fail(const std::string& message) {
    throw FormatConversion::FormatConvertException(message, tessel::GENERAL);
}

// The SDK stores deeper samples left-aligned in 16-bit words, so the top byte is the 8-bit value whatever the
// sensor's depth.
cv::Mat toEightBit(const cv::Mat& image) {
    cv::Mat scaled;
    // Example: the word 65520 becomes 65520 / 256 = 255.94, which convertTo rounds and saturates
    // to 255.
    image.convertTo(scaled, CV_8U, 1.0 / 256.0);
    return scaled;
}

} // namespace

bool isMonoPixelFormat(int32_t pixelFormat) {
    switch (code(pixelFormat)) {
    case GVSP_PIX_MONO8:
    case GVSP_PIX_MONO10:
    case GVSP_PIX_MONO10_PACKED:
    case GVSP_PIX_MONO12:
    case GVSP_PIX_MONO12_PACKED:
    case ZYT_PIX_MONO8:
    case ZYT_PIX_MONO16:
        return true;
    default:
        return false;
    }
}

// The default falls through to the OpenCV list, so the SDK's unpacked Bayer codes count as Bayer
// too; the 8-bit GigE codes already match above.
bool isBayerPixelFormat(int32_t pixelFormat) {
    switch (code(pixelFormat)) {
    case GVSP_PIX_BAYGR8:
    case GVSP_PIX_BAYRG8:
    case GVSP_PIX_BAYGB8:
    case GVSP_PIX_BAYBG8:
    case GVSP_PIX_BAYGR10:
    case GVSP_PIX_BAYRG10:
    case GVSP_PIX_BAYGB10:
    case GVSP_PIX_BAYBG10:
    case GVSP_PIX_BAYGR12:
    case GVSP_PIX_BAYRG12:
    case GVSP_PIX_BAYGB12:
    case GVSP_PIX_BAYBG12:
    case GVSP_PIX_BAYGR10_PACKED:
    case GVSP_PIX_BAYRG10_PACKED:
    case GVSP_PIX_BAYGB10_PACKED:
    case GVSP_PIX_BAYBG10_PACKED:
    case GVSP_PIX_BAYGR12_PACKED:
    case GVSP_PIX_BAYRG12_PACKED:
    case GVSP_PIX_BAYGB12_PACKED:
    case GVSP_PIX_BAYBG12_PACKED:
        return true;
    default:
        return isOpenCvBayer(code(pixelFormat));
    }
}

bool isRgbPixelFormat(int32_t pixelFormat) {
    switch (code(pixelFormat)) {
    case GVSP_PIX_RGB8_PACKED:
    case GVSP_PIX_RGB10_PACKED:
    case GVSP_PIX_RGB12_PACKED:
    case ZYT_PIX_RGB24:
    case ZYT_PIX_RGB48:
        return true;
    default:
        return false;
    }
}

bool isBgrPixelFormat(int32_t pixelFormat) {
    switch (code(pixelFormat)) {
    case GVSP_PIX_BGR8_PACKED:
    case GVSP_PIX_BGR10_PACKED:
    case GVSP_PIX_BGR12_PACKED:
    case ZYT_PIX_BGR24:
    case ZYT_PIX_BGR48:
        return true;
    default:
        return false;
    }
}

bool isYuvPixelFormat(int32_t pixelFormat) {
    switch (code(pixelFormat)) {
    case GVSP_PIX_YUV411_PACKED:
    case GVSP_PIX_YUV422_PACKED:
    case GVSP_PIX_YUV444_PACKED:
        return true;
    default:
        return false;
    }
}

namespace FormatConversion {

// The pixel code alone sets channels and depth; any code outside these lists throws before a
// header is built, so type is never -1 at the constructor.
cv::Mat wrapFrame(const Quorvane::CQuorvaneFrame& frame) {
    int type = -1;
    switch (frame.GetPixelType()) {
    case GVSP_PIX_MONO8:
    case GVSP_PIX_BAYGR8:
    case GVSP_PIX_BAYRG8:
    case GVSP_PIX_BAYGB8:
    case GVSP_PIX_BAYBG8:
    case ZYT_PIX_MONO8:
    case ZYT_PIX_BAYGB8:
    case ZYT_PIX_BAYGR8:
    case ZYT_PIX_BAYRG8:
        type = CV_8UC1;
        break;
    case GVSP_PIX_RGB8_PACKED:
    case GVSP_PIX_BGR8_PACKED:
    case ZYT_PIX_RGB24:
    case ZYT_PIX_BGR24:
        type = CV_8UC3;
        break;
    case ZYT_PIX_MONO16:
    case ZYT_PIX_BAYGB16:
    case ZYT_PIX_BAYGR16:
    case ZYT_PIX_BAYRG16:
        type = CV_16UC1;
        break;
    case ZYT_PIX_RGB48:
    case ZYT_PIX_BGR48:
        type = CV_16UC3;
        break;
    default:
        refuse(fmt::format("Pixel type ({}) not supported for frame conversion",
                           static_cast<int32_t>(frame.GetPixelType())));
    }
    // No step is passed, so each row is taken as width x element size bytes with no padding; the
    // header borrows the frame's pointer and copies nothing.
    return cv::Mat(static_cast<int>(frame.GetHeight()), static_cast<int>(frame.GetWidth()), type,
                   frame.GetImage());
}

void convertWithSdk(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch,
                    int32_t colorCode, bool eightBit) {
    // RGB12 is the widest format there is, so the conversion buffer fits any result of this size.
    scratch.SetFrame(GVSP_PIX_RGB12, source.GetWidth(), source.GetHeight(), nullptr);
    const int32_t bitDepth = eightBit ? 8 : 0;
    scratch.SetConversionSettings(colorCode, bitDepth);
    // Any nonzero SDK code, from allocation or conversion, becomes a GENERAL exception carrying
    // that code in its message.
    if (const ZYT_ERROR rc = scratch.AllocateFrameBufferConversion(); rc != ZYT_SUCCESS) {
        fail(fmt::format("Conversion buffer allocation failed: {}", rc));
    }
    if (const ZYT_ERROR rc = scratch.Convert(source, colorCode, bitDepth, 1); rc != ZYT_SUCCESS) {
        fail(fmt::format("Convert failed ({})", rc));
    }
}

cv::Mat colorConvertToBgr(const cv::Mat& image, int32_t pixelFormat, cv::Mat* target) {
    // OpenCV names a mosaic by the 2x2 block that starts at its second row and column, so each camera order
    // maps to OpenCV's name for the diagonally opposite one.
    int conversion = -1;
    switch (code(pixelFormat)) {
    case GVSP_PIX_BAYGR8:
    case ZYT_PIX_BAYGR8:
    case ZYT_PIX_BAYGR16:
        // e.g. a camera GR mosaic: the block at its second row and column reads G B over R G,
        // hence OpenCV's GB name.
        conversion = cv::COLOR_BayerGB2BGR;
        break;
    case GVSP_PIX_BAYRG8:
    case ZYT_PIX_BAYRG8:
    case ZYT_PIX_BAYRG16:
        conversion = cv::COLOR_BayerBG2BGR;
        break;
    case GVSP_PIX_BAYGB8:
    case ZYT_PIX_BAYGB8:
    case ZYT_PIX_BAYGB16:
        conversion = cv::COLOR_BayerGR2BGR;
        break;
    case GVSP_PIX_BAYBG8:
        conversion = cv::COLOR_BayerRG2BGR;
        break;
    case GVSP_PIX_RGB8_PACKED:
    case GVSP_PIX_RGB10_PACKED:
    case GVSP_PIX_RGB12_PACKED:
    case ZYT_PIX_RGB24:
    case ZYT_PIX_RGB48:
        // RGB sources only need their channel order reversed.
        conversion = cv::COLOR_RGB2BGR;
        break;
    default:
        refuse(fmt::format("Pixel type ({}) not supported for frame conversion to BGR", pixelFormat));
    }
    // Copying a cv::Mat shares its buffer, so bgr starts as a second header on the target's data.
    cv::Mat bgr = target != nullptr ? *target : cv::Mat();
    try {
        // Into the target's buffer when it already has this size and type; otherwise a new buffer, which the
        // target then keeps for the next frame.
        cv::cvtColor(image, bgr, conversion);
        if (target != nullptr) {
            *target = bgr;
        }
    } catch (const std::exception& e) {
        // cv::Exception derives from std::exception, so OpenCV errors land here as GENERAL; the
        // refuse above runs before the try and keeps NOT_SUPPORTED.
        fail(fmt::format("Color conversion from pixel type ({}) to BGR failed: ", pixelFormat) + e.what());
    }
    return bgr;
}

cv::Mat convertToBgr(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch, bool eightBit,
                     cv::Mat* target) {
    const auto format = static_cast<int32_t>(source.GetPixelType());
    // Checked first, so these codes never reach the SDK conversion.
    if (isOpenCvBayer(source.GetPixelType())) {
        cv::Mat mosaic = wrapFrame(source);
        // Scaling before the demosaic makes OpenCV interpolate 8-bit samples and return CV_8UC3;
        // without eightBit a 16-bit mosaic yields CV_16UC3.
        if (eightBit && mosaic.depth() == CV_16U) {
            mosaic = toEightBit(mosaic);
        }
        return colorConvertToBgr(mosaic, format, target);
    }
    // Every other supported class, including BGR and the packed or deeper Bayer codes, goes to the
    // SDK; target is not used on this route.
    if (!isBayerPixelFormat(format) && !isRgbPixelFormat(format) && !isBgrPixelFormat(format) &&
        !isYuvPixelFormat(format)) {
        refuse(fmt::format("Unsupported conversion from pixel type ({}) to BGR", format));
    }
    convertWithSdk(source, scratch, ZYT_COLOR_BGR, eightBit);
    return wrapFrame(scratch);
}

cv::Mat convertToMono(const Quorvane::CQuorvaneFrame& source, Quorvane::CQuorvaneFrame& scratch,
                      bool eightBit) {
    const auto format = static_cast<int32_t>(source.GetPixelType());
    switch (source.GetPixelType()) {
    // Samples that are already what the image holds need no conversion at all.
    case GVSP_PIX_MONO8:
    case ZYT_PIX_MONO8:
    case ZYT_PIX_MONO16: {
        cv::Mat image = wrapFrame(source);
        // A 16-bit mono frame is scaled only when eightBit; otherwise it comes back at 16 bits as
        // a header over the source.
        if (eightBit && image.depth() == CV_16U) {
            return toEightBit(image);
        }
        return image;
    }
    // Deeper and packed GigE mono samples need unpacking, which the SDK does into the scratch
    // frame.
    case GVSP_PIX_MONO10:
    case GVSP_PIX_MONO10_PACKED:
    case GVSP_PIX_MONO12:
    case GVSP_PIX_MONO12_PACKED:
        convertWithSdk(source, scratch, ZYT_COLOR_MONO, eightBit);
        return wrapFrame(scratch);
    default:
        refuse(fmt::format("Unsupported conversion from pixel type ({}) to mono", format));
    }
}

} // namespace FormatConversion
