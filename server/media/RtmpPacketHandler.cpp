/*
 * Muxes an encoder's video packets into FLV and pushes it to an RTMP or RTMPS server, with a
 * silent mono MP3 track alongside. The constructor checks the URL scheme, creates the FLV context,
 * adds the video stream from the encoder's parameters, and sets up the audio encoder, resampler
 * and frames. It then opens the connection and writes the header; each step throws TarnException
 * on failure. handlePacket writes one video packet and then silent audio until the audio reaches
 * that packet's time. maskStreamUrl gives a form of a URL that can be logged, with its credentials
 * and stream key hidden.
 */
#include "media/RtmpPacketHandler.h"

#include "frames/TarnException.h"
#include "tessel/Protocol.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <string_view>

namespace {

constexpr int kAudioSampleRate = 44100;
constexpr AVRational kAudioSampleTime{1, kAudioSampleRate};
constexpr int64_t kAudioBitRate = 64000;
constexpr const char* kAudioEncoder = "libmp3lame";
// What avio may open for the stream: RTMP and what RTMP itself runs over, never files or other protocols.
constexpr const char* kAllowedProtocols = "rtmp,rtmps,tcp,tls";

// Every failure in this file leaves by throwing; the code defaults to GENERAL.
[[noreturn]] void fail(const std::string& message, int32_t code = tessel::GENERAL) {
    throw TarnException(message, code);
}

bool isRtmpUrl(std::string_view url) {
    const auto startsWith = [url](std::string_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
    };
    return startsWith("rtmp://") || startsWith("rtmps://");
}

AvFramePtr makeAudioFrame(AVSampleFormat format, int samples) {
    AvFramePtr frame(av_frame_alloc());
    if (!frame) {
        fail("RTMP: Failed to allocate audio frame.");
    }
    frame->format = format;
    frame->sample_rate = kAudioSampleRate;
    frame->nb_samples = samples;
    // One channel, matching the mono layout of the encoder and the resampler.
    av_channel_layout_default(&frame->ch_layout, 1);
    if (const int result = av_frame_get_buffer(frame.get(), 0); result < 0) {
        fail(fmt::format("RTMP: Failed to allocate audio frame buffer. {}", avErrorText(result)));
    }
    return frame;
}

} // namespace

std::string maskStreamUrl(std::string_view url) {
    constexpr std::string_view kHidden = "***";
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::string(kHidden);
    }
    const std::size_t authorityStart = schemeEnd + 3;
    // The authority ends at the first "/", "?" or "#", or at the end of the URL.
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    std::string masked(url.substr(0, authorityStart));
    // The last "@" separates the user part, so an "@" inside a password stays hidden. Only the
    // text before the first ":" of the user part is shown.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        masked += user.substr(0, user.find(':'));
        masked += user.find(':') != std::string_view::npos ? ":***@" : "@";
        authority.remove_prefix(at + 1);
    }
    masked += authority;
    if (authorityEnd == url.size()) {
        return masked;
    }
    if (url[authorityEnd] != '/') {
        return masked + std::string(kHidden);
    }
    // The application: the first path segment, which names the service, not the stream.
    const std::size_t applicationEnd = std::min(url.find_first_of("/?#", authorityEnd + 1), url.size());
    masked += url.substr(authorityEnd, applicationEnd - authorityEnd);
    if (applicationEnd < url.size()) {
        masked += url[applicationEnd] == '/' ? "/" : "";
        masked += kHidden;
    }
    return masked;
}

void RtmpPacketHandler::OutputDeleter::operator()(AVFormatContext* output) const noexcept {
    // Formats flagged AVFMT_NOFILE own no IO context. avio_closep closes the connection and nulls
    // the pointer before the context is freed.
    if (output->pb != nullptr && (output->oformat->flags & AVFMT_NOFILE) == 0) {
        avio_closep(&output->pb);
    }
    avformat_free_context(output);
}

RtmpPacketHandler::RtmpPacketHandler(const std::string& url, const AVCodecContext* videoCodec)
    : videoCodecTimeBase_(videoCodec->time_base) {
    routeFfmpegLogToSpdlog();
    // The scheme is checked before FFmpeg sees the URL, and the error message shows only the
    // masked form.
    if (!isRtmpUrl(url)) {
        fail(fmt::format("RTMP: Unsupported URL '{}'. It must begin with rtmp:// or rtmps://",
                         maskStreamUrl(url)),
             tessel::INVALID);
    }
    AVFormatContext* output = nullptr;
    // The FLV muxer is forced, so the URL's form does not choose the container.
    if (const int result = avformat_alloc_output_context2(&output, nullptr, "flv", url.c_str()); result < 0) {
        fail(fmt::format("RTMP: Failed to create FLV output context. {}", avErrorText(result)));
    }
    // From here on, any failure frees the context through the deleter.
    output_.reset(output);
    addVideoStream(videoCodec);
    addSilentAudioStream();
    openConnection(url);
}

