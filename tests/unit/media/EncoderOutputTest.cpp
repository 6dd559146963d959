// The encoder's outputs on the emulated device: the file sink, the RTMP sink against a real nginx RTMP
// server on 127.0.0.1, and the encoder frame handler with its output-rate gate, its progress and its
// three output kinds. Files and streams are read back with ffprobe.

#include "media/DiskSavingPacketHandler.h"
#include "media/EncoderFrameHandler.h"
#include "media/RtmpPacketHandler.h"

#include "EncoderTestSupport.h"
#include "LogCapture.h"
#include "RtmpServer.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "cuda/PixelFormatCodes.h"
#include "frames/TarnException.h"
#include "media/CudaDriver.h"
#include "platform/gpu/DeviceServices.h"
#include "recording/RecordingLayout.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using encoder_test::SyntheticClip;
using testing_support::LogCapture;
using testing_support::RtmpServer;
using testing_support::TempDir;

constexpr int32_t kCameraId = 11;
constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;

// One packet of a file as ffprobe lists it, in file order.
struct ProbedPacket {
    std::string codecType; // "video" or "audio"
    int64_t pts = 0;       // milliseconds in FLV
    int64_t dts = 0;
};

struct ProbedFile {
    nlohmann::json streams;
    std::vector<ProbedPacket> packets;
};

ProbedFile probeAll(const fs::path& file) {
    std::string output;
    const int status = encoder_test::runProgram({"ffprobe", "-v", "error", "-show_entries",
                                                 "stream=index,codec_type,codec_name,sample_rate,channels,"
                                                 "bit_rate,time_base:packet=stream_index,pts,dts",
                                                 "-of", "json", file.string()},
                                                output);
    if (status != 0) {
        throw std::runtime_error("ffprobe failed on " + file.string());
    }
    const auto json = nlohmann::json::parse(output);
    ProbedFile probed;
    probed.streams = json.at("streams");
    std::map<int, std::string> types;
    for (const auto& stream : probed.streams) {
        types[stream.at("index").get<int>()] = stream.at("codec_type").get<std::string>();
    }
    for (const auto& packet : json.value("packets", nlohmann::json::array())) {
        probed.packets.push_back({types[packet.at("stream_index").get<int>()],
                                  packet.value("pts", int64_t{-1}), packet.value("dts", int64_t{-1})});
    }
    return probed;
}

const nlohmann::json* streamOf(const ProbedFile& file, const std::string& type) {
    for (const auto& stream : file.streams) {
        if (stream.at("codec_type") == type) {
            return &stream;
        }
    }
    return nullptr;
}

NvencSettings settingsFor(int32_t outputKind, const std::string& outputPath, int32_t outputFps = -1,
                          tessel::NvencCodec codec = tessel::H264_AVC) {
    NvencSettings settings;
    settings.codec = codec;
    settings.bitrateKbps = 500;
    settings.resolutionFactor = 0;
    settings.outputFps = outputFps;
    settings.outputKind = outputKind;
    GeneralUtility::CopyStringToCharArray(outputPath, settings.outputPath);
    return settings;
}

tessel::CudaTaskInfo taskFor(const NvencSettings& settings) {
    tessel::CudaTaskInfo task;
    task.cudaDeviceId = 0;
    task.taskType = tessel::CUDA_TASK_NVENC;
    task.settings.nvenc = settings;
    return task;
}

tessel::CommonRecordingInfo recordingOf(uint32_t frames) {
    tessel::CommonRecordingInfo recording;
    recording.framesToSave = frames;
    recording.recordingTimestamp = {2024, 6, 1, 8, 15, 30, 125};
    return recording;
}

// A camera frame descriptor over one frame of the clip (device memory), as the SDK hands it out.
Quorvane::CQuorvaneFrame cameraFrame(const SyntheticClip& clip, uint32_t index) {
    const FrameView view = clip.frame(index);
    Quorvane::CQuorvaneFrame frame;
    frame.SetFrame(view.pixelFormat, view.width, view.height, const_cast<uint8_t*>(view.data),
                   uint64_t{view.rowStepBytes} * view.height);
    frame.SetPaddingX(view.rowStepBytes - view.width * encoder_test::bytesPerPixel(view.pixelFormat));
    frame.SetFrameId(static_cast<uint16_t>(index + 1));
    frame.SetTimestamp(1000 + uint64_t{index} * 10);
    return frame;
}

