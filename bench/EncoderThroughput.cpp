// Encoder throughput in frames/s: synthetic camera frames in device memory through AvEncoder (colour
// conversion, and on the CPU backend the YUV conversion and libx264/libx265). Optionally writes the same
// frames as raw video, so that the ffmpeg program can encode them with the same encoder for comparison
// (encoder_throughput.sh runs both).
//
// encoder_throughput [--format Mono8|BayerRG8|RGB8|BGR8] [--codec h264|h265] [--width W] [--height H]
//                    [--fps N] [--bitrate-kbps N] [--factor N] [--frames N] [--distinct N] [--raw FILE]

#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "media/AvEncoder.h"
#include "media/CudaBuffer.h"
#include "media/CudaDriver.h"
#include "platform/gpu/DeviceServices.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

struct Options {
    std::string format = "BayerRG8";
    std::string codec = "h264";
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t fps = 30;
    int32_t bitrateKbps = 8000;
    int32_t factor = 0;
    uint32_t frames = 120;
    uint32_t distinct = 30; // frames cycle through this many different images
    std::string raw;
};

// Maps the accepted --format names to pixel-format codes; parse rejects any name missing here, so
// the later kFormats.at in main cannot throw.
const std::map<std::string, uint32_t> kFormats = {{"Mono8", pixel_format::kMono8},
                                                  {"BayerRG8", pixel_format::kBayerRG8},
                                                  {"RGB8", pixel_format::kRGB8Packed},
                                                  {"BGR8", pixel_format::kBGR8Packed}};

// Reads arguments as name/value pairs from argv[1]; a final name with no value after it is skipped
// without error. A value that std::stoul or std::stoi cannot parse throws, and main reports it and
// returns 2.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--format") {
            options.format = value;
        } else if (name == "--codec") {
            options.codec = value;
        } else if (name == "--width") {
            options.width = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--height") {
            options.height = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--fps") {
            options.fps = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--bitrate-kbps") {
            options.bitrateKbps = std::stoi(value);
        } else if (name == "--factor") {
            options.factor = std::stoi(value);
        } else if (name == "--frames") {
            options.frames = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--distinct") {
            options.distinct = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--raw") {
            options.raw = value;
        } else {
            throw std::invalid_argument("unknown option " + name);
        }
    }
    // distinct must be at least 1 because makeFrames would otherwise return no images, and main
    // reads frames.front() and indexes frames and deviceFrames modulo their size.
    if (!kFormats.contains(options.format) || (options.codec != "h264" && options.codec != "h265") ||
        options.distinct == 0) {
        throw std::invalid_argument("bad --format, --codec or --distinct");
    }
    return options;
}

// Three bytes for packed RGB8 and BGR8, one for Mono8 and BayerRG8.
uint32_t bytesPerPixel(uint32_t pixelFormat) {
    return pixelFormat == pixel_format::kRGB8Packed || pixelFormat == pixel_format::kBGR8Packed ? 3 : 1;
}

// `count` frames of a slow pan over a colour gradient, packed (row step = width x bytes per pixel).
std::vector<std::vector<uint8_t>> makeFrames(uint32_t pixelFormat, uint32_t width, uint32_t height,
                                             uint32_t count) {
    // Each image is the same gradient shifted two pixels per index, which gives the encoder motion
    // to code. For x=100 and index=3, u=106, so red is 13, green is y/5 and blue is (106+y)/12.
    // Each channel wraps at 256, so a 2048-wide frame repeats its red ramp.
    const uint32_t bpp = bytesPerPixel(pixelFormat);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t index = 0; index < count; ++index) {
        std::vector<uint8_t> image(std::size_t{width} * height * bpp);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t u = x + 2 * index;
                const std::array<uint8_t, 3> rgb{static_cast<uint8_t>(u / 8), static_cast<uint8_t>(y / 5),
                                                 static_cast<uint8_t>((u + y) / 12)};
                uint8_t* pixel = &image[(std::size_t{y} * width + x) * bpp];
                if (pixelFormat == pixel_format::kBayerRG8) {
                    // kCell picks red on even rows and even columns, blue on odd rows and odd
                    // columns, and green elsewhere: an RG/GB mosaic.
                    static constexpr std::array<int, 4> kCell{0, 1, 1, 2};
                    pixel[0] = rgb[kCell[(y % 2) * 2 + (x % 2)]];
                } else if (pixelFormat == pixel_format::kMono8) {
                    // Mono8 is the plain mean of the three channels.
                    pixel[0] = static_cast<uint8_t>((rgb[0] + rgb[1] + rgb[2]) / 3);
                } else if (pixelFormat == pixel_format::kRGB8Packed) {
                    pixel[0] = rgb[0], pixel[1] = rgb[1], pixel[2] = rgb[2];
                } else {
                    // The remaining format, BGR8, stores the channels in reverse order.
                    pixel[0] = rgb[2], pixel[1] = rgb[1], pixel[2] = rgb[0];
                }
            }
        }
        frames.push_back(std::move(image));
    }
    return frames;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// CPU seconds of the calling thread: what stays on the encoding thread's path, however many threads help.
