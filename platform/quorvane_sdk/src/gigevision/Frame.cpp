/*
 * Holds frame descriptors and converts frames between pixel formats. CQuorvaneFrameBase keeps the
 * format, geometry, buffer and metadata. CQuorvaneFrame adds a conversion colour and depth, a
 * buffer handle, and an optional shared conversion buffer. ZYT_FrameConvert reads the conversion
 * settings from the target frame. With no colour or depth to apply, it copies the rows in the
 * requested line order. Otherwise it decodes the source into a 16-bit working image, changes its
 * layout, and encodes it into the target's buffer. Both paths then rewrite the target's
 * descriptor, keeping its buffer and the source's timestamp, frame id and offsets.
 */
#include "Quorvane/QuorvaneFrame.h"
#include "gigevision/ImageCodec.h"
#include "gigevision/PageBuffer.h"

#include <algorithm>
#include <cstring>

namespace Quorvane {

namespace detail {
struct ConversionBuffer {
    std::unique_ptr<PageBuffer> memory;
};
} // namespace detail

// Any field added to or removed from the frame classes breaks this assertion.
static_assert(sizeof(CQuorvaneFrame) == 184, "frame descriptors cross library boundaries by value");

// Every field is reset to its default, so callers set the offsets, padding, image size, timestamp
// and id after this call.
void CQuorvaneFrameBase::SetFrame(uint32_t pixelType, uint32_t width, uint32_t height, void* image,
                                  uint64_t bufferSizeBytes) {
    pixelType_ = pixelType;
    width_ = width;
    height_ = height;
    offsetX_ = 0;
    offsetY_ = 0;
    paddingX_ = 0;
    status_ = ZYT_SUCCESS;
    imageSizeBytes_ = 0;
    timestamp_ = 0;
    frameId_ = 0;
    SetImage(image, bufferSizeBytes);
}

void CQuorvaneFrameBase::SetImage(void* image, uint64_t bufferSizeBytes) {
    image_ = static_cast<uint8_t*>(image);
    // A null image always records a capacity of 0.
    bufferSizeBytes_ = image == nullptr ? 0 : bufferSizeBytes;
}

uint64_t CQuorvaneFrameBase::GetRowStep() const {
    // The step is whole bytes of pixel data plus padding. For example, 640 pixels at 16 bits with
    // 4 bytes of padding give 640*16/8+4 = 1284.
    return uint64_t{width_} * ZYT_PixelBits(pixelType_) / 8 + paddingX_;
}

CQuorvaneFrame::CQuorvaneFrame() = default;
CQuorvaneFrame::CQuorvaneFrame(const CQuorvaneFrame& other) = default;
CQuorvaneFrame& CQuorvaneFrame::operator=(const CQuorvaneFrame& other) = default;
CQuorvaneFrame::~CQuorvaneFrame() = default;

// Copies the base descriptor from the source but keeps this frame's conversion colour and depth.
void CQuorvaneFrame::UpdateFrame(const CQuorvaneFrame& source) {
    const int32_t color = colorCode_;
    const int32_t depth = bitDepth_;
    static_cast<CQuorvaneFrameBase&>(*this) = source;
    colorCode_ = color;
    bitDepth_ = depth;
}

void CQuorvaneFrame::SetBufferHandle(void* handle, uint8_t kind) {
    bufferHandle_ = handle;
    bufferKind_ = kind;
}

void CQuorvaneFrame::SetConversionSettings(int32_t colorCode, int32_t bitDepth) {
    colorCode_ = colorCode;
    bitDepth_ = bitDepth;
}

namespace {

using detail::FormatInfo;
using detail::Layout;

// The SDK's own format for a conversion result.
uint32_t resultFormat(Layout layout, detail::Bayer bayer, bool sixteen) {
    // Returns 0 for YUV layouts or a Bayer layout without a pattern. convertFrame treats the
    // resulting missing format info as not supported.
    switch (layout) {
    case Layout::Mono:
        return sixteen ? ZYT_PIX_MONO16 : ZYT_PIX_MONO8;
    case Layout::Rgb:
        return sixteen ? ZYT_PIX_RGB48 : ZYT_PIX_RGB24;
    case Layout::Bgr:
        return sixteen ? ZYT_PIX_BGR48 : ZYT_PIX_BGR24;
    case Layout::Bayer:
        switch (bayer) {
        case detail::Bayer::GR:
            return sixteen ? ZYT_PIX_BAYGR16 : ZYT_PIX_BAYGR8;
        case detail::Bayer::RG:
            return sixteen ? ZYT_PIX_BAYRG16 : ZYT_PIX_BAYRG8;
        case detail::Bayer::GB:
            return sixteen ? ZYT_PIX_BAYGB16 : ZYT_PIX_BAYGB8;
        case detail::Bayer::BG:
            return sixteen ? ZYT_PIX_BAYBG16 : ZYT_PIX_BAYBG8;
        case detail::Bayer::None:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

// Layout of the result of a colour code applied to a source layout; Yuv411 stands for "not possible".
Layout targetLayout(int32_t colorCode, Layout source) {
    switch (colorCode) {
    case ZYT_COLOR_MONO:
        return Layout::Mono;
    case ZYT_COLOR_RGB:
        return Layout::Rgb;
    case ZYT_COLOR_BGR:
        return Layout::Bgr;
    case ZYT_COLOR_RAW:
        // RAW keeps the source layout only for layouts that encodeImage can write back. YUV
        // sources cannot be kept as they are.
        if (source == Layout::Mono || source == Layout::Bayer || source == Layout::Rgb ||
            source == Layout::Bgr) {
            return source;
        }
        return Layout::Yuv411;
    default:
        return Layout::Yuv411;
    }
}

bool validDepth(int32_t bitDepth) {
    // 0 keeps the source's depth class: above 8 bits becomes 16, otherwise 8.
    return bitDepth == 0 || bitDepth == 8 || bitDepth == 16;
}

// Moves every row of the source to its image row without touching the pixel data.
ZYT_ERROR copyRows(const CQuorvaneFrame& source, CQuorvaneFrame& target, ZYT_LINE_ORDER order) {
    const uint32_t rows = source.GetHeight();
    const uint64_t rowStep = source.GetRowStep();
    if (source.GetImage() == nullptr || target.GetImage() == nullptr || rows == 0) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    if (!CQuorvaneLineReorder::Supports(order, rows)) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    // The padding bytes are copied with each row, so the target gets the source's exact row step.
    const uint64_t bytes = rowStep * rows;
    if (bytes > target.GetBufferSize()) {
        return ZYT_ERR_BUFFER_TOO_SMALL;
    }
    uint8_t* out = target.GetImage();
    const uint8_t* in = source.GetImage();
    if (order == ZYT_LINE_ORDER_NATURAL) {
        // memmove keeps the natural-order copy correct even when target and source share a buffer.
        std::memmove(out, in, bytes);
    } else {
        // With reordering, rows are written out of sequence, so a shared buffer would overwrite
        // rows not yet read.
        if (out == in) {
            return ZYT_ERR_INVALID_ARGUMENT;
        }
        for (uint32_t y = 0; y < rows; ++y) {
            const auto to = static_cast<uint64_t>(CQuorvaneLineReorder::DestinationRow(order, y, rows));
            std::memcpy(out + to * rowStep, in + uint64_t{y} * rowStep, rowStep);
        }
    }
    const uint32_t format = source.GetPixelType();
    const uint32_t padding = source.GetPaddingX();
    uint8_t* image = target.GetImage();
    const uint64_t capacity = target.GetBufferSize();
    // The target's own buffer pointer and capacity are passed back, because SetFrame would
    // otherwise reset them.
    target.SetFrame(format, source.GetWidth(), rows, image, capacity);
    target.SetPaddingX(padding);
    target.SetOffsetX(source.GetOffsetX());
    target.SetOffsetY(source.GetOffsetY());
    target.SetImageSize(bytes);
    target.SetTimestamp(source.GetTimestamp());
    target.SetFrameId(source.GetFrameId());
    return ZYT_SUCCESS;
}

ZYT_ERROR convertFrame(const CQuorvaneFrame& source, CQuorvaneFrame& target, int32_t colorCode,
                       int32_t bitDepth, ZYT_LINE_ORDER order) {
    const FormatInfo* in = detail::formatInfo(source.GetPixelType());
    if (in == nullptr || !validDepth(bitDepth)) {
        return in == nullptr ? ZYT_ERR_NOT_SUPPORTED : ZYT_ERR_INVALID_ARGUMENT;
    }
    if (source.GetImage() == nullptr || target.GetImage() == nullptr) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const Layout layout = targetLayout(colorCode, in->layout);
    if (layout == Layout::Yuv411) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    // For example, a 12-bit mono source with bitDepth 0 becomes Mono16, and an 8-bit Bayer source
    // stays 8-bit.
    const bool sixteen = bitDepth == 16 || (bitDepth == 0 && in->depth > 8);
    const FormatInfo* out = detail::formatInfo(resultFormat(layout, in->bayer, sixteen));
    if (out == nullptr) {
        return ZYT_ERR_NOT_SUPPORTED;
    }
    // The result rows are packed with no padding. A width that the format cannot pack gives 0
    // bytes here, and encodeImage then reports not supported.
    const uint64_t outBytes = detail::packedRowBytes(*out, source.GetWidth()) * source.GetHeight();
    if (outBytes > target.GetBufferSize()) {
        return ZYT_ERR_BUFFER_TOO_SMALL;
    }

    // The working images are per thread and reused across calls, so their allocations survive and
    // concurrent conversions never share them.
    thread_local detail::WorkImage decoded;
    thread_local detail::WorkImage converted;
    const uint64_t rowStep = source.GetRowStep();
    // The line order is applied while decoding, so every later step sees rows already in their
    // final places.
    if (const auto rc = detail::decodeImage(source.GetImage(), rowStep, source.GetWidth(), source.GetHeight(),
                                            *in, order, decoded);
        rc != ZYT_SUCCESS) {
        return rc;
    }
    const detail::WorkImage* result = &decoded;
    const bool sourceIsColour = decoded.channels == 3;
    // A Bayer source is demosaiced and then reduced to luma back into decoded, so result stays on
    // decoded. A mono source goes through unchanged.
    if (layout == Layout::Mono) {
        if (in->layout == Layout::Bayer) {
            detail::demosaic(decoded, in->bayer, converted);
            detail::lumaOf(converted, decoded);
        } else if (sourceIsColour) {
            detail::lumaOf(decoded, converted);
            result = &converted;
        }
    } else if (layout == Layout::Rgb || layout == Layout::Bgr) {
        if (in->layout == Layout::Bayer) {
            detail::demosaic(decoded, in->bayer, converted);
            result = &converted;
        } else if (!sourceIsColour) {
            detail::greyToRgb(decoded, converted);
            result = &converted;
        }
    }
    if (const auto rc = detail::encodeImage(*result, *out, target.GetImage(), target.GetBufferSize());
        rc != ZYT_SUCCESS) {
        return rc;
    }
    const uint64_t timestamp = source.GetTimestamp();
    const uint16_t id = source.GetFrameId();
    const uint32_t offsetX = source.GetOffsetX();
    const uint32_t offsetY = source.GetOffsetY();
    uint8_t* image = target.GetImage();
    const uint64_t capacity = target.GetBufferSize();
    // Padding ends up 0 because SetFrame resets it, which matches the packed rows written above.
    target.SetFrame(out->code, source.GetWidth(), source.GetHeight(), image, capacity);
    target.SetOffsetX(offsetX);
    target.SetOffsetY(offsetY);
    target.SetImageSize(outBytes);
    target.SetTimestamp(timestamp);
    target.SetFrameId(id);
    return ZYT_SUCCESS;
}

ZYT_LINE_ORDER orderOf(const CQuorvaneLineReorder* reorder) {
    return reorder == nullptr ? ZYT_LINE_ORDER_NATURAL : reorder->Order();
}

} // namespace

ZYT_ERROR CQuorvaneFrame::AllocateFrameBufferConversion() {
    // The payload size of the current format and geometry is the starting point.
    uint64_t bytes = ZYT_PayloadBytes(width_, height_, pixelType_);
    // Room for the widest result a conversion can give: three 16-bit channels.
    bytes = std::max<uint64_t>(bytes, uint64_t{width_} * height_ * 6);
    // This is 0 only when the geometry is empty.
    if (bytes == 0) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    // An existing buffer that is large enough is reused. Frames copied from this one hold the same
    // shared buffer.
    if (!conversion_ || !conversion_->memory || conversion_->memory->size() < bytes) {
        auto memory = detail::PageBuffer::reserve(bytes);
        if (!memory) {
            return ZYT_ERR_OUT_OF_MEMORY;
        }
        conversion_ = std::make_shared<detail::ConversionBuffer>(detail::ConversionBuffer{std::move(memory)});
    }
    // The image points at the whole reserved buffer, whose size may exceed bytes.
    SetImage(conversion_->memory->data(), conversion_->memory->size());
    SetBufferHandle(nullptr, ZYT_BUFFER_CONVERSION);
    return ZYT_SUCCESS;
}

void CQuorvaneFrame::ReleaseFrameBufferConversion() {
    // The image is detached only if it still points into the conversion buffer. A frame re-pointed
    // at another buffer keeps it.
    if (conversion_ && image_ == conversion_->memory->data()) {
        SetImage(nullptr, 0);
        SetBufferHandle(nullptr, ZYT_BUFFER_NONE);
    }
    conversion_.reset();
}

ZYT_ERROR CQuorvaneFrame::Convert(const CQuorvaneFrame& source, int32_t colorCode, int32_t bitDepth,
                                  uint32_t /*threadCount*/, const CQuorvaneLineReorder* lineReorder) {
    // Converting a frame into itself is refused, because decoding reads the source buffer that
    // encoding would overwrite.
    if (&source == this) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    return convertFrame(source, *this, colorCode, bitDepth, orderOf(lineReorder));
}

} // namespace Quorvane

ZYT_ERROR ZYT_FrameConvert(const Quorvane::CQuorvaneFrame* source, Quorvane::CQuorvaneFrame* target,
                           int32_t applyColor, int32_t applyBitDepth,
                           const Quorvane::CQuorvaneLineReorder* lineReorder) {
    if (source == nullptr || target == nullptr || source == target) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    const ZYT_LINE_ORDER order = lineReorder == nullptr ? ZYT_LINE_ORDER_NATURAL : lineReorder->Order();
    // With neither flag set, the pixel data is not decoded at all, only moved row by row.
    if (applyColor == 0 && applyBitDepth == 0) {
        return Quorvane::copyRows(*source, *target, order);
    }
    // Without the colour flag, RAW keeps the source layout. Without the depth flag, 0 keeps the
    // source's depth class.
    const int32_t color = applyColor != 0 ? target->GetConversionColor() : ZYT_COLOR_RAW;
    const int32_t depth = applyBitDepth != 0 ? target->GetConversionBitDepth() : 0;
    return Quorvane::convertFrame(*source, *target, color, depth, order);
}
