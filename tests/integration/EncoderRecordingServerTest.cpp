// Recordings with the video-encoder task through the real server on the emulated GPU: a 100 fps simulated
// camera encoded to a file at 10 fps, streamed to a real nginx RTMP server on 127.0.0.1, or encoded to no
// output; refused and failing set-ups. Files and streams are read back with ffprobe.

#include "PollUntil.h"
#include "RtmpServer.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::readFile;
using testing_support::RtmpServer;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kCameraFps = 100;
constexpr tessel::serial_id_t kSerial = 52000001;

std::string rigJson() {
    return testing_support::simRigJson({{.serial = kSerial,
                                         .width = kWidth,
                                         .height = kHeight,
                                         .pixelFormat = "BayerRG8",
                                         .frameRate = kCameraFps,
                                         .model = "QV-2300C"}},
                                       102);
}

// ffprobe's JSON for a file: its streams, and with `packets` every packet in file order.
nlohmann::json ffprobe(const fs::path& file, bool packets) {
    std::vector<std::string> arguments{
        "ffprobe",
        "-v",
        "error",
        "-count_frames",
        "-show_entries",
        std::string("stream=index,codec_type,codec_name,width,height,sample_rate,channels,nb_read_frames") +
            (packets ? ":packet=stream_index,pts,dts" : ""),
        "-of",
        "json",
        file.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "ffprobe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof(buffer))) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (spawned != 0) {
        return {};
    }
    ::waitpid(child, nullptr, 0);
    return nlohmann::json::parse(output, nullptr, false);
}

const nlohmann::json* streamOf(const nlohmann::json& probed, const std::string& type) {
    if (!probed.is_object() || !probed.contains("streams")) {
        return nullptr;
    }
    for (const auto& stream : probed.at("streams")) {
        if (stream.value("codec_type", "") == type) {
            return &stream;
        }
    }
    return nullptr;
}

tessel::StartRecordingRequestInfo encoderRequest(uint32_t frames, int32_t outputKind,
                                                 const std::string& output, int32_t outputFps = -1,
                                                 tessel::NvencCodec codec = tessel::H264_AVC) {
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = kSerial;
    request.common.framesToSave = frames;
    request.common.recordingTimestamp = {2024, 7, 2, 14, 5, 0, 500};
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = CudaProcessing;
    task.cudaTask = tessel::CudaTaskInfo{};
    task.cudaTask.cudaDeviceId = 0;
    task.cudaTask.taskType = tessel::CUDA_TASK_NVENC;
    NvencSettings& nvenc = task.cudaTask.settings.nvenc;
    nvenc = NvencSettings{};
    nvenc.codec = codec;
    nvenc.bitrateKbps = 2000;
    nvenc.resolutionFactor = 0;
    nvenc.outputFps = outputFps;
    nvenc.outputKind = outputKind;
    GeneralUtility::CopyStringToCharArray(output, nvenc.outputPath);
    return request;
}

class EncoderRecordingServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ready);
        tessel::OpenCameraRequestInfo open;
        open.serial = kSerial;
        open.configuration.gpuDeviceId = 0;
        ASSERT_EQ(testing_support::openWhenDiscovered(session_.client, open).result.error, tessel::SUCCESS);
    }

    tessel::StartRecordingResponseInfo start(const tessel::StartRecordingRequestInfo& request) {
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        list->push_back(request);
        const auto reply = session_.ask(START_RECORD_LIST, *list);
        const auto& responses = reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>();
        EXPECT_EQ(responses.size(), 1u);
        return responses.size() == 1 ? responses[0] : tessel::StartRecordingResponseInfo{};
    }

    tessel::StopRecordingResponseInfo stop() {
        SerialList list;
        list.push_back(kSerial);
        const auto reply = session_.ask(STOP_RECORD_LIST, list);
        const auto& responses = reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>();
        EXPECT_EQ(responses.size(), 1u);
        return responses.size() == 1 ? responses[0] : tessel::StopRecordingResponseInfo{};
    }

    tessel::RecordingProgressUpdate recordInfo() {
        return session_.ask(GET_CURRENT_RECORD_INFO, kSerial).as<tessel::RecordingProgressUpdate>();
    }

    tessel::RecordingProgressUpdate waitInactive() {
        tessel::RecordingProgressUpdate info;
        pollUntil([&] { return !(info = recordInfo()).isActive; }, 30s, 20ms);
        return info;
    }

    testing_support::SimRigFile rig_{rigJson()};
    testing_support::TempDir dataDir_;
    testing_support::ServerSession session_{rig_.serverOptions({{"LUMORA_GPU_EMULATION", "1"}}), 30s};
};

