/*
 * Describes how a DNG lays out each supported pixel format, and turns a raw frame into an encoded
 * TIFF or JPEG byte buffer using the camera SDK's conversion and OpenCV's encoder. Each thread's
 * ImageScratch keeps the SDK conversion frame and the demosaic image alive between calls, so
 * repeated exports reuse those buffers.
 */
#include "recording/FrameImageWriter.h"

#include "pixels/PixelConversion.h"
#include "tessel/Protocol.h"

#include <Quorvane/QuorvaneFrame.h>
#include <Quorvane/ZytTypes.h>
#include <exception>
#include <opencv2/imgcodecs.hpp>
#include <spdlog/spdlog.h>
#include <tiff.h>

namespace recording::detail {

struct ImageScratch::Buffers {
    // The SDK route's conversion buffer.
    Quorvane::CQuorvaneFrame frame;
    // OpenCV's demosaic result.
    cv::Mat image;
};

ImageScratch::ImageScratch() : buffers_(std::make_unique<Buffers>()) {}
// Defaulted here, where Buffers is a complete type, because the unique_ptr must be able to delete
// it. The header sees only a forward declaration.
ImageScratch::~ImageScratch() = default;

// GVSP and ZYT codes with the same layout map to the same description. Only the GVSP code exists
// for BG. For example, BAYGR8 gives {1, 0, 2, 1}: green then red on the first row, blue then green
// on the second.
std::optional<DngLayout> dngLayoutOf(int32_t pixelFormat) {
    constexpr uint16_t kLinearRaw = 34892; // a DNG photometric value libtiff has no name for
    switch (static_cast<uint32_t>(pixelFormat)) {
    case GVSP_PIX_MONO8:
    case ZYT_PIX_MONO8:
        return DngLayout{kLinearRaw, 1, false, {}};
    case GVSP_PIX_BAYGR8:
    case ZYT_PIX_BAYGR8:
        return DngLayout{PHOTOMETRIC_CFA, 1, true, {1, 0, 2, 1}};
    case GVSP_PIX_BAYRG8:
    case ZYT_PIX_BAYRG8:
        return DngLayout{PHOTOMETRIC_CFA, 1, true, {0, 1, 1, 2}};
    case GVSP_PIX_BAYGB8:
    case ZYT_PIX_BAYGB8:
        return DngLayout{PHOTOMETRIC_CFA, 1, true, {1, 2, 0, 1}};
    case GVSP_PIX_BAYBG8:
        return DngLayout{PHOTOMETRIC_CFA, 1, true, {2, 1, 1, 0}};
    case GVSP_PIX_RGB8_PACKED:
    case ZYT_PIX_RGB24:
        return DngLayout{PHOTOMETRIC_RGB, 3, false, {}};
    default:
        return std::nullopt;
    }
}

int32_t encodeFrameImage(std::vector<uint8_t>& pixels, int32_t pixelFormat, uint32_t width, uint32_t height,
                         bool eightBit, const std::string& extension, ImageScratch& scratch,
                         std::vector<uint8_t>& encoded) {
    // The image may be a header over the frame file's bytes or over a buffer of the scratch; both outlive it.
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(static_cast<uint32_t>(pixelFormat), width, height, pixels.data(), pixels.size());
    ImageScratch::Buffers& buffers = scratch.buffers();
    cv::Mat image;
    try {
        image = isMonoPixelFormat(pixelFormat)
                    ? FormatConversion::convertToMono(frame, buffers.frame, eightBit)
                    : FormatConversion::convertToBgr(frame, buffers.frame, eightBit, &buffers.image);
    } catch (const FormatConversion::FormatConvertException& e) {
        spdlog::error("Failed to convert frame: {}", e.what());
        // The exception carries its own code, so the caller sees the specific conversion failure
        // rather than GENERAL.
        return e.code;
    }
    try {
        // A refusal and a thrown exception, such as an unknown extension, both come back as
        // GENERAL. `encoded` holds the encoder's output only when the call succeeds.
        if (!cv::imencode(extension, image, encoded, std::vector<int>{})) {
            spdlog::error("Failed to write frame: the image encoder refused {}", extension);
            return tessel::GENERAL;
        }
    } catch (const std::exception& e) {
        spdlog::error("Failed to write frame: {}", e.what());
        return tessel::GENERAL;
    }
    return tessel::SUCCESS;
}

} // namespace recording::detail
