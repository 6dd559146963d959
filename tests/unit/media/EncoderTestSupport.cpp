/*
 * Builds synthetic camera clips for encoder tests, writes encoded packets to NUT files and
 * inspects the results with ffprobe. A SyntheticClip fills a padded host image wider than the
 * frame, uploads it once to a device buffer, and then hands out per-frame device views that slide
 * two pixels to the right per frame. packedHostBytes returns the same pixels from the host copy
 * without padding, so a test can compare them with decoded output. NutWriter writes the header on
 * construction, rescales and muxes each packet in write, and writes the trailer in finish. probe
 * starts ffprobe through runProgram and parses its JSON report.
 */
#include "EncoderTestSupport.h"

#include "TempDir.h"

#include "cuda/PixelFormatCodes.h"
#include "media/CudaBuffer.h"
#include "platform/gpu/DeviceServices.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

// Sanitizer builds: libx265 keeps about 1 KiB of every encoder it opens after the encoder is closed; that
// is the library's, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}

namespace encoder_test {

namespace {

// Extra bytes at the end of every row, so the row step never equals the packed row width and
// encoders must honour rowStepBytes.
constexpr uint32_t kRowPadding = 64;

// Colour of the sample at (x, y) of a 2 x 2 Bayer cell: 0 red, 1 green, 2 blue.
int bayerColour(uint32_t pixelFormat, uint32_t x, uint32_t y) {
    // Index into the cell in row-major order: for example, x = 3 and y = 2 give 0 * 2 + 1 = 1, the
    // top-right sample.
    const uint32_t at = (y % 2) * 2 + (x % 2);
    switch (pixelFormat) {
    case pixel_format::kBayerRG8:
        return std::array{0, 1, 1, 2}[at];
    case pixel_format::kBayerBG8:
        return std::array{2, 1, 1, 0}[at];
    case pixel_format::kBayerGB8:
        return std::array{1, 2, 0, 1}[at];
    // Any format not matched above falls here, but callers reach this only after isBayer has
    // passed.
    default: // BayerGR8
        return std::array{1, 0, 2, 1}[at];
    }
}

bool isBayer(uint32_t pixelFormat) {
    return pixelFormat == pixel_format::kBayerRG8 || pixelFormat == pixel_format::kBayerBG8 ||
           pixelFormat == pixel_format::kBayerGB8 || pixelFormat == pixel_format::kBayerGR8;
}

using testing_support::readFile;

} // namespace

uint32_t bytesPerPixel(uint32_t pixelFormat) {
    // Mono8, the Bayer formats and any other format count as one byte per pixel.
    return pixelFormat == pixel_format::kRGB8Packed || pixelFormat == pixel_format::kBGR8Packed ? 3 : 1;
}

// Each row holds the visible width plus two pixels for every frame after the first, so shifted
// views stay inside the row: 64 wide RGB with 4 frames gives (64 + 6) * 3 + 64 = 274 bytes.
SyntheticClip::SyntheticClip(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t frames)
    : pixelFormat_(pixelFormat), width_(width), height_(height), frames_(frames),
      rowStep_((width + 2 * (frames - 1)) * bytesPerPixel(pixelFormat) + kRowPadding),
      host_(std::size_t{rowStep_} * height, 0), device_(allocateCudaBuffer(host_.size())) {}

namespace {

// Writes one pixel of the colour in the clip's format at column x of a row.
void putPixel(uint32_t pixelFormat, uint8_t* row, uint32_t x, uint32_t y, const std::array<uint8_t, 3>& rgb) {
    if (isBayer(pixelFormat)) {
        row[x] = rgb[bayerColour(pixelFormat, x, y)];
    } else if (pixelFormat == pixel_format::kMono8) {
        row[x] = rgb[0];
    } else if (pixelFormat == pixel_format::kRGB8Packed) {
        // RGB8Packed stores red first; the else branch writes the reversed order for BGR8Packed
        // and any other format.
        std::copy(rgb.begin(), rgb.end(), row + 3 * x);
    } else {
        std::copy(rgb.rbegin(), rgb.rend(), row + 3 * x);
    }
}

} // namespace

SyntheticClip SyntheticClip::moving(uint32_t pixelFormat, uint32_t width, uint32_t height, uint32_t frames) {
    SyntheticClip clip(pixelFormat, width, height, frames);
    // The whole wide row is filled, including the columns that only later frames show.
    const uint32_t wideWidth = width + 2 * (frames - 1);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &clip.host_[std::size_t{y} * clip.rowStep_];
        for (uint32_t x = 0; x < wideWidth; ++x) {
            // A slow gradient in each channel; the casts wrap x / 8 back to 0 once x reaches 2048.
            const std::array<uint8_t, 3> rgb{static_cast<uint8_t>(x / 8), static_cast<uint8_t>(y / 5),
                                             static_cast<uint8_t>((x + y) / 12)};
            putPixel(pixelFormat, row, x, y, rgb);
        }
    }
    clip.upload();
    return clip;
}

SyntheticClip SyntheticClip::flat(uint32_t pixelFormat, uint32_t width, uint32_t height, uint8_t red,
                                  uint8_t green, uint8_t blue) {
    // One frame means no extra columns, and frame() then applies no shift.
    SyntheticClip clip(pixelFormat, width, height, 1);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            putPixel(pixelFormat, &clip.host_[std::size_t{y} * clip.rowStep_], x, y, {red, green, blue});
        }
    }
    clip.upload();
    return clip;
}

