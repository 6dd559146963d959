/*
 * Tests AvEncoder on the emulated GPU, where CPU encoders stand in for hardware ones. Each test
 * builds an encoder from a camera source and NvencSettings, sends synthetic clip frames through
 * SendFrame, drains receivePacket after every frame, and calls flush followed by a last drain,
 * since the codec holds frames back. Results are checked on four levels: packet stamps, the
 * encoder's codec context, files read back by ffprobe and ffmpeg, and refusals, which arrive as
 * TarnException with a code and text. The fixture loads the driver once per process before any
 * encoder is built. The helpers at the top shape these calls so each test only states its case.
 */
#include "media/AvEncoder.h"
#include "media/CudaDriver.h"

#include "EncoderTestSupport.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "cuda/ImageColorConversion.h"
#include "cuda/PixelFormatCodes.h"
#include "frames/TarnException.h"
#include "platform/gpu/CpuDeviceServices.h"
#include "tessel/Protocol.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Runs with LUMORA_GPU_EMULATION=1: the CPU encoders stand in for NVENC, and frames live in the emulated
// device's memory. Encoded output is read back by ffprobe and ffmpeg.
namespace {

namespace fs = std::filesystem;
using encoder_test::NutWriter;
using encoder_test::SyntheticClip;
using testing_support::LogCapture;
using testing_support::TempDir;

constexpr int32_t kCameraId = 7;
constexpr int32_t kDevice = 0;

// Defaults give full size (factor 0), an output rate of -1 that follows the camera rate, and 1000
// kbps, which the codec context shows as bit_rate 1000000.
NvencSettings settingsFor(tessel::NvencCodec codec, int32_t resolutionFactor = 0, int32_t outputFps = -1,
                          int32_t bitrateKbps = 1000) {
    NvencSettings settings;
    settings.codec = codec;
    settings.bitrateKbps = bitrateKbps;
    settings.resolutionFactor = resolutionFactor;
    settings.outputFps = outputFps;
    return settings;
}

// The reference dynamic_cast throws std::bad_cast unless the emulated backend is active, so this
// only works under LUMORA_GPU_EMULATION=1.
uint64_t deviceBytesInUse() {
    return dynamic_cast<platform::gpu::CpuDeviceServices&>(platform::gpu::deviceServices())
        .deviceBytesInUse();
}

// pts, dts and duration of a packet as the encoder gave it.
struct Stamps {
    int64_t pts;
    int64_t dts;
    int64_t duration;
    // The defaulted comparison lets ASSERT_EQ compare all three stamps at once, and the stream
    // operator below lets gtest print both sides when they differ.
    bool operator==(const Stamps&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stamps& stamps) {
    return out << "{pts " << stamps.pts << ", dts " << stamps.dts << ", duration " << stamps.duration << "}";
}

// Takes every packet the encoder has ready, to the writers given.
void drain(AvEncoder& encoder, std::vector<Stamps>& stamps, NutWriter* nut = nullptr,
           std::ofstream* bare = nullptr) {
    // Stops when receivePacket gives null, meaning nothing more is ready; the stamps are copied
    // before the next call.
    while (const AVPacket* packet = encoder.receivePacket()) {
        stamps.push_back({packet->pts, packet->dts, packet->duration});
        if (nut != nullptr) {
            nut->write(*packet);
        }
        if (bare != nullptr) {
            bare->write(reinterpret_cast<const char*>(packet->data), packet->size);
        }
    }
}

// Sends the clip's frames, flushes and drains; the stamps of every packet.
std::vector<Stamps> encodeClip(AvEncoder& encoder, const SyntheticClip& clip, uint32_t frames,
                               NutWriter* nut = nullptr, std::ofstream* bare = nullptr) {
    std::vector<Stamps> stamps;
    for (uint32_t index = 0; index < frames; ++index) {
        encoder.SendFrame(clip.frame(index));
        drain(encoder, stamps, nut, bare);
    }
    // Frames still held back by the codec come out only after flush, so the second drain is what
    // makes the packet count equal the frame count.
    encoder.flush();
    drain(encoder, stamps, nut, bare);
    return stamps;
}

// Packet n must have pts and dts both n and duration 1 in the codec's 1/fps time base, so packets
// come out in presentation order with no gaps.
void expectStampedByOrder(const std::vector<Stamps>& stamps, std::size_t count) {
    ASSERT_EQ(stamps.size(), count);
    for (std::size_t index = 0; index < stamps.size(); ++index) {
        const auto at = static_cast<int64_t>(index);
        ASSERT_EQ(stamps[index], (Stamps{at, at, 1})) << "packet " << index;
    }
}

class AvEncoderTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs; the driver is loaded only when no
    // earlier test has loaded it.
    void SetUp() override {
        ASSERT_TRUE(platform::gpu::gpuEmulationRequested()) << "run with LUMORA_GPU_EMULATION=1";
        // The server loads the driver at start; here the emulated one, once per process.
        if (!isCudaDriverLoaded()) {
            ASSERT_TRUE(loadCudaDriver());
        }
    }
};

struct MatrixCase {
    const char* format;
    uint32_t pixelFormat;
    tessel::NvencCodec codec;
    int32_t resolutionFactor;
    uint32_t frames;
};

// gtest calls this to print a parameter in failure messages instead of dumping its raw bytes.
void PrintTo(const MatrixCase& each, std::ostream* out) {
    *out << each.format << (each.codec == tessel::H264_AVC ? " to H.264" : " to H.265") << ", factor "
         << each.resolutionFactor << ", " << each.frames << " frames";
}

// Gives names such as BayerRG8_H264_factor0_120frames, which use only letters, digits and
// underscores.
std::string matrixCaseName(const testing::TestParamInfo<MatrixCase>& info) {
    return std::string(info.param.format) + (info.param.codec == tessel::H264_AVC ? "_H264" : "_H265") +
           "_factor" + std::to_string(info.param.resolutionFactor) + "_" + std::to_string(info.param.frames) +
           "frames";
}

class AvEncoderMatrix : public AvEncoderTest, public testing::WithParamInterface<MatrixCase> {};

// A camera format to a codec at 1920 x 1080, 30 frames/s, read back by ffprobe from the file: codec, size,
// decoded frame count, packets at 0, 1/30, 2/30 s ... One combination runs 120 frames and is also written
// as the bare packets, as the file output stores them, which must decode without a container.
TEST_P(AvEncoderMatrix, EncodesAndReadsBack) {
    constexpr uint32_t kWidth = 1920;
    constexpr uint32_t kHeight = 1080;
    constexpr uint32_t kFrameRate = 30;
    const MatrixCase& each = GetParam();
    TempDir folder;
    const fs::path nutFile = folder.path() / "recording.nut";
    const fs::path bareFile =
        folder.path() / (each.codec == tessel::H264_AVC ? "recording.h264" : "recording.h265");

    const auto clip = SyntheticClip::moving(each.pixelFormat, kWidth, kHeight, each.frames);
    AvEncoder encoder({kWidth, kHeight, kFrameRate, each.pixelFormat}, kCameraId,
                      settingsFor(each.codec, each.resolutionFactor), kDevice, false);
    // The output rate is -1, so the time base follows the camera's 30 frames/s.
    const AVRational timeBase = encoder.getCodecContext()->time_base;
    EXPECT_EQ(timeBase.num, 1);
    EXPECT_EQ(timeBase.den, 30);
    NutWriter nut(nutFile, encoder.getCodecContext());
    std::ofstream bare(bareFile, std::ios::binary);
    const auto stamps = encodeClip(encoder, clip, each.frames, &nut, &bare);
    // Both files must be complete on disk before ffprobe reads them: finish ends the container and
    // close flushes the bare stream.
    nut.finish();
    bare.close();
    expectStampedByOrder(stamps, each.frames);

    const std::string codecName = each.codec == tessel::H264_AVC ? "h264" : "hevc";
    const auto probed = encoder_test::probe(nutFile);
    EXPECT_EQ(probed.codecName, codecName);
    // The resolution factor halves each side per step: factor 1 gives 960 x 540.
    EXPECT_EQ(probed.width, static_cast<int>(kWidth >> each.resolutionFactor));
    EXPECT_EQ(probed.height, static_cast<int>(kHeight >> each.resolutionFactor));
    EXPECT_EQ(probed.frameRate, "30/1");
    EXPECT_EQ(probed.decodedFrames, each.frames);
    ASSERT_EQ(probed.packetPts.size(), each.frames);
    // Cross-multiplied so any time base compares exactly: with 1/1000, packet 3 has pts 100, and
    // 100 * 1 * 30 equals 3 * 1000.
    for (std::size_t index = 0; index < probed.packetPts.size(); ++index) {
        // packet n at n / 30 s, in whatever time base the file keeps
        ASSERT_EQ(probed.packetPts[index] * probed.timeBase.num * kFrameRate,
                  static_cast<int64_t>(index) * probed.timeBase.den)
            << "packet " << index << " in " << probed.timeBase.num << "/" << probed.timeBase.den;
    }

    // Only the 120-frame combination wrote a bare stream worth probing without a container.
    if (each.frames == 120) {
        const auto bareProbed = encoder_test::probe(bareFile);
        EXPECT_EQ(bareProbed.codecName, codecName);
        EXPECT_EQ(bareProbed.width, static_cast<int>(kWidth >> each.resolutionFactor));
        EXPECT_EQ(bareProbed.height, static_cast<int>(kHeight >> each.resolutionFactor));
        EXPECT_EQ(bareProbed.decodedFrames, 120);
    }
}

// Every format to both codecs, both encoded sizes among them; 12 frames each keeps the suite quick on two
// cores, and one combination runs the full 120.
INSTANTIATE_TEST_SUITE_P(
    FormatsAndCodecs, AvEncoderMatrix,
    testing::Values(MatrixCase{"BayerRG8", pixel_format::kBayerRG8, tessel::H264_AVC, 0, 120},
                    MatrixCase{"Mono8", pixel_format::kMono8, tessel::H264_AVC, 0, 12},
                    MatrixCase{"RGB8", pixel_format::kRGB8Packed, tessel::H264_AVC, 1, 12},
                    MatrixCase{"BGR8", pixel_format::kBGR8Packed, tessel::H264_AVC, 0, 12},
                    MatrixCase{"Mono8", pixel_format::kMono8, tessel::H265_HEVC, 1, 12},
                    MatrixCase{"BayerRG8", pixel_format::kBayerRG8, tessel::H265_HEVC, 1, 12},
                    MatrixCase{"RGB8", pixel_format::kRGB8Packed, tessel::H265_HEVC, 0, 12},
                    MatrixCase{"BGR8", pixel_format::kBGR8Packed, tessel::H265_HEVC, 1, 12}),
    matrixCaseName);

struct RefusalCase {
    const char* name;
    EncoderSource source;
    NvencSettings settings;
    int32_t code;
    std::string text;
};

// Settings the encoder cannot work with are refused at construction with their code and text, and nothing
// stays allocated on the device.
TEST_F(AvEncoderTest, RefusesWhatItCannotEncode) {
    // The refusal text shows the format in decimal: 0x01100011 prints as 17825809.
    constexpr uint32_t kRG12 = 0x01100011;
    const EncoderSource camera{1920, 1080, 30, pixel_format::kMono8};
    // Copies the camera and applies one change, so each case differs from the valid camera in a
    // single field.
    auto with = [](EncoderSource source, auto change) {
        change(source);
        return source;
    };
    const std::vector<RefusalCase> cases = {
        {"BayerRG12 camera", with(camera, [](auto& s) { s.pixelFormat = kRG12; }),
         settingsFor(tessel::H264_AVC), tessel::NOT_SUPPORTED, "Unsupported pixel format 17825809"},
        {"Mono10 camera on H.265", with(camera, [](auto& s) { s.pixelFormat = 0x01100003; }),
         settingsFor(tessel::H265_HEVC), tessel::NOT_SUPPORTED, "Unsupported pixel format 17825795"},
        {"codec 2", camera, settingsFor(static_cast<tessel::NvencCodec>(2)), tessel::INVALID,
         "Codec \"\" not found! Make sure it's supported by FFMPEG. Run \"ffmpeg -codecs\" on a terminal to "
         "see "
         "the list of supported codecs."},
        {"output rate 0", camera, settingsFor(tessel::H264_AVC, 0, 0), tessel::INVALID,
         "Invalid output framerate. Got 0"},
        {"output rate -2", camera, settingsFor(tessel::H264_AVC, 0, -2), tessel::INVALID,
         "Invalid output framerate. Got -2"},
        {"camera at 0 frames/s", with(camera, [](auto& s) { s.frameRate = 0; }),
         settingsFor(tessel::H264_AVC), tessel::INVALID, "Invalid FPS: 0! FPS is zero or too large"},
        {"camera at 10001 frames/s", with(camera, [](auto& s) { s.frameRate = 10001; }),
         settingsFor(tessel::H264_AVC), tessel::INVALID, "Invalid FPS: 10001! FPS is zero or too large"},
        {"no width", with(camera, [](auto& s) { s.width = 0; }), settingsFor(tessel::H264_AVC),
         tessel::INVALID, "Invalid frame resolution of 0x1080!"},
        {"odd width", with(camera, [](auto& s) { s.width = 1921; }), settingsFor(tessel::H264_AVC),
         tessel::INVALID,
         "Invalid frame resolution of 1921x1080! libx264 takes only even widths and heights"},
        {"odd height after shrinking", camera, settingsFor(tessel::H265_HEVC, 3), tessel::INVALID,
         "Invalid frame resolution of 240x135! libx265 takes only even widths and heights"},
        {"shrunk to nothing", camera, settingsFor(tessel::H264_AVC, 11), tessel::INVALID,
         "Invalid frame resolution of 0x0!"},
        {"negative resolution factor", camera, settingsFor(tessel::H264_AVC, -1), tessel::INVALID,
         "Invalid resolution factor: -1"},
    };
    // Taken once, before any case, so every refused construction must leave device memory where it
    // started.
    const uint64_t before = deviceBytesInUse();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        try {
            AvEncoder encoder(each.source, kCameraId, each.settings, kDevice, false);
            // Reached only if the constructor returned, which is itself the failure.
            ADD_FAILURE() << "built";
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, each.code);
            EXPECT_EQ(std::string(e.what()), each.text);
        }
        EXPECT_EQ(deviceBytesInUse(), before);
    }
}

