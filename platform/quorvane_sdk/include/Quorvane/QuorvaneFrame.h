#pragma once
// Frame descriptors and CPU frame conversion (library QuorvaneGigEVision).
//
// A CQuorvaneFrame describes an image buffer; it does not own an SDK stream buffer. Copies share the buffer
// they describe: an SDK stream buffer stays valid until ZYT_ReleaseFrameBuffer, a conversion buffer
// (AllocateFrameBufferConversion) until the last copy that refers to it is gone.

#include "Quorvane/ZytTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Buffer kinds, as given to ZYT_AllocateFrameBuffer and reported by GetBufferKind().
inline constexpr uint8_t ZYT_BUFFER_NONE = 0;
// Host memory for a camera stream: page-aligned, reserved at allocation and committed page by page only when
// written, so a large pool of big buffers costs address space, not memory.
inline constexpr uint8_t ZYT_BUFFER_STREAM = 1;
inline constexpr uint8_t ZYT_BUFFER_CONVERSION = 2;
// A buffer the SDK did not allocate (the caller's own memory, or a descriptor cut loose from its SDK buffer).
inline constexpr uint8_t ZYT_BUFFER_FOREIGN = 255;

// Colour codes of frame conversion.
inline constexpr int32_t ZYT_COLOR_MONO = 0; // one channel; colour sources are reduced to luma
inline constexpr int32_t ZYT_COLOR_RAW = 1;  // keep the arrangement: mono stays mono, Bayer stays Bayer
inline constexpr int32_t ZYT_COLOR_RGB = 10; // three channels, red first; Bayer sources are demosaiced
inline constexpr int32_t ZYT_COLOR_BGR = 11; // three channels, blue first
// Bit depths of frame conversion: 0 keeps 8-bit sources at 8 bits and stores deeper ones in 16-bit words;
// 8 and 16 force that depth.

// Sensor read-out orders that deliver rows out of image order.
typedef int32_t ZYT_LINE_ORDER;
inline constexpr ZYT_LINE_ORDER ZYT_LINE_ORDER_NATURAL = 0;
// Odd rows fill the top half, even rows the bottom half counted from the last row upwards, each shuffled
// within blocks of 16 rows; the row count must be a multiple of 32.
inline constexpr ZYT_LINE_ORDER ZYT_LINE_ORDER_GSPINT4521 = 1;
// The same sensor with 2x2 binning on; the row count must be a multiple of 32.
inline constexpr ZYT_LINE_ORDER ZYT_LINE_ORDER_GSPINT4521_BIN = 2;
// Odd rows fill the bottom half from the last row upwards, even rows the top half from its middle upwards;
// the row count must be even.
inline constexpr ZYT_LINE_ORDER ZYT_LINE_ORDER_IMX661 = 3;

namespace Quorvane {

namespace detail {
struct ConversionBuffer;
}

// The line-reorder handle a connected camera offers when its sensor reads rows out of order. Owned by the
// camera object; its order follows the camera's binning while connected.
class CQuorvaneLineReorder {
public:
    explicit CQuorvaneLineReorder(ZYT_LINE_ORDER order = ZYT_LINE_ORDER_NATURAL) : order_(order) {}
    ZYT_LINE_ORDER Order() const { return order_.load(std::memory_order_relaxed); }
    void SetOrder(ZYT_LINE_ORDER order) { order_.store(order, std::memory_order_relaxed); }

    // Image row that source row y of a frame of `rows` rows belongs to, or -1 when `rows` breaks the
    // order's limits (then the order is no permutation and the frame cannot be reordered).
    static int64_t DestinationRow(ZYT_LINE_ORDER order, uint32_t y, uint32_t rows);
    static bool Supports(ZYT_LINE_ORDER order, uint32_t rows);

private:
    std::atomic<ZYT_LINE_ORDER> order_;
};

class CQuorvaneFrameBase {
public:
    CQuorvaneFrameBase() = default;

    // Describes a frame of the given format and size over `image` (may be null); the row padding, delivered
    // size, timestamp and frame id are cleared, the buffer handle is kept.
    void SetFrame(uint32_t pixelType, uint32_t width, uint32_t height, void* image = nullptr,
                  uint64_t bufferSizeBytes = 0);

