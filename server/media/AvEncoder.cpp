/*
 * Encodes camera frames into H.264 or H.265 packets with FFmpeg. The constructor picks NVENC when
 * the GPU backend is CUDA and libx264 or libx265 otherwise, checks the source and the settings,
 * and opens the codec. On CUDA it builds a device frame pool; otherwise it builds a staging
 * buffer, a swscale conversion and a host frame pool. SendFrame converts each frame to RGB0,
 * shrunk by a power of two when a resolution factor is set, or straight to YUV, and passes it to
 * the codec. flush ends the stream, and receivePacket returns packets one at a time with
 * timestamps of its own. Every failure throws TarnException carrying a protocol code.
 */
#include "media/AvEncoder.h"

#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "frames/TarnException.h"
#include "media/AvEncoderDemosaic.h"
#include "media/CudaBuffer.h"
#include "media/CudaDriver.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/Protocol.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#if LUMORA_GPU_HAVE_CUDA
#include <libavutil/hwcontext_cuda.h>
#endif
}

#include <fmt/format.h>
#include <mutex>
#include <spdlog/spdlog.h>

namespace {

using platform::gpu::GpuError;

// Upper bound for the source frame rate checked in setUpCodecContext; the lower bound is 1.
constexpr uint32_t kMaxCameraFrameRate = 10000;
// The CPU encoders' input: 4:2:0 like NVENC's own, so both take only even sizes.
constexpr AVPixelFormat kSoftwareInputFormat = AV_PIX_FMT_YUV420P;
// The pool's buffer size and the plane layout in SendFrame both use this alignment, so the planes
// always fit the pooled buffer.
constexpr int kFrameAlignment = 32;

// A codec value outside the switch gives an empty name, which is then reported as "Codec not
// found".
const char* hardwareCodecName(tessel::NvencCodec codec) {
    switch (codec) {
    case tessel::H264_AVC:
        return "h264_nvenc";
    case tessel::H265_HEVC:
        return "hevc_nvenc";
    }
    return "";
}

const char* softwareCodecName(tessel::NvencCodec codec) {
    switch (codec) {
    case tessel::H264_AVC:
        return "libx264";
    case tessel::H265_HEVC:
        return "libx265";
    }
    return "";
}

// Only the 8-bit mono, Bayer and packed RGB/BGR formats are accepted; any other format fails
// construction with NOT_SUPPORTED.
bool isEncodablePixelFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case pixel_format::kMono8:
    case pixel_format::kBayerGR8:
    case pixel_format::kBayerRG8:
    case pixel_format::kBayerGB8:
    case pixel_format::kBayerBG8:
    case pixel_format::kRGB8Packed:
    case pixel_format::kBGR8Packed:
        return true;
    default:
        return false;
    }
}

bool onCudaDevice() {
    return platform::gpu::deviceServices().backend() == platform::gpu::Backend::Cuda;
}

void logSubstitutionOnce() {
    static std::once_flag once;
    // call_once keeps the message to one line per process, however many encoders are created.
    std::call_once(once, [] {
        spdlog::info("No NVENC on the {} backend: H.264 is encoded on the CPU with libx264 and H.265 with "
                     "libx265, in place of h264_nvenc and hevc_nvenc",
                     platform::gpu::backendName(platform::gpu::deviceServices().backend()));
    });
}

// Marked noreturn so callers can use fail where a throw would go, without a return after it.
[[noreturn]] void fail(const std::string& message, int32_t code) {
    throw TarnException(message, code);
}

} // namespace

