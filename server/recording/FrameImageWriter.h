#pragma once
// The half of the frame transcoder that speaks the camera SDK's language: how a DNG describes each pixel
// format, and conversion plus encoding of TIFF and JPEG images. Kept in its own translation unit because the
// SDK's parameter-type constants and the wire records' parameter-type enumerators share their names, so no
// file can include both.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace recording::detail {

// How a DNG describes the sensor data of one pixel format.
struct DngLayout {
    uint16_t photometric = 0;
    uint16_t samplesPerPixel = 1;
    bool mosaic = false;
    // Colour of each site of the 2x2 repeat, row by row: 0 red, 1 green, 2 blue.
    std::array<uint8_t, 4> cfaPattern{};
};

// Nothing for a format a DNG is not written for.
std::optional<DngLayout> dngLayoutOf(int32_t pixelFormat);

// The conversion buffers of one thread, kept from frame to frame: a large frame's colour image is allocated
// (and its pages faulted in) once per thread instead of once per file, which also spares the threads of an
// export from contending in the allocator. Owned by one thread at a time; never shared between calls that
// run at once.
class ImageScratch {
public:
    ImageScratch();
    ~ImageScratch();
    ImageScratch(const ImageScratch&) = delete;
    ImageScratch& operator=(const ImageScratch&) = delete;

    struct Buffers;
    Buffers& buffers() { return *buffers_; }

private:
    std::unique_ptr<Buffers> buffers_;
};

// Converts the frame held in `pixels` (borrowed for the call, exactly the frame's bytes, left unchanged) to
// one channel for mono formats and to BGR for all others, 8-bit when eightBit, and encodes it with OpenCV's
// image encoder, which picks the encoding from `extension` (".tiff", ".jpeg"), into `encoded` (the caller's,
// replaced; kept from file to file like the scratch). scratch: the calling thread's, borrowed for the call.
// Writes no file. Returns a tessel::Error value; failures are logged here.
int32_t encodeFrameImage(std::vector<uint8_t>& pixels, int32_t pixelFormat, uint32_t width, uint32_t height,
                         bool eightBit, const std::string& extension, ImageScratch& scratch,
                         std::vector<uint8_t>& encoded);

} // namespace recording::detail