// A clock the test moves by hand, in nanoseconds.
struct ManualClock {
    std::shared_ptr<std::atomic<int64_t>> nowNs = std::make_shared<std::atomic<int64_t>>(1'000'000'000);
    EncoderFrameHandler::Clock clock() const {
        return [now = nowNs] { return now->load(); };
    }
    void advanceUs(int64_t us) const { *nowNs += us * 1000; }
};

class EncoderOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::gpu::gpuEmulationRequested()) << "run with LUMORA_GPU_EMULATION=1";
        if (!isCudaDriverLoaded()) {
            ASSERT_TRUE(loadCudaDriver());
        }
        geometry_.width = kWidth;
        geometry_.height = kHeight;
        geometry_.frameRate = 100;
        geometry_.pixelFormat = pixel_format::kMono8;
        geometry_.tickFrequencyHz = 1000;
    }

    std::unique_ptr<EncoderFrameHandler> makeHandler(const NvencSettings& settings, uint32_t target = 1000,
                                                     const ManualClock& clock = ManualClock{}) {
        return std::make_unique<EncoderFrameHandler>(kCameraId, &geometry_, taskFor(settings),
                                                     recordingOf(target), 256, 0, clock.clock());
    }

    // Offers `count` frames 10 ms apart (a 100 fps camera); how many the handler took into its queue
    // or passed by its gate.
    void offerFrames(EncoderFrameHandler& handler, const SyntheticClip& clip, uint32_t count,
                     const ManualClock& clock) {
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(handler.handleFrame(cameraFrame(clip, i % 30), {})) << i;
            clock.advanceUs(10'000);
        }
    }

    CameraGeometry geometry_;
    TempDir dir_;
};

// --- file sink

