#pragma once
// What the encoder tests and benchmarks share: synthetic camera frames in device memory, a muxer that keeps
// the encoder's time stamps, and ffprobe run on the result.

#include "media/AvEncoder.h"
#include "media/FrameView.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVStream;

namespace encoder_test {

// Bytes per pixel of the formats the encoder takes (1 for mono and Bayer, 3 for RGB and BGR).
uint32_t bytesPerPixel(uint32_t pixelFormat);

// Camera frames of one format in device memory, uploaded once. A moving clip is one wide image (a colour
// gradient, mosaicked for Bayer formats) that each frame views two pixels further right, so frames differ
// as in a pan and cost nothing to make; a flat clip has one colour everywhere.
class SyntheticClip {
public:
    static SyntheticClip moving(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t frames);
    // red, green, blue; mono frames take red.
    static SyntheticClip flat(uint32_t pixelFormat, uint32_t width, uint32_t height, uint8_t red,
                              uint8_t green, uint8_t blue);

    // Frame index (0 .. frames - 1 of a moving clip; any index of a flat one).
    FrameView frame(uint32_t index) const;
    // A frame without row padding, as FFmpeg's raw video input reads it.
    std::vector<uint8_t> packedHostBytes(uint32_t index) const;

private:
    SyntheticClip(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t frames);
    void upload();

    uint32_t pixelFormat_;
    uint32_t width_;
    uint32_t height_;
    uint32_t frames_;
    uint32_t rowStep_;
    std::vector<uint8_t> host_;
    std::shared_ptr<uint8_t> device_;
};

// Writes the encoder's packets to a NUT file. NUT refines the time base it is given (1/30 becomes
// 1/61440) but keeps every time stamp exact, so the file's times are the encoder's stamps.
class NutWriter {
public:
    NutWriter(const std::filesystem::path& file, const AVCodecContext* codec);
    ~NutWriter();
    NutWriter(const NutWriter&) = delete;
    NutWriter& operator=(const NutWriter&) = delete;

    void write(const AVPacket& packet);
    void finish();

private:
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVRational codecTimeBase_{};
    bool finished_ = false;
};

// Runs a program from PATH with the argument vector, its standard output into `output`; the exit status.
int runProgram(const std::vector<std::string>& arguments, std::string& output);

// What ffprobe reads of the first video stream of a file, all its frames decoded.
struct ProbedStream {
    std::string codecName;
    int width = 0;
    int height = 0;
    AVRational timeBase{};
    std::string frameRate; // "30/1"
    int64_t decodedFrames = 0;
    std::vector<int64_t> packetPts; // in file order, in timeBase
};
ProbedStream probe(const std::filesystem::path& file);

} // namespace encoder_test