RtmpPacketHandler::~RtmpPacketHandler() {
    // The destructor body runs before output_ is destroyed, so the trailer is written while the
    // connection is still open. A failure is only logged, because a destructor must not throw.
    if (headerWritten_) {
        if (const int result = av_write_trailer(output_.get()); result < 0) {
            spdlog::error("RTMP: Failed to write trailer. {}", avErrorText(result));
        }
    }
}

void RtmpPacketHandler::addVideoStream(const AVCodecContext* videoCodec) {
    AVStream* stream = avformat_new_stream(output_.get(), videoCodec->codec);
    if (stream == nullptr) {
        fail(fmt::format("RTMP: Failed to create output video stream. {}", avErrorText(AVERROR(ENOMEM))));
    }
    // The parameters carry the codec's out-of-band headers (SPS/PPS), which FLV sends first.
    if (const int result = avcodec_parameters_from_context(stream->codecpar, videoCodec); result < 0) {
        fail(fmt::format("RTMP: Failed to copy codec context from input to output video stream. {}",
                         avErrorText(result)));
    }
    // The millisecond time base matches FLV timestamps. avformat_write_header may still change it,
    // which is why handlePacket reads the stream's time base again.
    stream->time_base = AVRational{1, 1000};
    stream->avg_frame_rate = videoCodec->framerate;
    stream->r_frame_rate = videoCodec->framerate;
    videoStreamIndex_ = stream->index;
}

void RtmpPacketHandler::addSilentAudioStream() {
    const AVCodec* codec = avcodec_find_encoder_by_name(kAudioEncoder);
    if (codec == nullptr) {
        fail(fmt::format("RTMP: Codec \"{}\" not found! Make sure it's supported by FFMPEG. Run \"ffmpeg "
                         "-codecs\" on a terminal to see the list of supported codecs.",
                         kAudioEncoder),
             tessel::INVALID);
    }
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (stream == nullptr) {
        fail(fmt::format("RTMP: Failed to create output audio stream. {}", avErrorText(AVERROR(ENOMEM))));
    }
    // Audio positions are counted in samples at 44100 Hz.
    stream->time_base = kAudioSampleTime;
    stream->start_time = 0;
    audioStreamIndex_ = stream->index;

    audioCodec_.reset(avcodec_alloc_context3(codec));
    if (!audioCodec_) {
        fail(fmt::format("RTMP: Failed to create output audio context. {}", avErrorText(AVERROR(ENOMEM))));
    }
    AVCodecContext& audio = *audioCodec_;
    av_channel_layout_default(&audio.ch_layout, 1);
    audio.sample_rate = kAudioSampleRate;
    audio.bit_rate = kAudioBitRate;
    // The encoder's first listed sample format is used, with S16 as the fallback when it lists
    // none.
    audio.sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio.time_base = kAudioSampleTime;
    if (const int result = avcodec_open2(&audio, codec, nullptr); result < 0) {
        fail(fmt::format("RTMP: Failed to open output audio context. {}", avErrorText(result)));
    }
    if (const int result = avcodec_parameters_from_context(stream->codecpar, &audio); result < 0) {
        fail(fmt::format("RTMP: Failed to copy codec context to output audio stream. {}",
                         avErrorText(result)));
    }

    // frame_size is only known after avcodec_open2 succeeds, so the frames are made after it. The
    // silence source is always S16 mono.
    silence_ = makeAudioFrame(AV_SAMPLE_FMT_S16, audio.frame_size);
    if (const int result =
            av_samples_set_silence(silence_->data, 0, silence_->nb_samples, 1, AV_SAMPLE_FMT_S16);
        result < 0) {
        fail(fmt::format("RTMP: Failed to allocate audio frame buffer. {}", avErrorText(result)));
    }
    audioFrame_ = makeAudioFrame(audio.sample_fmt, audio.frame_size);

    SwrContext* resampler = nullptr;
    // swr_alloc_set_opts2 takes the layouts by non-const pointer in this FFmpeg release.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    // The resampler only converts the sample format; the rate and the layout are the same on both
    // sides.
    if (const int result = swr_alloc_set_opts2(&resampler, &mono, audio.sample_fmt, kAudioSampleRate, &mono,
                                               AV_SAMPLE_FMT_S16, kAudioSampleRate, 0, nullptr);
        result < 0) {
        fail(fmt::format("RTMP: Failed to create audio resampler. {}", avErrorText(result)));
    }
    resampler_.reset(resampler);
    if (const int result = swr_init(resampler_.get()); result < 0) {
        fail(fmt::format("RTMP: Failed to initialize audio resampler. {}", avErrorText(result)));
    }
    // One packet is reused for every encoder output.
    audioPacket_.reset(av_packet_alloc());
    if (!audioPacket_) {
        fail("RTMP: Failed to allocate packet for audio stream.", tessel::INVALID);
    }
}