TEST_F(EncoderOutputTest, FileSinkTruncatesAndWritesThePacketsBackToBack) {
    const fs::path file = dir_.path() / "out.h264";
    std::ofstream(file) << "left over from an earlier take";
    std::vector<uint8_t> a{0, 0, 0, 1, 9, 8}, b{0, 0, 1, 7};
    {
        DiskSavingPacketHandler sink(file);
        AVPacket packet{};
        packet.data = a.data();
        packet.size = static_cast<int>(a.size());
        EXPECT_TRUE(sink.handlePacket(&packet));
        packet.data = b.data();
        packet.size = static_cast<int>(b.size());
        EXPECT_TRUE(sink.handlePacket(&packet));
        EXPECT_EQ(sink.sizeBytes(), a.size() + b.size());
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(EncoderOutputTest, FileSinkReportsWhatItCannotOpenOrWrite) {
    // Unopenable: a directory in the file's place, a missing folder.
    fs::create_directories(dir_.path() / "taken");
    for (const fs::path& file : {dir_.path() / "taken", dir_.path() / "missing" / "out.h264"}) {
        try {
            DiskSavingPacketHandler sink(file);
            ADD_FAILURE() << "opened " << file;
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, tessel::FILE_IO);
            EXPECT_NE(
                std::string(e.what()).find("Failed to open the encoded recording file '" + file.string()),
                std::string::npos)
                << e.what();
        }
    }

    // A full disk.
    DiskSavingPacketHandler full("/dev/full");
    std::vector<uint8_t> data(100, 1);
    AVPacket packet{};
    packet.data = data.data();
    packet.size = 100;
    try {
        full.handlePacket(&packet);
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, tessel::FILE_IO);
        EXPECT_NE(std::string(e.what()).find("Failed to write an encoded packet of 100 bytes to '/dev/full'"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(EncoderOutputTest, FileSinkCutsAPartlyWrittenPacketOff) {
    // The file-size limit makes the second packet's write stop half-way, as a disk that fills up does.
    const fs::path file = dir_.path() / "out.h264";
    DiskSavingPacketHandler sink(file);
    std::vector<uint8_t> data(600, 5);
    AVPacket packet{};
    packet.data = data.data();
    packet.size = 600;
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_TRUE(sink.handlePacket(&packet));
    EXPECT_THROW(sink.handlePacket(&packet), TarnException);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    EXPECT_EQ(fs::file_size(file), 600u);
    EXPECT_EQ(sink.sizeBytes(), 600u);
    // Room again: the stream goes on after the last whole packet.
    EXPECT_TRUE(sink.handlePacket(&packet));
    EXPECT_EQ(fs::file_size(file), 1200u);
}

// --- RTMP sink

TEST_F(EncoderOutputTest, RtmpStreamCarriesTheVideoAndSilentAudioLevelWithIt) {
    RtmpServer server;
    ASSERT_TRUE(server.waitListening()) << server.log();
    constexpr int32_t kFps = 25;
    constexpr uint32_t kFrames = 50; // two seconds
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, kFrames);
    geometry_.frameRate = kFps;
    AvEncoder encoder({kWidth, kHeight, kFps, pixel_format::kMono8}, kCameraId,
                      settingsFor(1, server.url("sink"), kFps), 0, true);
    int64_t audioAfterFirstPacket = -1;
    {
        RtmpPacketHandler sink(server.url("sink"), encoder.getCodecContext());
        EXPECT_EQ(server.connectionCount(), 1);
        for (uint32_t i = 0; i < kFrames; ++i) {
            encoder.SendFrame(clip.frame(i));
            while (AVPacket* packet = encoder.receivePacket()) {
                EXPECT_TRUE(sink.handlePacket(packet));
                if (audioAfterFirstPacket < 0) {
                    audioAfterFirstPacket = sink.audioPositionSamples();
                }
            }
        }
        encoder.flush();
        while (AVPacket* packet = encoder.receivePacket()) {
            EXPECT_TRUE(sink.handlePacket(packet));
        }
        // Silence up to the last video packet (1.96 s), less than one MP3 frame (1152 samples) beyond it.
        EXPECT_GE(sink.audioPositionSamples(), 44100 * 196 / 100);
        EXPECT_LT(sink.audioPositionSamples(), 44100 * 196 / 100 + 1152);
    }
    // The first video packet, at 0, needs no audio before it.
    EXPECT_EQ(audioAfterFirstPacket, 0);
    ASSERT_TRUE(server.waitDisconnected()) << server.log();

    const ProbedFile flv = probeAll(server.recording("sink"));
    const auto* video = streamOf(flv, "video");
    const auto* audio = streamOf(flv, "audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->at("codec_name"), "h264");
    EXPECT_EQ(audio->at("codec_name"), "mp3");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), 1);

    std::vector<int64_t> videoPts;
    std::vector<int64_t> audioPts;
    int64_t lastDts = -1;
    for (const auto& packet : flv.packets) {
        (packet.codecType == "video" ? videoPts : audioPts).push_back(packet.pts);
        // Interleaved: in the stream, time never goes back from one packet to the next, whatever its track.
        EXPECT_GE(packet.dts, lastDts);
        lastDts = packet.dts;
    }
    // Every 40 ms. The muxer moves both tracks by the MP3 encoder's priming delay (its first packet starts
    // before 0), so the video starts a little after 0.
    ASSERT_EQ(videoPts.size(), kFrames);
    EXPECT_GE(videoPts[0], 0);
    EXPECT_LE(videoPts[0], 30);
    for (std::size_t i = 0; i < videoPts.size(); ++i) {
        EXPECT_EQ(videoPts[i] - videoPts[0], static_cast<int64_t>(i) * 40) << i;
    }
    // 1152-sample frames, 26 ms each, covering the video's two seconds (the encoder keeps its last frames).
    ASSERT_GE(audioPts.size(), 70u);
    EXPECT_LE(audioPts.size(), 77u);
    for (std::size_t i = 1; i < audioPts.size(); ++i) {
        EXPECT_NEAR(audioPts[i] - audioPts[i - 1], 26, 1) << i;
    }
    // Level with the video to the end, but for the few frames the MP3 encoder still holds (about 130 ms).
    EXPECT_GT(audioPts.back(), videoPts.back() - 200);
    EXPECT_LT(audioPts.back(), videoPts.back() + 30);
}

TEST_F(EncoderOutputTest, RtmpSinkWithoutPacketsStillEndsTheStreamCleanly) {
    RtmpServer server;
    ASSERT_TRUE(server.waitListening()) << server.log();
    AvEncoder encoder({kWidth, kHeight, 25, pixel_format::kMono8}, kCameraId,
                      settingsFor(1, server.url("empty")), 0, true);
    LogCapture log;
    { RtmpPacketHandler sink(server.url("empty"), encoder.getCodecContext()); }
    ASSERT_TRUE(server.waitDisconnected()) << server.log();
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("[error]"), std::string::npos) << line;
    }
    // The stream was ended as a publisher ends it (its own deleteStream before the disconnect), not dropped.
    const std::string serverLog = server.log();
    const auto deleted = serverLog.find("deleteStream");
    ASSERT_NE(deleted, std::string::npos) << serverLog;
    EXPECT_LT(deleted, serverLog.find(" disconnect, client")) << serverLog;
}