    uint32_t GetPixelType() const { return pixelType_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    uint32_t GetOffsetX() const { return offsetX_; }
    uint32_t GetOffsetY() const { return offsetY_; }
    uint32_t GetPaddingX() const { return paddingX_; }
    // Bytes from one row to the next: width x bits per pixel / 8 plus the row padding.
    uint64_t GetRowStep() const;
    uint8_t* GetImage() const { return image_; }
    // Bytes of the image delivered into the buffer (payload size of the frame's format).
    uint64_t GetImageSize() const { return imageSizeBytes_; }
    // Capacity of the buffer the descriptor points to.
    uint64_t GetBufferSize() const { return bufferSizeBytes_; }
    // Camera ticks at the start of exposure (see the camera's "GevTimestampTickFrequency").
    uint64_t GetTimestamp() const { return timestamp_; }
    // 1 .. 65535; 0 never names a delivered frame.
    uint16_t GetFrameId() const { return frameId_; }
    // ZYT_SUCCESS for a complete frame.
    ZYT_ERROR GetStatus() const { return status_; }
    void* GetBufferHandle() const { return bufferHandle_; }
    uint8_t GetBufferKind() const { return bufferKind_; }

    void SetPixelType(uint32_t pixelType) { pixelType_ = pixelType; }
    void SetWidth(uint32_t width) { width_ = width; }
    void SetHeight(uint32_t height) { height_ = height; }
    void SetOffsetX(uint32_t offset) { offsetX_ = offset; }
    void SetOffsetY(uint32_t offset) { offsetY_ = offset; }
    void SetPaddingX(uint32_t bytes) { paddingX_ = bytes; }
    void SetImage(void* image, uint64_t bufferSizeBytes);
    void SetImageSize(uint64_t bytes) { imageSizeBytes_ = bytes; }
    void SetTimestamp(uint64_t ticks) { timestamp_ = ticks; }
    void SetFrameId(uint16_t id) { frameId_ = id; }
    void SetStatus(ZYT_ERROR status) { status_ = status; }

protected:
    uint32_t pixelType_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t offsetX_ = 0;
    uint32_t offsetY_ = 0;
    uint32_t paddingX_ = 0;
    ZYT_ERROR status_ = ZYT_SUCCESS;
    uint16_t frameId_ = 0;
    uint8_t bufferKind_ = ZYT_BUFFER_NONE;
    uint8_t reserved0_ = 0;
    uint8_t* image_ = nullptr;
    uint64_t imageSizeBytes_ = 0;
    uint64_t bufferSizeBytes_ = 0;
    uint64_t timestamp_ = 0;
    void* bufferHandle_ = nullptr;
    int32_t colorCode_ = ZYT_COLOR_RAW;
    int32_t bitDepth_ = 0;
};

class CQuorvaneFrame : public CQuorvaneFrameBase {
public:
    CQuorvaneFrame();
    CQuorvaneFrame(const CQuorvaneFrame& other);
    CQuorvaneFrame& operator=(const CQuorvaneFrame& other);
    ~CQuorvaneFrame();

    // Takes over the whole description of `source` (format, size, image address, delivered size, timestamp,
    // id, buffer handle and kind); this frame's conversion settings and conversion buffer stay its own.
    void UpdateFrame(const CQuorvaneFrame& source);

    // Marks which SDK buffer the image belongs to; (nullptr, ZYT_BUFFER_FOREIGN) cuts the descriptor loose so
    // the SDK no longer takes it for one of its buffers.
    void SetBufferHandle(void* handle, uint8_t kind);

    // Conversion settings used by ZYT_FrameConvert when it is told to apply them.
    void SetConversionSettings(int32_t colorCode, int32_t bitDepth);
    int32_t GetConversionColor() const { return colorCode_; }
    int32_t GetConversionBitDepth() const { return bitDepth_; }

    // Points the frame at a conversion buffer large enough for its width and height in the larger of its
    // pixel type and the result of its conversion settings. An existing conversion buffer that is large
    // enough is reused. ZYT_ERR_OUT_OF_MEMORY when it cannot be reserved.
    ZYT_ERROR AllocateFrameBufferConversion();
    void ReleaseFrameBufferConversion();

    // Converts `source` into this frame's buffer on the calling thread: rows are first put into image order
    // when lineReorder is given, then unpacked, demosaiced or colour-converted by colorCode and bitDepth.
    // threadCount is how many threads the conversion may use; this implementation uses the caller's only.
    // This frame takes the result's format, size, timestamp and id; its image address stays.
    ZYT_ERROR Convert(const CQuorvaneFrame& source, int32_t colorCode, int32_t bitDepth,
                      uint32_t threadCount = 1, const CQuorvaneLineReorder* lineReorder = nullptr);

private:
    std::shared_ptr<detail::ConversionBuffer> conversion_;
    // Keeps the descriptor's size (checked in Frame.cpp) for builds of plug-ins against this header: frames
    // cross library boundaries by value. Nothing reads it.
    [[maybe_unused]] uint8_t reserved_[88] = {};
};

} // namespace Quorvane

// Converts `source` into `target`'s buffer. With applyColor and applyBitDepth 0 the target keeps the source's
// pixel format (a copy, rows reordered when lineReorder is given); a non-zero flag applies the target's
// conversion setting of that kind (SetConversionSettings). ZYT_ERR_NOT_SUPPORTED for a format or a row count
// the conversion cannot handle, ZYT_ERR_BUFFER_TOO_SMALL when the target buffer cannot hold the result.
ZYT_ERROR ZYT_FrameConvert(const Quorvane::CQuorvaneFrame* source, Quorvane::CQuorvaneFrame* target,
                           int32_t applyColor, int32_t applyBitDepth,
                           const Quorvane::CQuorvaneLineReorder* lineReorder);
