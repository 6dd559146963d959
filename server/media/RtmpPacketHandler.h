#pragma once
// Streams an encoder's H.264 packets to an RTMP server in FLV, with a silent MP3 track (mono, 44100 Hz,
// 64000 bit/s) kept level with the video, since common RTMP servers and players expect an audio track.

#include "media/AvHandles.h"
#include "media/IAvPacketHandler.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The URL as log lines and error texts may show it: what follows the application name (the stream key, which
// lets anyone publish to the endpoint) and a password before the host become "***". Anything that does not
// look like scheme://host/application keeps only its scheme, or becomes "***".
std::string maskStreamUrl(std::string_view url);

class RtmpPacketHandler : public IAvPacketHandler {
public:
    // Every read or write of the connection, the RTMP handshake included, gives up after this long (FFmpeg
    // itself bounds the TCP connect by 5 s): a silent or unreachable server fails the start in seconds
    // instead of holding the request thread, and a stalled one fails a packet write instead of the worker.
    static constexpr int64_t kIoTimeoutUs = 5'000'000;

    // Connects to the URL and writes the FLV header. videoCodec: the encoder's open codec context (stream
    // parameters with the out-of-band headers, time base and frame rate), read here only. Every failure
    // throws TarnException with FFmpeg's error text (GENERAL unless stated: a URL that is not rtmp:// or
    // rtmps:// is INVALID and no connection is tried; a missing MP3 encoder is INVALID); nothing is sent
    // then.
    RtmpPacketHandler(const std::string& url, const AVCodecContext* videoCodec);
    // Writes the FLV trailer and closes the connection; a failure is logged, not thrown.
    ~RtmpPacketHandler() override;

    RtmpPacketHandler(const RtmpPacketHandler&) = delete;
    RtmpPacketHandler& operator=(const RtmpPacketHandler&) = delete;

    // Sends the video packet, then as much silence as brings the audio up to the packet's time; true.
    // Throws TarnException (GENERAL) "RTMP: Failed to write packet. {}" and the audio texts when a write
    // fails; the connection stays open for the next packet.
    bool handlePacket(AVPacket* packet) override;

    // Samples of silence sent so far, at 44100 Hz.
    int64_t audioPositionSamples() const { return audioPosition_; }

private:
    struct OutputDeleter {
        void operator()(AVFormatContext* output) const noexcept;
    };
    struct ResamplerDeleter {
        void operator()(SwrContext* resampler) const noexcept { swr_free(&resampler); }
    };

    void addVideoStream(const AVCodecContext* videoCodec);
    void addSilentAudioStream();
    void openConnection(const std::string& url);
    // Encodes and writes one frame of silence; the samples it covers.
    int64_t writeAudioFrame();

    std::unique_ptr<AVFormatContext, OutputDeleter> output_;
    int32_t videoStreamIndex_ = -1;
    int32_t audioStreamIndex_ = -1;
    AVRational videoCodecTimeBase_{};
    AvCodecContextPtr audioCodec_;
    AvFramePtr silence_;    // frame-size samples of signed 16-bit mono zeros, built once
    AvFramePtr audioFrame_; // the silence in the MP3 encoder's sample format
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler_;
    AvPacketPtr audioPacket_;
    int64_t audioPosition_ = 0; // samples at 44100 Hz
    bool headerWritten_ = false;
};