// Time base and frame rate follow the output rate, or the camera's when it is -1.
TEST_F(AvEncoderTest, OutputRateSetsTheTimeBase) {
    struct RateCase {
        uint32_t cameraRate;
        int32_t outputFps;
        int expectedFps;
    };
    // An output rate of -1 takes the camera rate, 60 or even 1; an explicit 25 overrides 60.
    for (const auto& each : {RateCase{60, -1, 60}, RateCase{60, 25, 25}, RateCase{1, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << each.cameraRate << " " << each.outputFps);
        AvEncoder encoder({64, 48, each.cameraRate, pixel_format::kMono8}, kCameraId,
                          settingsFor(tessel::H264_AVC, 0, each.outputFps), kDevice, false);
        const AVCodecContext* codec = encoder.getCodecContext();
        EXPECT_EQ(codec->time_base.num, 1);
        EXPECT_EQ(codec->time_base.den, each.expectedFps);
        EXPECT_EQ(codec->framerate.num, each.expectedFps);
        EXPECT_EQ(codec->framerate.den, 1);
        EXPECT_EQ(codec->bit_rate, 1000000);
        EXPECT_EQ(codec->sample_aspect_ratio.num, 1);
        EXPECT_EQ(codec->sample_aspect_ratio.den, 1);
    }
}

// The codec holds frames back (look-ahead); flush releases them all, stamped in order, and then there are
// none, however often asked.
TEST_F(AvEncoderTest, FlushReleasesTheRemainingPacketsThenNone) {
    for (const auto codec : {tessel::H264_AVC, tessel::H265_HEVC}) {
        SCOPED_TRACE(codec);
        constexpr uint32_t kFrames = 20;
        const auto clip = SyntheticClip::moving(pixel_format::kBGR8Packed, 128, 96, kFrames);
        AvEncoder encoder({128, 96, 60, pixel_format::kBGR8Packed}, kCameraId, settingsFor(codec), kDevice,
                          false);
        std::vector<Stamps> stamps;
        for (uint32_t index = 0; index < kFrames; ++index) {
            encoder.SendFrame(clip.frame(index));
            drain(encoder, stamps);
        }
        const std::size_t beforeFlush = stamps.size();
        // If every packet arrived before flush, the codec held nothing back and the flush path
        // below would go untested.
        EXPECT_LT(beforeFlush, kFrames) << "nothing was held back, so flush is not exercised";
        encoder.flush();
        drain(encoder, stamps);
        expectStampedByOrder(stamps, kFrames);
        // Asked twice: a flushed encoder keeps giving null rather than failing or repeating
        // packets.
        EXPECT_EQ(encoder.receivePacket(), nullptr);
        EXPECT_EQ(encoder.receivePacket(), nullptr);
    }
}

// A stream output (RTMP) takes the codec headers out of band; a file output carries them in the stream.
TEST_F(AvEncoderTest, StreamOutputGetsTheCodecHeadersOutOfBand) {
    for (const auto codec : {tessel::H264_AVC, tessel::H265_HEVC}) {
        SCOPED_TRACE(codec);
        // The last constructor argument selects stream output; the global header flag and
        // non-empty extradata show the headers sit in the codec context.
        AvEncoder stream({64, 48, 30, pixel_format::kMono8}, kCameraId, settingsFor(codec), kDevice, true);
        EXPECT_NE(stream.getCodecContext()->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);
        EXPECT_GT(stream.getCodecContext()->extradata_size, 0);
        AvEncoder file({64, 48, 30, pixel_format::kMono8}, kCameraId, settingsFor(codec), kDevice, false);
        EXPECT_EQ(file.getCodecContext()->flags & AV_CODEC_FLAG_GLOBAL_HEADER, 0);
    }
}

// The colour of each camera format survives conversion, encoding and decoding: a channel order mixed up
// anywhere on the way shows as another colour.
TEST_F(AvEncoderTest, DecodedColoursMatchTheCamerasColours) {
    struct ColourCase {
        const char* name;
        uint32_t pixelFormat;
        tessel::NvencCodec codec;
        int32_t resolutionFactor;
        std::array<int, 3> expected;
    };
    const std::vector<ColourCase> cases = {
        {"BGR8", pixel_format::kBGR8Packed, tessel::H264_AVC, 0, {200, 100, 50}},
        {"RGB8", pixel_format::kRGB8Packed, tessel::H265_HEVC, 1, {200, 100, 50}},
        {"BayerGB8", pixel_format::kBayerGB8, tessel::H264_AVC, 1, {200, 100, 50}},
        {"BayerBG8", pixel_format::kBayerBG8, tessel::H265_HEVC, 0, {200, 100, 50}},
        {"Mono8", pixel_format::kMono8, tessel::H264_AVC, 0, {200, 200, 200}},
    };
    constexpr uint32_t kWidth = 128;
    constexpr uint32_t kHeight = 96;
    // The colour is allowed to drift by a few levels each way after YUV 4:2:0 encoding, so an
    // exact match is not required.
    constexpr int kTolerance = 4; // YUV 4:2:0 at a high bit rate
    TempDir folder;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto clip = SyntheticClip::flat(each.pixelFormat, kWidth, kHeight, 200, 100, 50);
        AvEncoder encoder({kWidth, kHeight, 30, each.pixelFormat}, kCameraId,
                          settingsFor(each.codec, each.resolutionFactor, -1, 4000), kDevice, false);
        const fs::path file = folder.path() / (std::string(each.name) + ".nut");
        NutWriter nut(file, encoder.getCodecContext());
        encodeClip(encoder, clip, 3, &nut);
        nut.finish();

        std::string rgb;
        // ffmpeg decodes only the first frame to packed rgb24 on standard output, collected into
        // rgb; exit status 0 means it decoded.
        ASSERT_EQ(encoder_test::runProgram({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "1",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                           rgb),
                  0);
        // Counted at the encoded size: factor 1 on 128 x 96 gives 64 x 48, that is 3072 pixels or
        // 9216 bytes.
        const std::size_t pixels = (kWidth >> each.resolutionFactor) * (kHeight >> each.resolutionFactor);
        ASSERT_EQ(rgb.size(), pixels * 3);
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            for (int channel = 0; channel < 3; ++channel) {
                // Cast through uint8_t because char may be signed, which would turn 200 into a
                // negative value.
                const int value = static_cast<uint8_t>(rgb[pixel * 3 + channel]);
                // Mono8 is expected to come back grey at 200 in all three channels; the colour
                // formats must keep 200, 100, 50 in red, green, blue order.
                ASSERT_NEAR(value, each.expected[channel], kTolerance)
                    << "pixel " << pixel << " channel " << channel;
            }
        }
    }
}

