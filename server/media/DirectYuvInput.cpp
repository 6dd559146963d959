#include "media/DirectYuvInput.h"

#include "cuda/PixelFormatCodes.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>
#include <vector>

namespace {

constexpr AVPixelFormat kYuv = AV_PIX_FMT_YUV420P;

// A frame over memory it does not own: swscale takes frames without buffers only by copying them first.
AvFramePtr borrowedFrame(const uint8_t* data, int32_t step, AVPixelFormat format, int width, int height) {
    AvFramePtr frame(av_frame_alloc());
    if (!frame) {
        return frame;
    }
    auto* bytes = const_cast<uint8_t*>(data); // read only: the buffer is flagged so
    frame->buf[0] = av_buffer_create(
        bytes, static_cast<std::size_t>(step) * static_cast<std::size_t>(height), [](void*, uint8_t*) {},
        nullptr, AV_BUFFER_FLAG_READONLY);
    if (frame->buf[0] == nullptr) {
        frame.reset();
        return frame;
    }
    frame->data[0] = bytes;
    frame->linesize[0] = step;
    frame->format = format;
    frame->width = width;
    frame->height = height;
    return frame;
}

} // namespace

std::unique_ptr<DirectYuvInput> DirectYuvInput::create(uint32_t pixelFormat, int width, int height,
                                                       SwsContext& rgb0ToYuv) {
    auto input = std::make_unique<DirectYuvInput>(pixelFormat, width, height);
    bool ready = false;
    switch (pixelFormat) {
    case pixel_format::kMono8:
        ready = input->tableGreyLevels(rgb0ToYuv);
        break;
    case pixel_format::kRGB8Packed:
    case pixel_format::kBGR8Packed:
        ready = input->setUpPackedScaler();
        break;
    default:
        break;
    }
    if (!ready) {
        input.reset();
    }
    return input;
}

DirectYuvInput::DirectYuvInput(uint32_t pixelFormat, int width, int height)
    : pixelFormat_(pixelFormat), width_(width), height_(height) {}

bool DirectYuvInput::tableGreyLevels(SwsContext& rgb0ToYuv) {
    // Every grey level at least once, through the very converter of the general path. Its luma depends on
    // the pixel alone and grey has no colour, so one table and one chroma pair must describe the whole
    // output; anything else (a converter that dithers, say) leaves Mono8 on the general path.
    const auto pixels = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (pixels < 256) {
        return false;
    }
    std::vector<uint8_t> grey(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto level = static_cast<uint8_t>(i % 256);
        std::memset(&grey[i * 4], level, 3);
        grey[i * 4 + 3] = 0xFF;
    }
    const AvFramePtr source = borrowedFrame(grey.data(), width_ * 4, AV_PIX_FMT_RGB0, width_, height_);
    AvFramePtr yuv(av_frame_alloc());
    if (!source || !yuv) {
        return false;
    }
    yuv->format = kYuv;
    yuv->width = width_;
    yuv->height = height_;
    if (av_frame_get_buffer(yuv.get(), 0) < 0 || sws_scale_frame(&rgb0ToYuv, yuv.get(), source.get()) < 0) {
        return false;
    }
    std::array<int, 256> seen{};
    seen.fill(-1);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = yuv->data[0] + static_cast<std::ptrdiff_t>(y) * yuv->linesize[0];
        for (int x = 0; x < width_; ++x) {
            const uint8_t level = grey[(static_cast<std::size_t>(y) * width_ + x) * 4];
            if (seen[level] >= 0 && seen[level] != row[x]) {
                return false;
            }
            seen[level] = row[x];
        }
    }
    chromaU_ = yuv->data[1][0];
    chromaV_ = yuv->data[2][0];
    for (int y = 0; y < (height_ + 1) / 2; ++y) {
        for (int x = 0; x < (width_ + 1) / 2; ++x) {
            if (yuv->data[1][y * yuv->linesize[1] + x] != chromaU_ ||
                yuv->data[2][y * yuv->linesize[2] + x] != chromaV_) {
                return false;
            }
        }
    }
    for (std::size_t level = 0; level < luma_.size(); ++level) {
        luma_[level] = static_cast<uint8_t>(seen[level]);
    }
    return true;
}

bool DirectYuvInput::setUpPackedScaler() {
    // The general path's settings, from the camera's own byte order. Accurate rounding keeps swscale off its
    // shortcut for BGR24, which takes each 2 x 2 block's chroma from one pixel instead of all four.
    const AVPixelFormat format =
        pixelFormat_ == pixel_format::kRGB8Packed ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
    packedToYuv_.reset(sws_alloc_context());
    SwsContext* context = packedToYuv_.get();
    return context != nullptr && av_opt_set_int(context, "srcw", width_, 0) >= 0 &&
           av_opt_set_int(context, "srch", height_, 0) >= 0 &&
           av_opt_set_int(context, "src_format", format, 0) >= 0 &&
           av_opt_set_int(context, "dstw", width_, 0) >= 0 &&
           av_opt_set_int(context, "dsth", height_, 0) >= 0 &&
           av_opt_set_int(context, "dst_format", kYuv, 0) >= 0 &&
           av_opt_set_int(context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0) >= 0 &&
           av_opt_set_int(context, "threads", 0, 0) >= 0 && sws_init_context(context, nullptr, nullptr) >= 0;
}

int DirectYuvInput::fill(const uint8_t* source, int32_t sourceStep, AVFrame& yuv) const {
    if (packedToYuv_) {
        const AVPixelFormat format =
            pixelFormat_ == pixel_format::kRGB8Packed ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_BGR24;
        const AvFramePtr frame = borrowedFrame(source, sourceStep, format, width_, height_);
        if (!frame) {
            return AVERROR(ENOMEM);
        }
        return sws_scale_frame(packedToYuv_.get(), &yuv, frame.get());
    }
    // Written as plain loops over a row so the compiler can unroll them; the table lookup is the only work.
    const uint8_t* table = luma_.data();
    for (int y = 0; y < height_; ++y) {
        const uint8_t* in = source + static_cast<std::ptrdiff_t>(y) * sourceStep;
        uint8_t* out = yuv.data[0] + static_cast<std::ptrdiff_t>(y) * yuv.linesize[0];
        for (int x = 0; x < width_; ++x) {
            out[x] = table[in[x]];
        }
    }
    const auto chromaWidth = static_cast<std::size_t>((width_ + 1) / 2);
    for (int y = 0; y < (height_ + 1) / 2; ++y) {
        std::memset(yuv.data[1] + static_cast<std::ptrdiff_t>(y) * yuv.linesize[1], chromaU_, chromaWidth);
        std::memset(yuv.data[2] + static_cast<std::ptrdiff_t>(y) * yuv.linesize[2], chromaV_, chromaWidth);
    }
    return 0;
}