void SyntheticClip::upload() {
    // Copies the full host buffer, padding included, so the device layout matches rowStep_ byte
    // for byte.
    const auto error = platform::gpu::deviceServices().copy(device_.get(), host_.data(), host_.size(),
                                                            platform::gpu::CopyKind::HostToDevice);
    if (error != platform::gpu::GpuError::Success) {
        throw std::runtime_error("upload of a synthetic clip failed");
    }
}

FrameView SyntheticClip::frame(uint32_t index) const {
    // Two pixels a frame keeps the Bayer phase.
    const uint32_t shift = frames_ > 1 ? 2 * (index % frames_) * bytesPerPixel(pixelFormat_) : 0;
    return FrameView{.data = device_.get() + shift,
                     .width = width_,
                     .height = height_,
                     .pixelFormat = pixelFormat_,
                     .rowStepBytes = rowStep_};
}

std::vector<uint8_t> SyntheticClip::packedHostBytes(uint32_t index) const {
    const std::size_t rowBytes = std::size_t{width_} * bytesPerPixel(pixelFormat_);
    // Uses the same shift as frame(), so the result matches the device view with the row padding
    // removed.
    const std::size_t shift = frames_ > 1 ? 2 * (index % frames_) * bytesPerPixel(pixelFormat_) : 0;
    std::vector<uint8_t> packed(rowBytes * height_);
    for (uint32_t y = 0; y < height_; ++y) {
        std::copy_n(&host_[std::size_t{y} * rowStep_ + shift], rowBytes, &packed[y * rowBytes]);
    }
    return packed;
}

NutWriter::NutWriter(const std::filesystem::path& file, const AVCodecContext* codec)
    : codecTimeBase_(codec->time_base) {
    // A throw from the constructor skips the destructor.
    if (avformat_alloc_output_context2(&format_, nullptr, "nut", file.c_str()) < 0) {
        throw std::runtime_error("no NUT muxer");
    }
    stream_ = avformat_new_stream(format_, nullptr);
    if (stream_ == nullptr || avcodec_parameters_from_context(stream_->codecpar, codec) < 0) {
        throw std::runtime_error("no stream");
    }
    // The muxer may change this time base in avformat_write_header, which is why write rescales
    // from the saved codec time base.
    stream_->time_base = codec->time_base;
    if (avio_open(&format_->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) {
        throw std::runtime_error("cannot open " + file.string());
    }
    if (avformat_write_header(format_, nullptr) < 0) {
        throw std::runtime_error("cannot write the header of " + file.string());
    }
}

NutWriter::~NutWriter() {
    if (format_ != nullptr) {
        if (format_->pb != nullptr) {
            avio_closep(&format_->pb);
        }
        avformat_free_context(format_);
    }
}

void NutWriter::write(const AVPacket& packet) {
    // The clone leaves the caller's packet untouched and is freed after av_interleaved_write_frame
    // has taken its data.
    AVPacket* copy = av_packet_clone(&packet);
    copy->stream_index = stream_->index;
    av_packet_rescale_ts(copy, codecTimeBase_, stream_->time_base);
    const int result = av_interleaved_write_frame(format_, copy);
    av_packet_free(&copy);
    if (result < 0) {
        throw std::runtime_error("cannot write a packet");
    }
}

// The flag lets finish run only once; avio_closep also clears pb, so the destructor skips closing
// it again.
void NutWriter::finish() {
    if (!finished_) {
        av_write_trailer(format_);
        avio_closep(&format_->pb);
        finished_ = true;
    }
}

// Runs the program found on PATH with stdout captured to a temporary file and stdin from
// /dev/null, while stderr stays inherited. It returns the exit code, or -1 if the child did not
// exit normally.
int runProgram(const std::vector<std::string>& arguments, std::string& output) {
    char outputPattern[] = "/tmp/lumora-program-output-XXXXXX";
    const int outputFd = mkstemp(outputPattern);
    if (outputFd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child holds its own duplicate, so the parent's descriptor is no longer needed once the
    // spawn has been attempted.
    close(outputFd);
    int status = -1;
    if (spawned == 0) {
        waitpid(child, &status, 0);
    }
    // The file is read and removed even if the spawn failed, before that failure is thrown, so no
    // temporary file is left behind.
    output = readFile(outputPattern);
    std::filesystem::remove(outputPattern);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProbedStream probe(const std::filesystem::path& file) {
    std::string output;
    // -count_frames makes ffprobe decode the stream to fill nb_read_frames, and packet=pts lists
    // every packet of the first video stream.
    if (runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,time_base,r_frame_rate,nb_read_frames:packet=pts", "-of",
                    "json", file.string()},
                   output) != 0) {
        throw std::runtime_error("ffprobe failed on " + file.string());
    }
    const auto json = nlohmann::json::parse(output);
    const auto& stream = json.at("streams").at(0);
    ProbedStream probed;
    probed.codecName = stream.at("codec_name").get<std::string>();
    probed.width = stream.at("width").get<int>();
    probed.height = stream.at("height").get<int>();
    const auto timeBase = stream.at("time_base").get<std::string>();
    const auto slash = timeBase.find('/');
    // Splits a time base such as "1/25" at the slash into a numerator and a denominator.
    probed.timeBase = AVRational{std::stoi(timeBase.substr(0, slash)), std::stoi(timeBase.substr(slash + 1))};
    probed.frameRate = stream.at("r_frame_rate").get<std::string>();
    // ffprobe reports this count as a JSON string, not a number.
    probed.decodedFrames = std::stoll(stream.at("nb_read_frames").get<std::string>());
    for (const auto& packet : json.value("packets", nlohmann::json::array())) {
        if (packet.contains("pts")) { // bare streams carry none
            probed.packetPts.push_back(packet.at("pts").get<int64_t>());
        }
    }
    return probed;
}

} // namespace encoder_test