TEST_F(EncoderOutputTest, RtmpSinkRefusesOtherUrlsAndReportsAnUnreachableServer) {
    AvEncoder encoder({kWidth, kHeight, 25, pixel_format::kMono8}, kCameraId, settingsFor(1, ""), 0, true);
    const fs::path target = dir_.path() / "not-a-stream.flv";
    struct Case {
        std::string url;
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {"file:" + target.string(), tessel::INVALID, "RTMP: Unsupported URL"},
        {target.string(), tessel::INVALID, "RTMP: Unsupported URL"},
        {"http://127.0.0.1:1/live/x", tessel::INVALID, "RTMP: Unsupported URL"},
        // Nothing listens there.
        {fmt::format("rtmp://127.0.0.1:{}/live/x", testing_support::freeTcpPort()), tessel::GENERAL,
         "RTMP: Failed to open IO context for writing. "},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.url);
        try {
            RtmpPacketHandler sink(each.url, encoder.getCodecContext());
            ADD_FAILURE() << "accepted";
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, each.code);
            EXPECT_EQ(std::string(e.what()).rfind(each.text, 0), 0u) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(target));
}

// The stream key (after the application) and a password never reach a log line or an error text.
TEST(RtmpUrlMask, HidesTheStreamKeyAndPasswordButKeepsWhereTheStreamGoes) {
    const std::pair<const char*, const char*> cases[] = {
        {"rtmp://127.0.0.1:1935/live/s3cr3t", "rtmp://127.0.0.1:1935/live/***"},
        {"rtmps://a.example.com/live2/abcd-efgh-ijkl?x=1", "rtmps://a.example.com/live2/***"},
        {"rtmp://host/app/instance/key", "rtmp://host/app/***"},
        {"rtmp://host/app?key=s3cr3t", "rtmp://host/app***"},
        {"rtmp://user:pw@host:1935/live/key", "rtmp://user:***@host:1935/live/***"},
        {"rtmp://host/live", "rtmp://host/live"},
        {"rtmp://host", "rtmp://host"},
        {"rtmp://host?key", "rtmp://host***"},
        {"/data/take/x.flv", "***"},
        {"", "***"},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(maskStreamUrl(url), masked) << url;
    }
}

// --- encoder frame handler

// The output-rate gate on its own, without frames going through the queue.
struct GateProbe : EncoderFrameHandler {
    using EncoderFrameHandler::acceptsFrame;
    using EncoderFrameHandler::EncoderFrameHandler;
};

