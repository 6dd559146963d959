#pragma once
// The camera SDK's frame descriptor: where an image lies and how it is laid out, plus the stream facts of the
// frame it holds. A descriptor never owns its image; copies describe the same buffer, so handing a frame to
// a frame handler or a plug-in costs one small copy and no pixel data moves.

#include <cstddef>
#include <cstdint>

namespace Quorvane {

class CQuorvaneFrameBase {
public:
    // Describes a buffer the caller keeps as a tightly packed image of the pixel format (GigE Vision code).
    void SetFrame(uint32_t pixelFormat, uint32_t width, uint32_t height, void* buffer) noexcept {
        pixelFormat_ = pixelFormat;
        width_ = width;
        height_ = height;
        step_ = static_cast<uint32_t>((uint64_t{width} * BitsPerPixel(pixelFormat) + 7) / 8);
        image_ = buffer;
        bufferSizeBytes_ = uint64_t{step_} * height;
    }

    uint32_t GetPixelFormat() const noexcept { return pixelFormat_; }
    uint32_t GetWidth() const noexcept { return width_; }
    uint32_t GetHeight() const noexcept { return height_; }
    uint32_t GetStep() const noexcept { return step_; } // bytes per row
    void* GetImage() const noexcept { return image_; }  // device memory when the camera stages on the GPU
    uint64_t GetBufferSize() const noexcept { return bufferSizeBytes_; }
    uint64_t GetTimestamp() const noexcept { return timestampTicks_; }
    uint16_t GetFrameId() const noexcept { return frameId_; }

    void SetTimestamp(uint64_t ticks) noexcept { timestampTicks_ = ticks; }
    void SetFrameId(uint16_t id) noexcept { frameId_ = id; }

    // The occupied bits per pixel are part of every GigE Vision pixel-format code.
    static constexpr uint32_t BitsPerPixel(uint32_t pixelFormat) noexcept {
        return (pixelFormat >> 16) & 0xFF;
    }

private:
    uint32_t pixelFormat_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t step_ = 0;
    void* image_ = nullptr;
    uint64_t bufferSizeBytes_ = 0;
    uint64_t timestampTicks_ = 0;
    uint16_t frameId_ = 0;
    uint8_t pad_[6] = {};
};

class CQuorvaneFrame : public CQuorvaneFrameBase {
public:
    // Takes over the other frame's description; both then describe the other's buffer.
    void UpdateFrame(const CQuorvaneFrame& other) noexcept { *this = other; }

private:
    // Room for the SDK's own bookkeeping (buffer handle, scattered data pieces, conversion settings), so the
    // descriptor keeps the SDK's size whatever of it is in use here.
    uint8_t reserved_[136] = {};
};
static_assert(sizeof(CQuorvaneFrame) == 184);

} // namespace Quorvane
