#pragma once
// One camera's frames encoded to H.264 or H.265. On a CUDA device: FFmpeg's NVENC encoders, fed CUDA
// hardware frames. On the CPU backend (the emulated device): FFmpeg's libx264 and libx265 with the same
// settings, fed from a pool of software frames. The camera image is converted to RGB0 on the device, except
// where the CPU encoders can take a full-size image without it (DirectYuvInput) and for Bayer frames on the
// CPU backend, which the encoder demosaics itself (AvEncoderDemosaic).

#include "media/AvHandles.h"
#include "media/CudaDriver.h"
#include "media/DirectYuvInput.h"
#include "media/FrameView.h"
#include "tessel/RecordingRecords.h"

#include <cstdint>
#include <memory>
#include <string>

// What the encoder is set up for: the camera's geometry when the encoder is built.
struct EncoderSource {
    uint32_t width = 0;       // pixels
    uint32_t height = 0;      // pixels
    uint32_t frameRate = 0;   // frames per second
    uint32_t pixelFormat = 0; // GigE Vision code
};

// Built on the thread that creates the encoder frame handler, with cudaDevice current there; every later
// call comes from one worker thread that has made the same device current. No locks.
class AvEncoder {
public:
    // rtmp: the packets go to a stream that wants the codec headers out of band. Throws TarnException with
    // INVALID for settings it cannot encode with, NOT_SUPPORTED for a camera pixel format it cannot
    // convert, GENERAL for library and device failures; nothing stays allocated then.
    AvEncoder(const EncoderSource& source, int32_t cameraId, const NvencSettings& settings,
              int32_t cudaDevice, bool rtmp);
    ~AvEncoder();

    AvEncoder(const AvEncoder&) = delete;
    AvEncoder& operator=(const AvEncoder&) = delete;

    // Encodes one camera image (borrowed for the call, in device memory). Throws TarnException for frame
    // and codec failures and ImageColorConversionException for conversion failures.
    void SendFrame(const FrameView& frame);
    // End of stream: the codec releases its remaining packets to receivePacket.
    void flush();
    // The next encoded packet, owned by the encoder and valid until the next call; nullptr when the codec
    // needs more input or has finished. Packets are stamped by their order: pts = dts = 0, 1, 2, ...,
    // duration 1, in the codec's time base (1 / frame rate).
    AVPacket* receivePacket();

    // Stream parameters, time base and frame rate for the packet sinks.
    const AVCodecContext* getCodecContext() const { return codecContext_.get(); }
    // True when NVENC encodes on a CUDA device; false for the CPU encoders.
    bool usesHardwareEncoder() const { return hardware_; }

private:
    void setUpCodecContext();
    void setUpHardwareFrames();
    void setUpSoftwareFrames();
    CudaContext requireCurrentCudaContext(const char* deviceType);
    void requireSupportedPixelFormat() const;
    void requireSameGpuWorkDone();
    // The camera image as RGB0 (red, green, blue, fourth byte) of width x height at target: the device's
    // conversion, or on the CPU backend the encoder's own demosaic where it takes the format.
    void toRgb0(const FrameView& frame, int32_t width, int32_t height, uint8_t* target, int32_t targetStep);

    const EncoderSource source_;
    const int32_t cameraId_;
    const NvencSettings settings_;
    const int32_t cudaDevice_;
    const bool rtmp_;
    const bool hardware_;
    const int64_t timestampStep_ = 1;
    int64_t packetCounter_ = 0;
    int64_t frameCounter_ = 0; // input order, for the codec's own bookkeeping
    std::string codecName_;
    std::string codecLongName_;

    std::shared_ptr<uint8_t> intermediate_; // camera size, RGB0, when the encoded size is smaller
    AvDictionaryPtr options_;
    AvCodecContextPtr codecContext_;
    AvPacketPtr packet_;
    AvBufferRefPtr hardwareDevice_;

    // CPU encoders: the converted image (and a frame that views it), the RGB0 -> YUV converter, and the
    // codec's input frames.
    std::shared_ptr<uint8_t> staging_;
    int32_t stagingStep_ = 0;
    AvFramePtr stagingFrame_;
    SwsContextPtr scaler_;
    AvBufferPoolPtr framePool_;
    // Mono8, RGB8 and BGR8 at full size: straight into the codec's planes, past staging_ and scaler_.
    std::unique_ptr<DirectYuvInput> direct_;
};