TEST_F(EncoderOutputTest, FileOutputEncodesAtTheOutputRateWhileProgressCountsEveryFrame) {
    const fs::path folder = dir_.path() / "take" / "cam11";
    ManualClock clock;
    auto handler = makeHandler(settingsFor(0, folder.string(), 10), 1000, clock);
    EXPECT_TRUE(handler->isRecordingHandler());
    EXPECT_EQ(handler->getName(), "NvEncEncoder");
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(handler->outputFile(), recording::encodedRecordingPath(folder, "h264"));

    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, 30);
    handler->start();
    offerFrames(*handler, clip, 200, clock); // two seconds at 100 fps
    handler->stop();
    EXPECT_EQ(handler->takeFinishedFrames().size(), 200u);

    // One frame in ten, from the first on: 0, 100, 200 ... 1900 ms.
    EXPECT_EQ(handler->encodedPacketCount(), 20u);
    const RecordingProgress* progress = handler->getRecordingProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->frameCount.load(), 200u);
    EXPECT_EQ(progress->timestamps.size(), 200u);
    EXPECT_EQ(progress->badFrameCount.load(), 0u);
    EXPECT_EQ(progress->fileExtension, tessel::EXTENSION_H264);
    EXPECT_EQ(progress->directory, folder);
    EXPECT_FALSE(progress->noFiles);
    EXPECT_EQ(progress->startTime, recordingOf(1).recordingTimestamp);

    handler.reset();
    const auto probed = encoder_test::probe(recording::encodedRecordingPath(folder, "h264"));
    EXPECT_EQ(probed.codecName, "h264");
    EXPECT_EQ(probed.width, static_cast<int>(kWidth));
    EXPECT_EQ(probed.decodedFrames, 20);
}

TEST_F(EncoderOutputTest, OutputRateGateFollowsTheMultiplesOfItsPeriod) {
    struct Case {
        const char* name;
        int32_t outputFps;
        std::vector<int64_t> arrivalsUs; // since start
        std::vector<bool> accepted;
    };
    const Case cases[] = {
        {"camera rate", -1, {0, 1, 2, 3}, {true, true, true, true}},
        // period 100 ms: accepted at 0, then from 100 ms, then from 200 ms (not from 150 + 100).
        {"10 fps",
         10,
         {0, 50, 99'999, 150'000, 199'999, 200'000, 450'000, 460'000},
         {true, false, false, true, false, true, true, false}},
        // 1000000 / 3 = 333333 us, truncated.
        {"3 fps", 3, {0, 333'332, 333'333, 666'665, 666'666}, {true, false, true, false, true}},
    };
    const auto clip = SyntheticClip::flat(pixel_format::kMono8, kWidth, kHeight, 10, 10, 10);
    const auto frame = cameraFrame(clip, 0);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ManualClock clock;
        GateProbe handler(kCameraId, &geometry_, taskFor(settingsFor(2, "", each.outputFps)),
                          recordingOf(1000), 256, 0, clock.clock());
        handler.start();
        int64_t now = 0;
        for (std::size_t i = 0; i < each.arrivalsUs.size(); ++i) {
            clock.advanceUs(each.arrivalsUs[i] - now);
            now = each.arrivalsUs[i];
            EXPECT_EQ(handler.acceptsFrame(frame, {}), each.accepted[i]) << "frame at " << now << " us";
        }
        handler.stop();
    }
}

TEST_F(EncoderOutputTest, DummyOutputEncodesAndDropsThePacketsAndIsNoRecording) {
    const fs::path folder = dir_.path() / "never";
    ManualClock clock;
    auto handler = makeHandler(settingsFor(2, folder.string()), 1000, clock);
    EXPECT_FALSE(handler->isRecordingHandler());
    EXPECT_EQ(handler->getRecordingProgress(), nullptr);
    EXPECT_TRUE(handler->outputFile().empty());
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, 30);
    handler->start();
    offerFrames(*handler, clip, 30, clock);
    handler->stop();
    EXPECT_EQ(handler->encodedPacketCount(), 30u);
    handler.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EncoderOutputTest, StopEncodesTheQueuedFramesAndTheFileEndsWithTheLastPackets) {
    const fs::path folder = dir_.path() / "queued";
    fs::create_directories(folder);
    // An existing folder is used and an old video in it replaced.
    std::ofstream(recording::encodedRecordingPath(folder, "h265")) << std::string(100000, 'x');
    ManualClock clock;
    auto handler = makeHandler(settingsFor(0, folder.string(), -1, tessel::H265_HEVC), 1000, clock);
    EXPECT_EQ(handler->getRecordingProgress()->fileExtension, tessel::EXTENSION_H265);
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, 30);
    handler->start();
    offerFrames(*handler, clip, 60, clock);
    handler->stop(); // most of the 60 frames are still queued here
    EXPECT_EQ(handler->encodedPacketCount(), 60u);
    handler.reset();
    const auto probed = encoder_test::probe(recording::encodedRecordingPath(folder, "h265"));
    EXPECT_EQ(probed.codecName, "hevc");
    EXPECT_EQ(probed.decodedFrames, 60);
}

