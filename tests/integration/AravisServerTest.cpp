// A real GigE Vision peer through the real server: Aravis's fake camera on 127.0.0.1, reached by the camera
// SDK's Aravis backend beside a simulated camera. Discovery, the device's parameters, streaming, a DirectIO
// recording checked against the fake camera's pattern, the live thumbnail, and the loss of the device.

#include "FakeGvCamera.h"
#include "PollUntil.h"
#include "SampleRecords.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "media/ThumbnailDecimator.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ImagePacketReceiver.h"
#include "tessel/Records.h"

#include <Quorvane/ZytTypes.h>
#include <quorvane_sim/SimRig.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::FakeGvCamera;
using testing_support::pollUntil;
using testing_support::readFile;
using testing_support::ServerProcess;
using testing_support::ServerSession;
namespace fs = std::filesystem;

namespace {

// Serial of the simulated camera that runs beside the fake GigE camera; the second test opens and
// streams it after the fake camera is killed, to show the rest of the server still answers.
constexpr tessel::serial_id_t kSimSerial = 62000001;
constexpr uint32_t kWidth = 256; // 64 KiB frames: whole disk blocks, as the DirectIO writer needs
constexpr uint32_t kHeight = 256;
// Frames to record. Each one is checked pixel by pixel against the fake camera's pattern, and its
// phase against the frame before it.
constexpr uint32_t kFrames = 100;

std::string rigJson() {
    auto rig =
        nlohmann::json::parse(testing_support::simRigJson({{.serial = kSimSerial, .frameRate = 50}}, 62));
    rig["aravis"] = {{"interfaces", {"127.0.0.1"}}};
    return rig.dump();
}

// Reads the first four bytes of a parameter's value buffer as a host-order uint32. The memcpy
// avoids a type-punned or unaligned read of the char buffer.
uint32_t uint32Of(const tessel::CAMERA_PARAMETER& p) {
    uint32_t v = 0;
    std::memcpy(&v, p.value, sizeof v);
    return v;
}

// Each test gets its own fake camera, rig directory and server. Members are destroyed in reverse
// order of declaration, so the server in session_ goes first, then the rig directory, then the
// fake camera.
class AravisServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the test rather than failing it when the fake camera program cannot run on this
        // machine; the message names the package that provides it.
        if (!fake_.running()) {
            GTEST_SKIP() << testing_support::kFakeCameraProgram
                         << " does not run here (package aravis-tools)";
        }
        // The temporary stream is flushed and closed at the end of this statement. So the file is
        // complete before the server is started with its path in QUORVANE_SIM_CONFIG.
        std::ofstream(rigDir_.path() / "rig.json") << rigJson();
        // session_ is optional so that no server is started when the test was skipped above.
        session_.emplace(ServerProcess::Options{
            .environment = {{"QUORVANE_SIM_CONFIG", (rigDir_.path() / "rig.json").string()}}});
        // Both the simulated camera and the fake camera must be discovered before a test runs;
        // waitDiscovered returns how many it saw.
        ASSERT_EQ(testing_support::waitDiscovered(session_->client, 2), 2u);
    }

    // An ASSERT inside this void helper returns only from the helper. The calling test goes on
    // after a failed open, with the failure recorded.
    void open() {
        tessel::OpenCameraRequestInfo request;
        request.serial = serial_;
        ASSERT_EQ(testing_support::openWhenDiscovered(session_->client, request).result.error,
                  tessel::SUCCESS);
    }

    // The GET_PARAMETER_LIST reply carries only the count n. The n records follow as raw bytes, n
    // * sizeof(CAMERA_PARAMETER), read by a second receive. If that receive yields nothing, the
    // map stays empty; a name that appears twice keeps its last record.
    std::map<std::string, tessel::CAMERA_PARAMETER> parameterList() {
        const auto reply = session_->ask(GET_PARAMETER_LIST, serial_);
        EXPECT_EQ(reply.header.error, tessel::SUCCESS);
        const int32_t n = reply.as<int32_t>();
        const auto raw =
            session_->client.receiveRaw(static_cast<std::size_t>(n) * sizeof(tessel::CAMERA_PARAMETER));
        std::map<std::string, tessel::CAMERA_PARAMETER> byName;
        if (raw) {
            for (int32_t i = 0; i < n; ++i) {
                tessel::CAMERA_PARAMETER record;
                // Each record is copied out at offset i * sizeof record, so the struct is never
                // read in place from a buffer that may not be aligned for it.
                std::memcpy(static_cast<void*>(&record), raw->data() + i * sizeof record, sizeof record);
                byName[tessel::readText(record.name)] = record;
            }
        }
        return byName;
    }

    // Finds this camera's entry in the whole system status by comparing cameraId with serial_ cast
    // to int32. If there is no entry, it records a non-fatal failure and returns a
    // value-initialized status.
    tessel::THUMBNAIL_CAMERA_STATUS status() {
        const auto reply = session_->ask(GET_TARN_STATUS);
        const auto& system = reply.as<tessel::SystemStatus>();
        for (std::size_t i = 0; i < system.cameras.size(); ++i) {
            if (system.cameras[i].cameraId == static_cast<int32_t>(serial_)) {
                return system.cameras[i];
            }
        }
        ADD_FAILURE() << "no status of " << serial_;
        return {};
    }

    void startStreaming() {
        tessel::StreamingRequestInfo streaming;
        streaming.serial = serial_;
        ASSERT_EQ(session_->ask(START_STREAMING, streaming).header.error, tessel::SUCCESS);
    }

    // Checked in SetUp, so the fake camera is started as the fixture is constructed, before any
    // server exists.
    FakeGvCamera fake_;
    const tessel::serial_id_t serial_ = quorvane_sim::deviceSerialFromText("GV01");
    testing_support::TempDir rigDir_;
    std::optional<ServerSession> session_;
};