double threadCpuSeconds() {
    // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so time spent on any other thread is
    // left out.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// CPU seconds of the whole process, user and system, as ffmpeg's -benchmark counts them.
double processCpuSeconds() {
    // RUSAGE_SELF sums every thread of the process, user and system time together.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        spdlog::set_level(spdlog::level::warn);
        loadCudaDriver();
        const uint32_t pixelFormat = kFormats.at(options.format);
        // Only `distinct` images are generated and uploaded; every later frame index reuses one of
        // them modulo `distinct`, so memory grows with `distinct`, not with `frames`.
        const auto frames = makeFrames(pixelFormat, options.width, options.height, options.distinct);
        // Every image has the same size, so the first one gives the byte count for all.
        const std::size_t frameBytes = frames.front().size();
        const auto rowStep = static_cast<uint32_t>(options.width * bytesPerPixel(pixelFormat));

        // The raw file gets exactly the sequence the encoder gets: with 120 frames and 30 distinct
        // images, each image is written four times in order.
        if (!options.raw.empty()) {
            std::ofstream raw(options.raw, std::ios::binary);
            for (uint32_t index = 0; index < options.frames; ++index) {
                const auto& frame = frames[index % frames.size()];
                raw.write(reinterpret_cast<const char*>(frame.data()),
                          static_cast<std::streamsize>(frameBytes));
            }
        }

        auto& devices = platform::gpu::deviceServices();
        if (devices.setDevice(0) != platform::gpu::GpuError::Success) {
            throw std::runtime_error("no GPU: run with LUMORA_GPU_EMULATION=1");
        }
        // The shared_ptrs live until main returns, so the raw pointers that view hands out stay
        // valid through both timed loops.
        std::vector<std::shared_ptr<uint8_t>> deviceFrames;
        for (const auto& frame : frames) {
            deviceFrames.push_back(allocateCudaBuffer(frameBytes));
            devices.copy(deviceFrames.back().get(), frame.data(), frameBytes,
                         platform::gpu::CopyKind::HostToDevice);
        }
        // Frame index i maps to device image i % distinct, the same order used for the raw file.
        // The row step is packed, with no padding.
        auto view = [&](uint32_t index) {
            return FrameView{.data = deviceFrames[index % deviceFrames.size()].get(),
                             .width = options.width,
                             .height = options.height,
                             .pixelFormat = pixelFormat,
                             .rowStepBytes = rowStep};
        };

        // The colour conversion alone, as the encoder runs it before each frame.
        const auto rgb0 = allocateCudaBuffer(std::size_t{options.width} * options.height * 4);
        // One RGB0 buffer of four bytes a pixel is reused for every conversion, so this measures
        // conversion only and writes each result over the last.
        const auto conversionStart = std::chrono::steady_clock::now();
        for (uint32_t index = 0; index < options.frames; ++index) {
            const FrameView frame = view(index);
            convertToRgb0(pixelFormat, frame.data, static_cast<int32_t>(rowStep),
                          static_cast<int32_t>(options.width), static_cast<int32_t>(options.height),
                          rgb0.get(), static_cast<int32_t>(options.width * 4));
        }
        // Waits for the device before the clock is read, so conversion work still queued counts in
        // conversionSeconds.
        devices.synchronize();
        const double conversionSeconds = secondsSince(conversionStart);

        NvencSettings settings;
        settings.codec = options.codec == "h264" ? tessel::H264_AVC : tessel::H265_HEVC;
        settings.bitrateKbps = options.bitrateKbps;
        settings.resolutionFactor = options.factor;
        settings.outputFps = -1;
        AvEncoder encoder({options.width, options.height, options.fps, pixelFormat}, 0, settings, 0, false);
        uint64_t packets = 0;
        uint64_t bytes = 0;
        // Pulls packets until receivePacket returns null, counting them and their bytes.
        auto drain = [&] {
            while (const AVPacket* packet = encoder.receivePacket()) {
                ++packets;
                bytes += static_cast<uint64_t>(packet->size);
            }
        };
        // The encode timers start after the encoder is built, so setup cost is excluded from the
        // frames/s and CPU figures.
        const auto encodeStart = std::chrono::steady_clock::now();
        const double threadCpuStart = threadCpuSeconds();
        const double processCpuStart = processCpuSeconds();
        for (uint32_t index = 0; index < options.frames; ++index) {
            encoder.SendFrame(view(index));
            drain();
        }
        // flush is followed by one more drain to collect the packets the encoder still held after
        // the last SendFrame.
        encoder.flush();
        drain();
        const double encodeSeconds = secondsSince(encodeStart);
        // CPU time is divided per frame: 1.2 s of thread CPU over 120 frames gives 10 ms.
        const double threadCpuMs = (threadCpuSeconds() - threadCpuStart) * 1000 / options.frames;
        const double processCpuMs = (processCpuSeconds() - processCpuStart) * 1000 / options.frames;

        const AVCodecContext* codec = encoder.getCodecContext();
        // The bitrate divides the kilobits produced by the stream's duration at the requested fps.
        // For example, 4,000,000 bytes over 120 frames at 30 fps is 32,000 kbit over 4 s, or 8000
        // kbit/s.
        std::printf("AvEncoder %s %s %ux%u -> %dx%d: %u frames in %.2f s = %.1f frames/s (%llu packets, %.0f "
                    "kbit/s); "
                    "CPU a frame %.1f ms, %.1f ms of it on the encoding thread; colour conversion alone %.1f "
                    "frames/s\n",
                    codec->codec->name, options.format.c_str(), options.width, options.height, codec->width,
                    codec->height, options.frames, encodeSeconds, options.frames / encodeSeconds,
                    static_cast<unsigned long long>(packets),
                    static_cast<double>(bytes) * 8 / 1000 /
                        (options.frames / static_cast<double>(options.fps)),
                    processCpuMs, threadCpuMs, options.frames / conversionSeconds);
        // Exits 0 only when the packet count equals the frame count, and 1 otherwise. Exceptions
        // exit 2 through the handler below.
        return packets == options.frames ? 0 : 1;
    } catch (const std::exception& e) {
        // Any failure from parsing, the device, the encoder or allocation ends up here with its
        // message.
        std::fprintf(stderr, "encoder_throughput: %s\n", e.what());
        return 2;
    }
}
