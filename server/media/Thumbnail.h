#pragma once
// Thumbnails: camera images reduced by a power of two in each direction and converted to an 8-bit format the
// client can draw (8-bit mono, 8-bit Bayer of the same pattern, 8-bit RGB or BGR, YUV 4:4:4).

#include <cstdint>
#include <stdexcept>

// Geometry of an image: rows, pixels per row, GigE Vision pixel-format code. Same layout as the wire record
// ImageDimensions, so a reply can carry it as it is.
struct ThumbnailImageInfo {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pixelFormat = 0;

    // height x width x bits per pixel / 8, the bits taken from bits 16-23 of the pixel-format code.
    uint64_t byteSize() const;

    friend bool operator==(const ThumbnailImageInfo&, const ThumbnailImageInfo&) = default;
};
static_assert(sizeof(ThumbnailImageInfo) == 12);

// Raised for a pixel format or an exponent a thumbnail cannot be made from; nothing has been written then.
class ThumbnailException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The thumbnail format made from a camera format; 0 (logged) when there is none.
uint32_t ConvertToThumbnailFormat(uint32_t pixelFormat);
// The same without the log line, for callers that ask again and again (the camera's status).
uint32_t thumbnailFormatOf(uint32_t pixelFormat);

// Geometry of the thumbnail of an image at decimation exponent e (reduction by 2^e). Bayer images keep whole
// 2 x 2 cells and YUV 4:1:1 and 4:2:2 whole pixel groups, so their sides round up to the cell or the group.
// Throws ThumbnailException for an unsupported format or a negative exponent. Exponents too large to matter
// reduce the image to its first pixel, cell or group.
ThumbnailImageInfo thumbnailGeometry(const ThumbnailImageInfo& source, int32_t exponent);

// Makes thumbnails into a buffer of its own. One thread at a time.
class IThumbnailDecimator {
public:
    virtual ~IThumbnailDecimator() = default;

    // source: the image as the camera delivers it, ThumbnailImageInfo::byteSize of info bytes, borrowed for
    // the call. Returns the thumbnail's geometry; its bytes are at getBuffer().
    virtual ThumbnailImageInfo decimate(const void* source, const ThumbnailImageInfo& info,
                                        int32_t exponent) = 0;
    // Host memory owned by the decimator, valid until the next decimate or the decimator's end.
    virtual const uint8_t* getBuffer() const = 0;
};