void RtmpPacketHandler::openConnection(const std::string& url) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
    // "rw_timeout" of the connection itself: the RTMP protocol reads "timeout" as a listen time-out and would
    // wait for an incoming connection instead.
    av_dict_set_int(&options, "rw_timeout", kIoTimeoutUs, 0);
    // avio_open2 takes the options it recognises out of the dictionary, and whatever is left is
    // freed right after.
    const int opened = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        fail(fmt::format("RTMP: Failed to open IO context for writing. {}", avErrorText(opened)));
    }
    if (const int result = avformat_write_header(output_.get(), nullptr); result < 0) {
        fail(fmt::format("RTMP: Failed to write header. {}", avErrorText(result)));
    }
    // This is set only after the header succeeds, so the destructor writes a trailer only for a
    // stream that has a header.
    headerWritten_ = true;
}

bool RtmpPacketHandler::handlePacket(AVPacket* packet) {
    const AVStream* video = output_->streams[videoStreamIndex_];
    // Example: with a codec time base of 1/30, a pts of 90 becomes 3000 in the 1/1000 stream.
    av_packet_rescale_ts(packet, videoCodecTimeBase_, video->time_base);
    packet->stream_index = videoStreamIndex_;
    // The muxer takes the packet's contents, so its time is kept for the audio first.
    const int64_t videoPts = packet->pts;
    if (const int result = av_interleaved_write_frame(output_.get(), packet); result < 0) {
        fail(fmt::format("RTMP: Failed to write packet. {}", avErrorText(result)));
    }
    const AVRational audioTime = output_->streams[audioStreamIndex_]->time_base;
    // audioPosition_ counts samples and is rescaled to the audio stream's time base for the
    // comparison. With 1152-sample frames, a first video pts of 3000 ms causes about 115 silent
    // frames to be written. A packet without a pts adds no audio.
    while (videoPts != AV_NOPTS_VALUE &&
           av_rescale_q(audioPosition_, kAudioSampleTime, audioTime) < videoPts) {
        audioPosition_ += writeAudioFrame();
    }
    // The result is always true, because failures throw instead.
    return true;
}

int64_t RtmpPacketHandler::writeAudioFrame() {
    AVCodecContext& audio = *audioCodec_;
    // At equal input and output rates, the rescale leaves the value unchanged, so this is the
    // resampler delay plus one frame size.
    const int64_t samples =
        av_rescale_rnd(swr_get_delay(resampler_.get(), kAudioSampleRate) + audio.frame_size, kAudioSampleRate,
                       kAudioSampleRate, AV_ROUND_UP);
    // The encoder may still hold a reference to the last frame's buffer, so the buffer is made
    // private before it is overwritten.
    if (const int result = av_frame_make_writable(audioFrame_.get()); result < 0) {
        fail(fmt::format("RTMP: Failed to make output audio frame writable. {}", avErrorText(result)));
    }
    // The frame holds frame-size samples; at one rate in and out the resampler never has more to give.
    const int capacity = static_cast<int>(std::min<int64_t>(samples, audioFrame_->nb_samples));
    // The same silent frame is fed in on every call.
    const auto** input = const_cast<const uint8_t**>(silence_->extended_data);
    if (const int result =
            swr_convert(resampler_.get(), audioFrame_->extended_data, capacity, input, silence_->nb_samples);
        result < 0) {
        fail(fmt::format("RTMP: Failed to convert audio samples. {}", avErrorText(result)));
    }
    // The position is read before the caller advances it by this call's samples.
    audioFrame_->pts = av_rescale_q(audioPosition_, kAudioSampleTime, audio.time_base);
    if (const int result = avcodec_send_frame(&audio, audioFrame_.get()); result < 0) {
        fail(fmt::format("RTMP: Failed to send audio samples to codec. {}", avErrorText(result)));
    }
    const AVRational streamTime = output_->streams[audioStreamIndex_]->time_base;
    while (true) {
        const int received = avcodec_receive_packet(&audio, audioPacket_.get());
        // EAGAIN means the encoder needs more input before it can produce another packet. Every
        // packet that is ready is written out before returning.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
            break;
        }
        if (received < 0) {
            fail(fmt::format("RTMP: Failed to receive audio packet. {}", avErrorText(received)));
        }
        av_packet_rescale_ts(audioPacket_.get(), audio.time_base, streamTime);
        audioPacket_->stream_index = audioStreamIndex_;
        if (const int result = av_interleaved_write_frame(output_.get(), audioPacket_.get()); result < 0) {
            fail(fmt::format("RTMP: Failed to write audio packet. {}", avErrorText(result)));
        }
    }
    // The caller adds the returned count to audioPosition_.
    return samples;
}