// Frame failures come out of SendFrame: another size than the encoder was set up for (its buffers would be
// overrun) and a format the conversion does not know; the encoder goes on with the next good frame.
TEST_F(AvEncoderTest, BadFramesAreRefusedAndTheNextGoodOneEncodes) {
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, 64, 48, 2);
    AvEncoder encoder({64, 48, 30, pixel_format::kMono8}, kCameraId, settingsFor(tessel::H264_AVC, 1),
                      kDevice, false);
    // The frame claims two more columns than the encoder was built for and must be refused before
    // any copy.
    FrameView wider = clip.frame(0);
    wider.width = 66;
    try {
        encoder.SendFrame(wider);
        ADD_FAILURE() << "sent";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::INVALID);
        EXPECT_EQ(std::string(e.what()),
                  "Invalid frame resolution of 66x48! The encoder was set up for 64x48");
    }
    FrameView mono10 = clip.frame(0);
    mono10.pixelFormat = 0x01100003;
    // The inner catch checks the message, then rethrows so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                encoder.SendFrame(mono10);
            } catch (const ImageColorConversionException& e) {
                EXPECT_STREQ(e.what(), "Unimplemented conversion for pixel format 17825795 to RGB0");
                throw;
            }
        },
        ImageColorConversionException);
    std::vector<Stamps> stamps;
    encoder.SendFrame(clip.frame(1));
    encoder.flush();
    drain(encoder, stamps);
    // The single packet is stamped 0, so the two refused frames used up no timestamps.
    expectStampedByOrder(stamps, 1);
}