TEST_F(EncoderRecordingServer, FileAtTenFramesASecondHoldsEveryTenthFrameWhileTheProgressCountsThemAll) {
    constexpr uint32_t kFrames = 300; // three seconds of the camera
    const fs::path folder = dataDir_.path() / "take1" / "cam";
    const auto requested = std::chrono::steady_clock::now();
    const auto started = start(encoderRequest(kFrames, 0, folder.string(), 10));
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);

    const auto done = session_.waitSaved(kSerial, kFrames);
    EXPECT_FALSE(done.isActive);
    EXPECT_EQ(done.framesToSave, kFrames);
    EXPECT_EQ(done.framesSaved, kFrames);

    const auto stopped = stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - requested).count();
    EXPECT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.metadata.countFrames, kFrames);
    EXPECT_EQ(stopped.metadata.badFrames, 0u);
    EXPECT_EQ(stopped.metadata.recordingExtension, tessel::EXTENSION_H264);
    EXPECT_EQ(stopped.metadata.width, kWidth);

    const auto meta = nlohmann::json::parse(readFile(folder / "meta.json"));
    EXPECT_EQ(meta.at("countFrames"), kFrames);
    EXPECT_EQ(meta.at("recordingExtension"), "h264");
    const std::string timestamps = readFile(folder / "timestamps.txt");
    EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), '\n'), static_cast<long>(kFrames));

    // Three seconds at 10 frames a second. The gate goes by when a frame reaches it: at most one frame per
    // 100 ms from the start's request to the stop's reply. A loaded machine hands some frames over in bursts,
    // which the gate thins out further (23 of 30 seen), so the least is half; EncoderOutputTest checks the
    // gate itself on a clock of its own.
    const auto probed = ffprobe(folder / "recording.h264", false);
    const auto* video = streamOf(probed, "video");
    ASSERT_NE(video, nullptr) << probed.dump();
    EXPECT_EQ(video->at("codec_name"), "h264");
    EXPECT_EQ(video->at("width"), kWidth);
    EXPECT_EQ(video->at("height"), kHeight);
    const int frames = std::stoi(video->at("nb_read_frames").get<std::string>());
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, static_cast<int>(seconds * 10) + 1) << seconds << " s";
}