TEST_F(EncoderOutputTest, TheRecordingTargetEndsTheEncoding) {
    const fs::path folder = dir_.path() / "target";
    ManualClock clock;
    auto handler = makeHandler(settingsFor(0, folder.string()), 25, clock);
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, 30);
    handler->start();
    offerFrames(*handler, clip, 40, clock);
    handler->stop();
    EXPECT_EQ(handler->getRecordingProgress()->frameCount.load(), 25u);
    EXPECT_EQ(handler->encodedPacketCount(), 24u); // the frame that reaches the target is counted only
}

TEST_F(EncoderOutputTest, AFullDiskShowsAsBadFramesOfTheRecording) {
    const fs::path folder = dir_.path() / "full";
    fs::create_directories(folder);
    fs::create_symlink("/dev/full", recording::encodedRecordingPath(folder, "h264"));
    ManualClock clock;
    auto handler = makeHandler(settingsFor(0, folder.string()), 1000, clock);
    const auto clip = SyntheticClip::moving(pixel_format::kMono8, kWidth, kHeight, 30);
    LogCapture log;
    handler->start();
    offerFrames(*handler, clip, 20, clock);
    handler->stop();
    EXPECT_EQ(handler->encodedPacketCount(), 20u);
    EXPECT_EQ(handler->getRecordingProgress()->badFrameCount.load(), 20u);
    EXPECT_EQ(handler->getRecordingProgress()->frameCount.load(), 20u);
    bool logged = false;
    for (const auto& line : log.lines()) {
        logged = logged || line.find("Handling encoded packets failed: Failed to write an encoded packet") !=
                               std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(EncoderOutputTest, SetUpFailuresThrowTheirCodesAndLeaveNothingBehind) {
    const fs::path blocker = dir_.path() / "a-file";
    std::ofstream(blocker) << "x";
    const fs::path occupied = dir_.path() / "occupied";
    fs::create_directories(recording::encodedRecordingPath(occupied, "h264"));

    // A listening socket that counts connections: the H.265 stream must be refused before connecting.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = fmt::format("rtmp://127.0.0.1:{}/live/hevc", ntohs(address.sin_port));

    struct Case {
        const char* name;
        NvencSettings settings;
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {"output rate 0", settingsFor(0, (dir_.path() / "rate").string(), 0), tessel::INVALID,
         "Invalid output framerate. Got 0"},
        {"folder under a file", settingsFor(0, (blocker / "sub").string()), tessel::FILE_IO,
         "Failed to create output path '" + (blocker / "sub").string() +
             "' for recording:2024_06_01_08_15_30_125"},
        {"empty folder name", settingsFor(0, ""), tessel::FILE_IO, "Failed to create output path ''"},
        {"video file taken by a folder", settingsFor(0, occupied.string()), tessel::FILE_IO,
         "Failed to open the encoded recording file"},
        {"H.265 to RTMP", settingsFor(1, url, -1, tessel::H265_HEVC), tessel::NOT_SUPPORTED,
         "Codec 'H265_HEVC' not supported by RTMP. Must use h.264."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        try {
            makeHandler(each.settings);
            ADD_FAILURE() << "built";
        } catch (const TarnException& e) {
            EXPECT_EQ(e.code, each.code);
            EXPECT_EQ(std::string(e.what()).rfind(each.text, 0), 0u) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(dir_.path() / "rate"));
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0); // nobody connected
    ::close(listener);
}

} // namespace