AvEncoder::AvEncoder(const EncoderSource& source, int32_t cameraId, const NvencSettings& settings,
                     int32_t cudaDevice, bool rtmp)
    : source_(source), cameraId_(cameraId), settings_(settings), cudaDevice_(cudaDevice), rtmp_(rtmp),
      hardware_(onCudaDevice()) {
    routeFfmpegLogToSpdlog();
    spdlog::debug("[{}] {}", cameraId_,
                  fmt::format("Configuring AvEncoder. Resolution factor = '{}', Output framerate = '{}'",
                              settings_.resolutionFactor, settings_.outputFps));

    // The device comes first: the intermediate buffer must live on the encoder's device, not on whichever
    // device the thread had current.
    auto& devices = platform::gpu::deviceServices();
    if (const auto error = devices.setDevice(cudaDevice_); error != GpuError::Success) {
        devices.getLastError();
        fail(fmt::format("Failed to set the CUDA device. Device ID: {}. {}", cudaDevice_,
                         static_cast<int32_t>(error)),
             tessel::GENERAL);
    }
    // Needed only when shrinking: a full source-size RGB0 image (4 bytes per pixel) that SendFrame
    // converts into before resizeRgba. Factor 0 converts straight into the target.
    if (settings_.resolutionFactor > 0 && settings_.resolutionFactor < 32) {
        intermediate_ = allocateCudaBuffer(std::size_t{source_.width} * source_.height * 4);
    }
    if (!hardware_) {
        logSubstitutionOnce();
    }

    setUpCodecContext();
    if (hardware_) {
        setUpHardwareFrames();
    } else {
        setUpSoftwareFrames();
    }

    // avcodec_open2 replaces the dictionary with the entries it did not use, so ownership is
    // handed over as a raw pointer and taken back afterwards; on failure the returned dictionary
    // is freed too.
    AVDictionary* options = options_.release();
    const int opened = avcodec_open2(codecContext_.get(), codecContext_->codec, &options);
    options_.reset(options);
    if (opened < 0) {
        fail(fmt::format("Failed opening context for codec {}. {}", codecName_, avErrorText(opened)),
             tessel::GENERAL);
    }
    spdlog::info("[{}] {}", cameraId_,
                 fmt::format("The encoder's codec {} ({}) has been setup and is ready to use!", codecName_,
                             codecLongName_));
}

AvEncoder::~AvEncoder() = default;