TEST_F(EncoderRecordingServer, RtmpStreamReachesTheServerAsFlvWithSilentAudio) {
    RtmpServer rtmp;
    ASSERT_TRUE(rtmp.waitListening()) << rtmp.log();
    // A stream is no recording: it runs until the stop, whatever the target.
    const auto startedAt = std::chrono::steady_clock::now();
    const auto started = start(encoderRequest(100, 1, rtmp.url("cam52"), 25));
    const auto repliedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);
    // Until the first frame the start's record says so (active, no limit); every dispatched frame then
    // writes the record of a camera without a recording handler (inactive, no target).
    const auto first = recordInfo();
    EXPECT_EQ(first.framesToSave, first.isActive ? 0xFFFFFFFFu : 0u);
    // The stream's length is the subject: the packets are counted against it below.
    std::this_thread::sleep_for(2500ms);
    // The camera streams at least from the start's reply to the stop's request, and at most from the start's
    // request to the stop's reply (on a loaded machine the start alone took over a second).
    const double leastSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - repliedAt).count();
    const auto stopped = stop();
    const double mostSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
    EXPECT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.metadata.recordingExtension, tessel::EXTENSION_NONE);
    ASSERT_TRUE(rtmp.waitDisconnected()) << rtmp.log();
    EXPECT_EQ(rtmp.connectionCount(), 1);

    const auto probed = ffprobe(rtmp.recording("cam52"), true);
    const auto* video = streamOf(probed, "video");
    const auto* audio = streamOf(probed, "audio");
    ASSERT_NE(video, nullptr) << probed.dump();
    ASSERT_NE(audio, nullptr) << probed.dump();
    EXPECT_EQ(video->at("codec_name"), "h264");
    EXPECT_EQ(video->at("width"), kWidth);
    EXPECT_EQ(audio->at("codec_name"), "mp3");
    EXPECT_EQ(audio->at("sample_rate"), "44100");
    EXPECT_EQ(audio->at("channels"), 1);

    // Video every 40 ms (both tracks moved by the MP3 encoder's priming delay); the audio is interleaved by
    // time and keeps level with it.
    const int videoIndex = video->at("index").get<int>();
    int64_t lastDts = std::numeric_limits<int64_t>::min();
    int64_t firstVideoPts = 0;
    int64_t lastVideoPts = -1;
    int64_t lastAudioPts = -1;
    std::size_t videoPackets = 0;
    for (const auto& packet : probed.at("packets")) {
        const int64_t pts = packet.at("pts").get<int64_t>();
        const int64_t dts = packet.at("dts").get<int64_t>();
        EXPECT_GE(dts, lastDts);
        lastDts = dts;
        if (packet.at("stream_index").get<int>() == videoIndex) {
            if (videoPackets == 0) {
                firstVideoPts = pts;
                EXPECT_LE(pts, 30);
            }
            EXPECT_EQ(pts - firstVideoPts, static_cast<int64_t>(videoPackets) * 40);
            lastVideoPts = pts;
            ++videoPackets;
        } else {
            lastAudioPts = pts;
        }
    }
    // 25 a second while the camera streamed.
    EXPECT_GE(static_cast<double>(videoPackets), leastSeconds * 25 * 0.7);
    EXPECT_LE(static_cast<double>(videoPackets), mostSeconds * 25 + 2);
    EXPECT_GT(lastAudioPts, lastVideoPts - 200); // the MP3 encoder holds its last frames
    EXPECT_LT(lastAudioPts, lastVideoPts + 30);
}

TEST_F(EncoderRecordingServer, H265OverRtmpIsRefusedBeforeAnyConnection) {
    RtmpServer rtmp;
    ASSERT_TRUE(rtmp.waitListening()) << rtmp.log();
    const auto started = start(encoderRequest(100, 1, rtmp.url("hevc"), -1, tessel::H265_HEVC));
    EXPECT_EQ(started.result.error, tessel::NOT_SUPPORTED);
    EXPECT_NE(
        tessel::readText(started.result.message)
            .find("Error trying to configure cuda task: Codec 'H265_HEVC' not supported by RTMP. Must use "
                  "h.264."),
        std::string::npos)
        << tessel::readText(started.result.message);
    EXPECT_FALSE(recordInfo().isActive);
    // A start connects before it replies, and the RTMP server takes connections in turn: a probe made now is
    // the first it sees unless the refused start connected.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(rtmp.port());
    ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    pollUntil([&] { return rtmp.connectionCount() != 0; }, 10s, 10ms);
    ::close(probe);
    EXPECT_EQ(rtmp.connectionCount(), 1);
    EXPECT_EQ(stop().error, tessel::PERMISSION);
}

// A server that takes the TCP connection but never answers the RTMP handshake (as a dead or firewalled host
// behind a proxy would) fails the start within the connection's time-out instead of holding the request
// thread; the stream key stays out of the server's log.
TEST_F(EncoderRecordingServer, ASilentRtmpServerFailsTheStartInsteadOfHoldingTheRequestThread) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // the kernel completes the handshake; nobody ever answers
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);

    const auto started =
        start(encoderRequest(100, 1, fmt::format("rtmp://127.0.0.1:{}/live/s3cr3t-key", port)));
    ::close(listener);
    EXPECT_EQ(started.result.error, tessel::GENERAL);
    const std::string message = tessel::readText(started.result.message);
    EXPECT_NE(message.find("RTMP: Failed to open IO context for writing. Connection timed out"),
              std::string::npos)
        << message;
    EXPECT_FALSE(recordInfo().isActive); // the request thread answers again
    const std::string output = session_.server.output();
    EXPECT_NE(output.find(fmt::format("Output RTMP URL = 'rtmp://127.0.0.1:{}/live/***'", port)),
              std::string::npos);
    EXPECT_EQ(output.find("s3cr3t-key"), std::string::npos);
}