TEST_F(AravisServer, TheFakeCameraIsListedOpenedConfiguredRecordedAndPreviewed) {
    using CameraList = tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>;
    // Maps the discovery list by serial, so the checks below do not depend on the order in which
    // the server lists the cameras.
    const auto config = session_->ask(GET_CAMERA_CONFIG);
    std::map<tessel::serial_id_t, tessel::CameraDiscoveryInfo> listed;
    for (const auto& entry : config.as<CameraList>()) {
        listed[entry.camera.serial] = entry;
    }
    ASSERT_TRUE(listed.contains(kSimSerial));
    ASSERT_TRUE(listed.contains(serial_));
    EXPECT_EQ(tessel::readText(listed[serial_].modelName), "Fake");
    EXPECT_EQ(tessel::readText(listed[serial_].camera.ip), "127.0.0.1");
    EXPECT_EQ(tessel::readText(listed[serial_].nicName), "lo");

    open();
    // The device's own features with their types and ranges; a float stays out of the list as on any camera.
    auto parameters = parameterList();
    ASSERT_TRUE(parameters.contains("Width"));
    EXPECT_EQ(parameters["Width"].dataType, ParamTypeUInt32);
    EXPECT_FALSE(tessel::readText(parameters["Width"].category).empty());
    ASSERT_TRUE(parameters.contains("PixelFormat"));
    EXPECT_EQ(parameters["PixelFormat"].dataType, ParamTypeEnumeration);
    EXPECT_NE(std::string(parameters["PixelFormat"].enumRange).find("Mono8"), std::string::npos);
    EXPECT_TRUE(parameters.contains("Exposure"));
    EXPECT_TRUE(parameters.contains("FrameRate"));
    EXPECT_FALSE(parameters.contains("ExposureTimeAbs"));
    EXPECT_FALSE(parameters.contains("LUTEnable")) << "the fake camera has no look-up table";

    // All four values go in one SET_PARAMETERS request. The list is read back afterwards to
    // confirm that the device itself took each value.
    SetParametersRequestInfo set;
    set.serial = serial_;
    for (const auto& p : {testing_support::uint32Parameter("Width", kWidth),
                          testing_support::uint32Parameter("Height", kHeight),
                          testing_support::uint32Parameter("Exposure", 2000),
                          testing_support::uint32Parameter("FrameRate", 100)}) {
        set.parameters.push_back(p);
    }
    ASSERT_EQ(session_->ask(SET_PARAMETERS, set).as<tessel::SetParametersResponseInfo>().error,
              tessel::SUCCESS);
    parameters = parameterList();
    EXPECT_EQ(uint32Of(parameters["Width"]), kWidth);
    EXPECT_EQ(uint32Of(parameters["Height"]), kHeight);
    EXPECT_EQ(uint32Of(parameters["Exposure"]), 2000u);
    EXPECT_EQ(uint32Of(parameters["FrameRate"]), 100u);
    // The fake camera scales its ramp by the exposure over 10 ms: back to 10 ms, the pattern is the plain
    // one.
    set.parameters.clear();
    set.parameters.push_back(
        testing_support::uint32Parameter("Exposure", testing_support::kFakeCameraPlainExposureUs));
    ASSERT_EQ(session_->ask(SET_PARAMETERS, set).as<tessel::SetParametersResponseInfo>().error,
              tessel::SUCCESS);

    startStreaming();
    tessel::THUMBNAIL_CAMERA_STATUS flowing;
    // Waits up to 5 s, polling every 50 ms, for a nonzero frame interval, which shows frames are
    // reaching the server. flowing keeps the last status read.
    pollUntil([&] { return (flowing = status()).frameInterval10thUs != 0; }, 5s, 50ms);
    EXPECT_TRUE(flowing.isOpen);
    ASSERT_GT(flowing.frameInterval10thUs, 0u);
    // The status carries the last interval only, and a fake camera that a loaded machine held back sends its
    // next frames close together: the median of several readings tells its rate.
    std::vector<double> rates;
    // Nine readings 30 ms apart. A reading of zero is skipped rather than counted as an infinite
    // rate.
    for (int reading = 0; reading < 9; ++reading) {
        if (const auto interval = status().frameInterval10thUs; interval > 0) {
            // The interval is in tenths of a microsecond, so the rate is 1e7 / interval: for
            // example 100000 (10 ms) gives 100 fps.
            rates.push_back(1e7 / static_cast<double>(interval));
        }
        // The readings spread over a few frame intervals.
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_FALSE(rates.empty());
    // nth_element puts the median at index size / 2. With nine readings that is index 4; with an
    // even count it is the upper of the two middle values.
    std::ranges::nth_element(rates, rates.begin() + static_cast<std::ptrdiff_t>(rates.size() / 2));
    const double fps = rates[rates.size() / 2];
    // The camera was set to 100 fps. The loose bounds of 40 to 250 allow for a busy machine.
    EXPECT_GT(fps, 40.0);
    EXPECT_LT(fps, 250.0);

    // The receiver binds a local UDP port, and the server is told to send thumbnails there. With
    // sizeFactor 2, each side comes out a quarter as long, 64 x 64, as the checks below expect.
    tessel::UdpImageReceiver receiver;
    StartThumbnailRequestInfo thumbnail{};
    thumbnail.serial = serial_;
    thumbnail.udpPort = receiver.port();
    thumbnail.sizeFactor = 2;
    thumbnail.thumbnailFps = 10;
    ASSERT_EQ(session_->ask(START_THUMBNAIL, thumbnail).header.error, tessel::SUCCESS);

    testing_support::TempDir data;
    tessel::StartRecordingRequestInfo record;
    record.streaming.serial = serial_;
    record.common.framesToSave = kFrames;
    record.common.recordingTimestamp = {2026, 12, 13, 16, 0, 0, 0};
    RecordingTaskInfo& task = record.tasks.emplace_back();
    task.type = FileSaving;
    task.fileSaving = tessel::FileSavingStartInfo{};
    task.fileSaving.writeType = DirectIO;
    GeneralUtility::CopyStringToCharArray(data.path().string(), task.fileSaving.paths.emplace_back());
    const auto started = session_->ask(START_RECORD, record).as<tessel::StartRecordingResponseInfo>();
    ASSERT_EQ(started.result.error, tessel::SUCCESS) << tessel::readText(started.result.message);

    std::vector<tessel::ReceivedImage> previews;
    auto info = session_->ask(GET_CURRENT_RECORD_INFO, serial_).as<tessel::RecordingProgressUpdate>();
    // Collects thumbnails while the recording is active, for at most 30 s. waitImage's 50 ms
    // timeout also paces the progress queries.
    for (const auto end = std::chrono::steady_clock::now() + 30s;
         info.isActive && std::chrono::steady_clock::now() < end;) {
        if (auto image = receiver.waitImage(50ms)) {
            previews.push_back(std::move(*image));
        }
        info = session_->ask(GET_CURRENT_RECORD_INFO, serial_).as<tessel::RecordingProgressUpdate>();
    }
    // Waits until the server reports all kFrames saved before stopping, so STOP_RECORD does not
    // cut the recording short.
    EXPECT_EQ(session_->waitSaved(serial_, kFrames).framesSaved, kFrames);
    const auto stopped = session_->ask(STOP_RECORD, serial_).as<tessel::StopRecordingResponseInfo>();
    ASSERT_EQ(stopped.error, tessel::SUCCESS);
    EXPECT_EQ(stopped.metadata.countFrames, kFrames);
    // On failure, the server's output is printed to help explain the bad frames.
    EXPECT_EQ(stopped.metadata.badFrames, 0u) << session_->server.output();
    EXPECT_EQ(stopped.metadata.width, kWidth);
    EXPECT_EQ(stopped.metadata.height, kHeight);
    EXPECT_EQ(tessel::readText(stopped.metadata.cameraModel), "Fake");

    // 100 files of exactly one frame each, every one the fake camera's ramp, each one step on from the last.
    const fs::path group = data.path() / "0000000";
    std::vector<std::string> frames;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const fs::path file = group / fmt::format("frame{:010}.raw", i);
        ASSERT_TRUE(fs::exists(file)) << file;
        ASSERT_EQ(fs::file_size(file), uint64_t{kWidth} * kHeight) << file;
        frames.push_back(readFile(file));
    }
    // A file numbered kFrames would mean more frames were written than requested.
    EXPECT_FALSE(fs::exists(group / fmt::format("frame{:010}.raw", kFrames)));
    for (uint32_t i = 0; i < kFrames; ++i) {
        // The first pixel of each frame is its phase, and each frame steps one past the frame
        // before modulo 255: for example, 254 is followed by (254 + 1) % 255 = 0.
        const auto phase = static_cast<uint8_t>(frames[i][0]);
        if (i > 0) {
            EXPECT_EQ(phase, (static_cast<uint8_t>(frames[i - 1][0]) + 1) % 255) << "frame " << i;
        }
        // Counts mismatched pixels instead of asserting on each one, so a bad frame gives one
        // failure with its index rather than thousands.
        int wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                wrong += static_cast<uint8_t>(frames[i][y * kWidth + x]) !=
                                 testing_support::fakeCameraPixel(x, y, phase)
                             ? 1
                             : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "frame " << i;
    }
    EXPECT_TRUE(fs::exists(data.path() / "meta.json"));
    const std::string timestamps = readFile(data.path() / "timestamps.txt");
    // timestamps.txt must hold exactly one line per recorded frame.
    EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), '\n'), static_cast<long>(kFrames));

    // A thumbnail sent while the recording ran is the decimation of one of the recorded frames.
    ASSERT_FALSE(previews.empty());
    // Decimates every recorded frame by factor 2, with a fresh decimator each time, and copies
    // width * height bytes out of its buffer. The size argument is given as height, width, pixel
    // format.
    std::vector<std::vector<uint8_t>> decimated;
    for (const auto& recorded : frames) {
        ThumbnailDecimator decimator(kWidth, kHeight);
        const auto size = decimator.decimate(recorded.data(), {kHeight, kWidth, GVSP_PIX_MONO8}, 2);
        decimated.emplace_back(decimator.getBuffer(),
                               decimator.getBuffer() + uint64_t{size.width} * size.height);
    }
    // Every thumbnail must be 64 x 64. At least one must match a decimated recorded frame byte for
    // byte; once one has matched, the || skips further searches.
    bool compared = false;
    for (const auto& preview : previews) {
        EXPECT_EQ(preview.header.width, kWidth / 4);
        EXPECT_EQ(preview.header.height, kHeight / 4);
        compared =
            compared || std::find(decimated.begin(), decimated.end(), preview.pixels) != decimated.end();
    }
    EXPECT_TRUE(compared) << previews.size() << " thumbnails, none of a recorded frame";
}

TEST_F(AravisServer, AKilledCameraIsReportedLostWhileTheServerGoesOn) {
    open();
    startStreaming();
    // Frames must be flowing before the kill, so that what is lost is a streaming device.
    pollUntil([&] { return status().frameInterval10thUs != 0; }, 5s, 50ms);
    fake_.kill();
    // The server must notice the dead device through its heartbeat within 20 s, and afterwards
    // report it as not open.
    EXPECT_TRUE(session_->server.waitForOutput("Heartbeat timer expired", 20s));
    EXPECT_FALSE(status().isOpen);

    // The server answers, and its simulated camera streams as before.
    tessel::OpenCameraRequestInfo request;
    request.serial = kSimSerial;
    EXPECT_EQ(testing_support::openWhenDiscovered(session_->client, request).result.error, tessel::SUCCESS);
    tessel::StreamingRequestInfo streaming;
    streaming.serial = kSimSerial;
    EXPECT_EQ(session_->ask(START_STREAMING, streaming).header.error, tessel::SUCCESS);
    // Closing the lost camera still answers SUCCESS.
    EXPECT_EQ(session_->ask(CLOSE_CAMERA, serial_).header.error, tessel::SUCCESS);
}

} // namespace