// The CPU encoders standing in for NVENC are announced once per process; each encoder says it is ready.
// Runs in a fresh process of its own, since an earlier test may have made the announcement already.
TEST_F(AvEncoderTest, LogsTheSubstitutionOnceAndEachEncodersReadiness) {
    // The threadsafe style starts the test binary afresh for the child, so no earlier test's
    // announcement is already on record.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto twoEncoders = [] {
        bool ready = false;
        int substitutions = 0;
        {
            LogCapture log;
            if (!isCudaDriverLoaded()) {
                loadCudaDriver();
            }
            AvEncoder first({64, 48, 30, pixel_format::kMono8}, 3, settingsFor(tessel::H264_AVC), kDevice,
                            false);
            AvEncoder second({64, 48, 30, pixel_format::kMono8}, 4, settingsFor(tessel::H265_HEVC), kDevice,
                             false);
            // Counts exact matches: two encoders must still produce the substitution line only
            // once.
            for (const auto& line : log.lines()) {
                if (line ==
                    "[info] No NVENC on the CPU backend: H.264 is encoded on the CPU with libx264 and "
                    "H.265 with libx265, in place of h264_nvenc and hevc_nvenc") {
                    ++substitutions;
                }
            }
            // Also requires the software path and the configuration and readiness lines tagged
            // with camera ids 3 and 4.
            ready =
                !first.usesHardwareEncoder() &&
                log.hasLine("[debug] [3] Configuring AvEncoder. Resolution factor = '0', Output framerate = "
                            "'-1'") &&
                log.hasLine("[info] [3] The encoder's codec libx264 (libx264 H.264 / AVC / MPEG-4 AVC / "
                            "MPEG-4 part 10) has been setup and is ready to use!") &&
                log.hasLine("[info] [4] The encoder's codec libx265 (libx265 H.265 / HEVC) has been setup "
                            "and is ready to use!");
        }
        // The exit status alone is not enough: the printed line must match the expected pattern on
        // stderr, and it shows both counts when the test fails.
        std::fprintf(stderr, "substitutions %d ready %d\n", substitutions, ready ? 1 : 0);
        std::exit(substitutions == 1 && ready ? 0 : 1);
    };
    EXPECT_EXIT(twoEncoders(), testing::ExitedWithCode(0), "substitutions 1 ready 1");
}

} // namespace