TEST_F(EncoderRecordingServer, DummyOutputMakesNoFolderAndIsNoRecording) {
    const fs::path folder = dataDir_.path() / "dummy";
    const auto started = start(encoderRequest(100, 2, folder.string()));
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);
    // Not a recording handler: no target to count towards. Until the first frame the start's record says so
    // (active, no limit); every dispatched frame then writes the record of a camera without a recording
    // handler (inactive, no target). Which of the two the first question meets depends on the frame timing.
    const auto first = recordInfo();
    EXPECT_EQ(first.framesToSave, first.isActive ? 0xFFFFFFFFu : 0u);
    const auto later = waitInactive();
    EXPECT_FALSE(later.isActive);
    EXPECT_EQ(later.framesToSave, 0u);
    const auto stopped = stop();
    EXPECT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.metadata.countFrames, 0u);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EncoderRecordingServer, UnusableOutputFailsTheStartAndLeavesNoHandlerBehind) {
    const fs::path blocker = dataDir_.path() / "a-file";
    std::ofstream(blocker) << "x";
    const fs::path occupied = dataDir_.path() / "occupied";
    fs::create_directories(occupied / "recording.h264");
    struct Case {
        const char* name;
        tessel::StartRecordingRequestInfo request;
        tessel::Error error;
        std::string message;
    };
    const Case cases[] = {
        {"folder under a file", encoderRequest(100, 0, (blocker / "cam").string()), tessel::FILE_IO,
         "Failed to create output path '" + (blocker / "cam").string() +
             "' for recording:2024_07_02_14_05_00_500"},
        {"video file taken by a folder", encoderRequest(100, 0, occupied.string()), tessel::FILE_IO,
         "Failed to open the encoded recording file '" + (occupied / "recording.h264").string() +
             "' for writing."},
        {"not an RTMP URL", encoderRequest(100, 1, (dataDir_.path() / "x.flv").string()), tessel::INVALID,
         "RTMP: Unsupported URL"},
        {"output rate 0", encoderRequest(100, 0, (dataDir_.path() / "rate").string(), 0), tessel::INVALID,
         "Invalid output framerate. Got 0"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto started = start(each.request);
        EXPECT_EQ(started.result.error, each.error);
        const std::string message = tessel::readText(started.result.message);
        EXPECT_NE(message.find("Error trying to configure cuda task: " + each.message), std::string::npos)
            << message;
        EXPECT_FALSE(recordInfo().isActive);
    }
    EXPECT_FALSE(fs::exists(dataDir_.path() / "x.flv"));

    // Nothing stayed registered: the next recording records its own frames into its own folder.
    const fs::path good = dataDir_.path() / "good";
    const auto started = start(encoderRequest(50, 0, good.string()));
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);
    EXPECT_EQ(session_.waitSaved(kSerial, 50).framesSaved, 50u);
    const auto stopped = stop();
    EXPECT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.metadata.countFrames, 50u);
    EXPECT_TRUE(fs::exists(good / "meta.json"));
    EXPECT_GT(fs::file_size(good / "recording.h264"), 0u);
    EXPECT_FALSE(fs::exists(occupied / "meta.json"));
}

TEST_F(EncoderRecordingServer, AFailingDiskShowsInTheRecordingsBadFrames) {
    const fs::path folder = dataDir_.path() / "full";
    fs::create_directories(folder);
    fs::create_symlink("/dev/full", folder / "recording.h264");
    const auto started = start(encoderRequest(50, 0, folder.string()));
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);
    EXPECT_EQ(session_.waitSaved(kSerial, 50).framesSaved, 50u);
    const auto stopped = stop();
    EXPECT_EQ(stopped.metadata.countFrames, 50u);
    // Every packet was lost; at most the frame that reached the target was never encoded.
    EXPECT_GE(stopped.metadata.badFrames, 49u);
    const auto meta = nlohmann::json::parse(readFile(folder / "meta.json"));
    EXPECT_EQ(meta.at("badFrames"), stopped.metadata.badFrames);
}

} // namespace