void AvEncoder::setUpCodecContext() {
    if (source_.frameRate < 1 || source_.frameRate > kMaxCameraFrameRate) {
        fail(fmt::format("Invalid FPS: {}! FPS is zero or too large", source_.frameRate), tessel::INVALID);
    }
    if (source_.width == 0 || source_.height == 0) {
        fail(fmt::format("Invalid frame resolution of {}x{}!", source_.width, source_.height),
             tessel::INVALID);
    }
    // -1 means "use the camera's frame rate"; 0 and other negatives are rejected.
    if (settings_.outputFps != -1 && settings_.outputFps < 1) {
        fail(fmt::format("Invalid output framerate. Got {}", settings_.outputFps), tessel::INVALID);
    }
    // A negative factor or one past the width of the size fields has no encoded size.
    if (settings_.resolutionFactor < 0 || settings_.resolutionFactor > 31) {
        fail(fmt::format("Invalid resolution factor: {}", settings_.resolutionFactor), tessel::INVALID);
    }
    // Example: 1920x1080 with factor 2 gives 480x270. Factor 11 shrinks the height of 1080 to 0,
    // which is rejected below.
    const uint32_t width = source_.width >> settings_.resolutionFactor;
    const uint32_t height = source_.height >> settings_.resolutionFactor;
    if (width == 0 || height == 0) {
        fail(fmt::format("Invalid frame resolution of {}x{}!", width, height), tessel::INVALID);
    }

    packet_.reset(av_packet_alloc());
    if (!packet_) {
        fail("Failed to allocate packet for codec for storing an encoded frame!", tessel::INVALID);
    }
    codecName_ = hardware_ ? hardwareCodecName(settings_.codec) : softwareCodecName(settings_.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName_.c_str());
    if (codec == nullptr) {
        fail(fmt::format(
                 "Codec \"{}\" not found! Make sure it's supported by FFMPEG. Run \"ffmpeg -codecs\" on "
                 "a terminal to see the list of supported codecs.",
                 codecName_),
             tessel::INVALID);
    }
    // The registered name replaces the requested one, so the log lines and the libx265 check below
    // use FFmpeg's spelling.
    codecName_ = codec->name;
    codecLongName_ = codec->long_name != nullptr ? codec->long_name : "";
    // Example: 1920x1080 with factor 3 gives 240x135; the odd height is rejected for the CPU
    // encoders but allowed for NVENC.
    if (!hardware_ && (width % 2 != 0 || height % 2 != 0)) {
        fail(fmt::format("Invalid frame resolution of {}x{}! {} takes only even widths and heights", width,
                         height, codecName_),
             tessel::INVALID);
    }

    codecContext_.reset(avcodec_alloc_context3(codec));
    if (!codecContext_) {
        fail(fmt::format("Failed to allocate video context for codec {}!", codecName_), tessel::GENERAL);
    }
    AVCodecContext& context = *codecContext_;
    const int fps = settings_.outputFps == -1 ? static_cast<int>(source_.frameRate) : settings_.outputFps;
    context.pix_fmt = hardware_ ? AV_PIX_FMT_CUDA : kSoftwareInputFormat;
    // Widened to 64 bits before multiplying so large kbps values do not overflow.
    context.bit_rate = int64_t{settings_.bitrateKbps} * 1000;
    context.sample_aspect_ratio = AVRational{1, 1};
    context.width = static_cast<int>(width);
    context.height = static_cast<int>(height);
    // One time-base tick per output frame; SendFrame numbers frames 0, 1, 2 in these units.
    context.time_base = AVRational{1, fps};
    context.framerate = AVRational{fps, 1};
    if (!hardware_) {
        // Packets are stamped by their order, which is their presentation order only without B-frames.
        context.max_b_frames = 0;
        // What the RGB0 -> YUV conversion produces, so players convert back alike.
        context.colorspace = AVCOL_SPC_SMPTE170M;
        context.color_range = AVCOL_RANGE_MPEG;
    }
    AVDictionary* options = nullptr;
    // Both encoder families get the "fast" preset. Any failure to set an option is kept in `set`
    // and reported once the dictionary is owned, so it is not leaked.
    int set = av_dict_set(&options, "preset", "fast", 0);
    if (set >= 0 && codecName_ == "libx265") {
        // Left at the context's default of one thread, FFmpeg hands x265 a single frame thread; 0 lets x265
        // size its frame threads and pool by the cores, as the ffmpeg program does (x264 is faster as it is).
        context.thread_count = 0;
        // x265 writes its own log to standard error, not through FFmpeg; keep it to errors.
        set = av_dict_set(&options, "x265-params", "log-level=error", 0);
    }
    options_.reset(options);
    if (set < 0) {
        fail(fmt::format("Failed setting options for codec {}. {}", codecName_, avErrorText(set)),
             tessel::GENERAL);
    }
    if (rtmp_) {
        // Puts the stream headers into the codec's extradata instead of each keyframe, which
        // container outputs such as RTMP need.
        context.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

CudaContext AvEncoder::requireCurrentCudaContext(const char* deviceType) {
    CudaContext context = nullptr;
    const CudaDriverResult result = getCurrentCudaContext(context);
    if (result != platform::gpu::kDriverSuccess) {
        fail(fmt::format("Failed to get cuda context. Type: {}, Codec: {}, Device ID: {}. {}", deviceType,
                         codecName_, cudaDevice_, cudaDriverErrorText(result)),
             tessel::GENERAL);
    }
    // A successful call can still report no current context, for example when nothing on this
    // thread made the device current.
    if (context == nullptr) {
        fail(fmt::format("Current cuda context is null for device id {}", cudaDevice_), tessel::GENERAL);
    }
    return context;
}

void AvEncoder::requireSupportedPixelFormat() const {
    if (!isEncodablePixelFormat(source_.pixelFormat)) {
        fail(fmt::format("Unsupported pixel format {}", source_.pixelFormat), tessel::NOT_SUPPORTED);
    }
}

void AvEncoder::setUpHardwareFrames() {
#if LUMORA_GPU_HAVE_CUDA
    // The name is used only in messages; null means this FFmpeg build has no CUDA device type.
    const char* deviceType = av_hwdevice_get_type_name(AV_HWDEVICE_TYPE_CUDA);
    if (deviceType == nullptr) {
        fail(
            fmt::format("The hardware device type {} is not valid!", static_cast<int>(AV_HWDEVICE_TYPE_CUDA)),
            tessel::INVALID);
    }
    hardwareDevice_.reset(av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_CUDA));
    if (!hardwareDevice_) {
        fail(
            fmt::format("Failed creating/allocating hardware device context. Type: {}, Codec: {}, Device ID: "
                        "{}. {}",
                        deviceType, codecName_, cudaDevice_, avErrorText(AVERROR(ENOMEM))),
            tessel::GENERAL);
    }
    // NVENC shares the runtime's context of this thread, so the runtime's frames are its frames.
    const CudaContext context = requireCurrentCudaContext(deviceType);
    auto* device = reinterpret_cast<AVHWDeviceContext*>(hardwareDevice_->data);
    // Assigning the existing context before av_hwdevice_ctx_init makes FFmpeg use it instead of
    // creating a context of its own.
    static_cast<AVCUDADeviceContext*>(device->hwctx)->cuda_ctx = context;
    if (const int result = av_hwdevice_ctx_init(hardwareDevice_.get()); result < 0) {
        fail(fmt::format("Failed finalizing hardware device context. Type: {}, Codec: {}, Device ID: {}. {}",
                         deviceType, codecName_, cudaDevice_, avErrorText(result)),
             tessel::GENERAL);
    }

    AvBufferRefPtr frames(av_hwframe_ctx_alloc(hardwareDevice_.get()));
    if (!frames) {
        fail(fmt::format("Failed to initialize hardware device frame context for type {} and codec {}. {}",
                         deviceType, codecName_, avErrorText(AVERROR(ENOMEM))),
             tessel::GENERAL);
    }
    auto* pool = reinterpret_cast<AVHWFramesContext*>(frames->data);
    pool->format = AV_PIX_FMT_CUDA;
    // Device frames are RGB0 at the encoded size, the layout toRgb0 and resizeRgba write into;
    // NVENC then converts them to YUV itself.
    pool->sw_format = AV_PIX_FMT_RGB0;
    pool->width = codecContext_->width;
    pool->height = codecContext_->height;
    // Checked before the pool is initialised so an unsupported camera format fails with
    // NOT_SUPPORTED, not with a pool error.
    requireSupportedPixelFormat();
    if (const int result = av_hwframe_ctx_init(frames.get()); result < 0) {
        fail(fmt::format("Failed to initialize hardware device frame context for type {} and codec {}. {}",
                         deviceType, codecName_, avErrorText(result)),
             tessel::GENERAL);
    }
    // The codec takes its own reference; the local `frames` drops its reference when the function
    // returns, leaving the codec as the only owner.
    codecContext_->hw_frames_ctx = av_buffer_ref(frames.get());
    if (codecContext_->hw_frames_ctx == nullptr) {
        fail(fmt::format("Failed to bind hardware frame context to codec {} m_codec contex", codecName_),
             tessel::GENERAL);
    }
#else
    // Only a build with the CUDA backend can have a CUDA device.
    fail(fmt::format("The hardware device type {} is not valid!", static_cast<int>(AV_HWDEVICE_TYPE_CUDA)),
         tessel::INVALID);
#endif
}

void AvEncoder::setUpSoftwareFrames() {
    const char* deviceType = av_hwdevice_get_type_name(AV_HWDEVICE_TYPE_CUDA);
    // The CPU encoders need no context, but the device must still offer one, as for NVENC.
    requireCurrentCudaContext(deviceType != nullptr ? deviceType : "");
    requireSupportedPixelFormat();

    const int width = codecContext_->width;
    const int height = codecContext_->height;
    // Four bytes per RGB0 pixel, with no row padding.
    stagingStep_ = width * 4;
    staging_ =
        allocateCudaBuffer(std::size_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4);
    // Slice threads: on the CPU backend this conversion is most of the work done on the caller's thread.
    scaler_.reset(sws_alloc_context());
    // The && chain stops at the first failed step. threads 0 lets swscale choose its slice-thread
    // count.
    const bool configured = scaler_ && av_opt_set_int(scaler_.get(), "srcw", width, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "srch", height, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "src_format", AV_PIX_FMT_RGB0, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "dstw", width, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "dsth", height, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "dst_format", kSoftwareInputFormat, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "sws_flags", SWS_BILINEAR, 0) >= 0 &&
                            av_opt_set_int(scaler_.get(), "threads", 0, 0) >= 0 &&
                            sws_init_context(scaler_.get(), nullptr, nullptr) >= 0;
    if (!configured) {
        fail(fmt::format("Failed to create the conversion from rgb0 to {} for codec {}",
                         av_get_pix_fmt_name(kSoftwareInputFormat), codecName_),
             tessel::GENERAL);
    }
    if (settings_.resolutionFactor < 1) {
        // The direct path converts the camera image to YUV without the RGB0 step; it exists only
        // without shrinking, when the source and encoded sizes are equal.
        direct_ = DirectYuvInput::create(source_.pixelFormat, width, height, *scaler_);
    }
    // The staging image as the conversion's source frame. Its buffer only borrows the memory, which staging_
    // owns for the encoder's life, so the conversion never copies it.
    stagingFrame_.reset(av_frame_alloc());
    if (stagingFrame_) {
        // The free callback does nothing because staging_ frees the memory. Read-only keeps FFmpeg
        // from writing through this reference.
        stagingFrame_->buf[0] = av_buffer_create(
            staging_.get(), static_cast<std::size_t>(stagingStep_) * static_cast<uint32_t>(height),
            [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    }
    if (!stagingFrame_ || stagingFrame_->buf[0] == nullptr) {
        fail(fmt::format("Failed to create the frame pool for codec {}. {}", codecName_,
                         avErrorText(AVERROR(ENOMEM))),
             tessel::GENERAL);
    }
    stagingFrame_->data[0] = staging_.get();
    stagingFrame_->linesize[0] = stagingStep_;
    stagingFrame_->format = AV_PIX_FMT_RGB0;
    stagingFrame_->width = width;
    stagingFrame_->height = height;
    // Bytes of one YUV420P frame at the encoded size and the alignment used when the planes are
    // laid out in SendFrame.
    const int frameBytes = av_image_get_buffer_size(kSoftwareInputFormat, width, height, kFrameAlignment);
    if (frameBytes < 0) {
        fail(fmt::format("Failed to create the frame pool for codec {}. {}", codecName_,
                         avErrorText(frameBytes)),
             tessel::GENERAL);
    }
    // The codec may keep a frame after it was sent; the pool hands out another then and takes the first
    // back when the codec lets go, so frames are allocated only until the pool covers the codec's delay.
    framePool_.reset(av_buffer_pool_init(static_cast<std::size_t>(frameBytes), nullptr));
    if (!framePool_) {
        fail(fmt::format("Failed to create the frame pool for codec {}. {}", codecName_,
                         avErrorText(AVERROR(ENOMEM))),
             tessel::GENERAL);
    }
}

void AvEncoder::requireSameGpuWorkDone() {
    auto& devices = platform::gpu::deviceServices();
    // Waits for all queued device work, so host reads of converted images and the encoder's reads
    // of device frames see finished data.
    if (const auto error = devices.synchronize(); error != GpuError::Success) {
        devices.getLastError();
        fail(fmt::format("Error trying to synchronize GPU tasks before encoding. Error code: {}. {}",
                         static_cast<int32_t>(error), devices.errorText(error)),
             tessel::GENERAL);
    }
}

void AvEncoder::toRgb0(const FrameView& frame, int32_t width, int32_t height, uint8_t* target,
                       int32_t targetStep) {
    const auto rowStep = static_cast<int32_t>(frame.rowStepBytes);
    if (!hardware_) {
        // The camera image is host memory on the CPU backend; the device's work on it must be done first.
        requireSameGpuWorkDone();
        // Bayer formats take the CPU demosaic on the CPU backend; when it returns false the
        // general conversion below handles the format.
        if (demosaicBayer8ToRgb0(frame.pixelFormat, frame.data, rowStep, width, height, target, targetStep)) {
            return;
        }
    }
    convertToRgb0(frame.pixelFormat, frame.data, rowStep, width, height, target, targetStep);
}

void AvEncoder::SendFrame(const FrameView& frame) {
    // The buffers were sized for the camera at construction; another size would run past them.
    if (frame.width != source_.width || frame.height != source_.height) {
        fail(fmt::format("Invalid frame resolution of {}x{}! The encoder was set up for {}x{}", frame.width,
                         frame.height, source_.width, source_.height),
             tessel::INVALID);
    }
    AvFramePtr encoded(av_frame_alloc());
    if (!encoded) {
        fail(fmt::format("Error in allocating a frame for encoding. {}", avErrorText(AVERROR(ENOMEM))),
             tessel::GENERAL);
    }
    AVCodecContext& context = *codecContext_;
    uint8_t* target = nullptr;
    int32_t targetStep = 0;
    if (hardware_) {
        // On CUDA the conversion writes straight into the pooled device frame, which NVENC reads.
        if (const int result = av_hwframe_get_buffer(context.hw_frames_ctx, encoded.get(), 0); result < 0) {
            fail(fmt::format("Failed to allocate buffers for frame. {}", avErrorText(result)),
                 tessel::GENERAL);
        }
        target = encoded->data[0];
        targetStep = encoded->linesize[0];
    } else {
        // On the CPU the pooled buffer holds the YUV planes, while the conversion target is the
        // staging RGB0 image that swscale reads below.
        encoded->buf[0] = av_buffer_pool_get(framePool_.get());
        if (encoded->buf[0] == nullptr) {
            fail(fmt::format("Failed to allocate buffers for frame. {}", avErrorText(AVERROR(ENOMEM))),
                 tessel::GENERAL);
        }
        encoded->format = context.pix_fmt;
        encoded->width = context.width;
        encoded->height = context.height;
        if (const int result =
                av_image_fill_arrays(encoded->data, encoded->linesize, encoded->buf[0]->data, context.pix_fmt,
                                     context.width, context.height, kFrameAlignment);
            result < 0) {
            fail(fmt::format("Failed to allocate buffers for frame. {}", avErrorText(result)),
                 tessel::GENERAL);
        }
        target = staging_.get();
        targetStep = stagingStep_;
    }

    const auto width = static_cast<int32_t>(source_.width);
    const auto height = static_cast<int32_t>(source_.height);
    const auto rowStep = static_cast<int32_t>(frame.rowStepBytes);
    // A frame of another format than the camera was set up with takes the general path, which reads any.
    const bool direct = direct_ && frame.pixelFormat == source_.pixelFormat;
    if (direct) {
        // The camera image is host memory on the CPU backend; the device's work on it must be done first.
        requireSameGpuWorkDone();
        if (const int result = direct_->fill(frame.data, rowStep, *encoded); result < 0) {
            fail(fmt::format("Error converting frame to {} for encoding. {}",
                             av_get_pix_fmt_name(kSoftwareInputFormat), avErrorText(result)),
                 tessel::GENERAL);
        }
    } else if (settings_.resolutionFactor < 1) {
        // Without shrinking, the codec size equals the camera size.
        toRgb0(frame, context.width, context.height, target, targetStep);
    } else {
        toRgb0(frame, width, height, intermediate_.get(), width * 4);
        // Example: factor 1 shrinks by 2, so a 1920x1080 RGB0 image in intermediate_ becomes
        // 960x540 in the target.
        resizeRgba(intermediate_.get(), width * 4, width, height, target, targetStep,
                   int32_t{1} << settings_.resolutionFactor);
    }
    // Also runs after the direct path: the device conversions must be finished before swscale
    // reads staging or the codec reads the frame.
    requireSameGpuWorkDone();

    if (!hardware_ && !direct) {
        if (const int result = sws_scale_frame(scaler_.get(), encoded.get(), stagingFrame_.get());
            result < 0) {
            fail(fmt::format("Error converting frame from rgb0 to {} for encoding. {}",
                             av_get_pix_fmt_name(kSoftwareInputFormat), avErrorText(result)),
                 tessel::GENERAL);
        }
    }
    // Frames are numbered from 0 in the 1/fps time base set in setUpCodecContext.
    encoded->pts = frameCounter_++;
    // FFmpeg refuses new frames with AVERROR(EAGAIN) while finished packets wait to be read, so
    // callers must drain receivePacket between sends or this throws.
    if (const int result = avcodec_send_frame(&context, encoded.get()); result < 0) {
        fail(fmt::format("Error sending frame for encoding. {}", avErrorText(result)), tessel::GENERAL);
    }
}

void AvEncoder::flush() {
    requireSameGpuWorkDone();
    // A null frame tells the codec the stream has ended; after this, receivePacket returns the
    // held packets until it returns null.
    if (const int result = avcodec_send_frame(codecContext_.get(), nullptr); result < 0) {
        fail(fmt::format("Error sending frame for encoding. {}", avErrorText(result)), tessel::GENERAL);
    }
}

AVPacket* AvEncoder::receivePacket() {
    // The previous packet's data is released here, so a returned pointer is valid only until the
    // next call.
    av_packet_unref(packet_.get());
    const int result = avcodec_receive_packet(codecContext_.get(), packet_.get());
    // EAGAIN means the codec needs more input, and EOF means a flushed stream is fully drained;
    // both give null instead of an error.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
        return nullptr;
    }
    if (result < 0) {
        fail(fmt::format("Error during frame encoding. {}", avErrorText(result)), tessel::GENERAL);
    }
    // The codec's own timestamps are replaced by a running counter, so pts equals dts and each
    // packet is timestampStep_ after the one before it.
    packet_->pts = packetCounter_;
    packet_->dts = packetCounter_;
    packet_->duration = timestampStep_;
    packetCounter_ += timestampStep_;
    return packet_.get();
}
