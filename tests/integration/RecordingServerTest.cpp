// Recording four simulated cameras to disk through the real server: START_RECORD_LIST, the record info while
// it runs, the stop at the target, STOP_RECORD_LIST with the metadata, record limits and failed starts.

#include "PollUntil.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>

using namespace std::chrono_literals;
using testing_support::readFile;
namespace fs = std::filesystem;

namespace {

// Small Mono8 sensors at a high rate, so 1000 frames take two seconds. 64 x 64 bytes is a
// whole number of disk blocks, as the DirectIO writer needs.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;
constexpr uint64_t kFrameBytes = kWidth * kHeight;
constexpr tessel::serial_id_t kCameras[] = {51000001, 51000002, 51000003, 51000004};
constexpr tessel::serial_id_t kUnknown = 59999999;

std::string rigJson(double frameRate, const nlohmann::json& extra) {
    std::vector<testing_support::SimCamera> cameras;
    for (const auto serial : kCameras) {
        cameras.push_back(
            {.serial = serial, .width = kWidth, .height = kHeight, .frameRate = frameRate, .extra = extra});
    }
    return testing_support::simRigJson(cameras, 101);
}

tessel::StartRecordingRequestInfo fileSavingRequest(tessel::serial_id_t serial, uint32_t frames,
                                                    FileWriteType writeType, const fs::path& folder) {
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = serial;
    request.common.framesToSave = frames;
    request.common.recordingTimestamp = {2024, 5, 17, 10, 30, 0, 250};
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = FileSaving;
    task.fileSaving = tessel::FileSavingStartInfo{};
    task.fileSaving.writeType = writeType;
    if (!folder.empty()) {
        GeneralUtility::CopyStringToCharArray(folder.string(), task.fileSaving.paths.emplace_back());
    }
    return request;
}

void addCudaTask(tessel::StartRecordingRequestInfo& request, int32_t taskType) {
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = CudaProcessing;
    task.cudaTask = tessel::CudaTaskInfo{};
    task.cudaTask.taskType = taskType;
}

class RecordingServer : public ::testing::Test {
protected:
    virtual double cameraFrameRate() const { return 500; }
    // Rig keys every camera gets besides the test's size and rate.
    virtual nlohmann::json cameraExtra() const { return nlohmann::json::object(); }

    // The rig's frame rate comes from the test, so the server starts here rather than with the fixture.
    void SetUp() override {
        rig_.emplace(rigJson(cameraFrameRate(), cameraExtra()));
        session_.emplace(rig_->serverOptions(), 30s);
        ASSERT_TRUE(session_->ready);
        ASSERT_EQ(testing_support::waitDiscovered(session_->client, std::size(kCameras)),
                  std::size(kCameras));
        for (const auto serial : kCameras) {
            tessel::OpenCameraRequestInfo open;
            open.serial = serial;
            const auto reply = session_->ask(OPEN_CAMERA, open);
            ASSERT_EQ(reply.as<tessel::OpenCameraResponseInfo>().result.error, tessel::SUCCESS) << serial;
        }
    }

    std::vector<tessel::StartRecordingResponseInfo>
    startList(const std::vector<tessel::StartRecordingRequestInfo>& requests) {
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        for (const auto& request : requests) {
            list->push_back(request);
        }
        const auto reply = session_->ask(START_RECORD_LIST, *list);
        const auto& responses = reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>();
        return {responses.begin(), responses.end()};
    }

    std::vector<tessel::StopRecordingResponseInfo> stopList(const std::vector<tessel::serial_id_t>& serials) {
        SerialList list;
        for (const auto serial : serials) {
            list.push_back(serial);
        }
        const auto reply = session_->ask(STOP_RECORD_LIST, list);
        const auto& responses = reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>();
        return {responses.begin(), responses.end()};
    }

    tessel::RecordingProgressUpdate recordInfo(tessel::serial_id_t serial) {
        return session_->ask(GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>();
    }

    // Polls until the camera's recording is no longer active; the last record info read.
    fs::path folderOf(tessel::serial_id_t serial) const { return dataDir_.path() / std::to_string(serial); }

    // The camera's clock now (1 GHz ticks, nanoseconds).
    uint64_t cameraNow(tessel::serial_id_t serial) {
        const auto reply =
            session_->ask(GET_CURRENT_TIMESTAMP, serial).as<tessel::GetCurrentTimestampResponseInfo>();
        EXPECT_EQ(reply.error, tessel::SUCCESS);
        return reply.timestamp;
    }

    std::optional<testing_support::SimRigFile> rig_;
    testing_support::TempDir dataDir_;
    std::optional<testing_support::ServerSession> session_;
};

struct WriterCase {
    const char* name;
    FileWriteType writeType;
    bool writesFiles;
};

// Test names carry the case's name rather than its bytes, which hold a pointer and change from build to
// build.
void PrintTo(const WriterCase& writer, std::ostream* out) {
    *out << writer.name;
}

class RecordingWriters : public RecordingServer, public ::testing::WithParamInterface<WriterCase> {
protected:
    // Four cameras with DirectIO at 500 fps make 2000 synchronous file writes a second, more than a shared CI
    // disk sustains under the sanitizers; these cases check that nothing is lost, not the disk's speed.
    double cameraFrameRate() const override { return 200; }
};

TEST_P(RecordingWriters, FourCamerasRecordTheirTargetAndStopByThemselves) {
    const WriterCase& writer = GetParam();
    constexpr uint32_t kFrames = 1000;
    std::vector<tessel::StartRecordingRequestInfo> requests;
    for (const auto serial : kCameras) {
        requests.push_back(fileSavingRequest(serial, kFrames, writer.writeType, folderOf(serial)));
    }
    const auto started = startList(requests);
    ASSERT_EQ(started.size(), std::size(kCameras));
    for (std::size_t i = 0; i < started.size(); ++i) {
        EXPECT_EQ(started[i].result.error, tessel::SUCCESS) << tessel::readText(started[i].result.message);
        EXPECT_EQ(started[i].serial, kCameras[i]);
    }

    // Progress shows while the recording runs: the target, and a count that grows towards it.
    const auto running = recordInfo(kCameras[0]);
    EXPECT_EQ(running.framesToSave, kFrames);
    EXPECT_LE(running.framesSaved, kFrames);
    EXPECT_EQ(running.taskProcessingTime, -1);

    for (const auto serial : kCameras) {
        const auto done = session_->waitSaved(serial, kFrames);
        EXPECT_FALSE(done.isActive) << serial;
        EXPECT_EQ(done.framesSaved, kFrames) << serial;
        EXPECT_EQ(done.framesToSave, kFrames) << serial;
    }

    const auto stopped = stopList({std::begin(kCameras), std::end(kCameras)});
    ASSERT_EQ(stopped.size(), std::size(kCameras));
    for (std::size_t i = 0; i < stopped.size(); ++i) {
        const auto& metadata = stopped[i].metadata;
        EXPECT_EQ(stopped[i].error, tessel::SUCCESS);
        EXPECT_EQ(stopped[i].serial, kCameras[i]);
        EXPECT_EQ(metadata.countFrames, kFrames);
        EXPECT_EQ(metadata.badFrames, 0u);
        EXPECT_EQ(metadata.width, kWidth);
        EXPECT_EQ(metadata.height, kHeight);
        EXPECT_EQ(tessel::readText(metadata.cameraModel), "QV-2300M");
        EXPECT_GT(metadata.clockHz, 0u);
        EXPECT_GT(metadata.averageTimestampDelta, 0u);
        EXPECT_EQ(metadata.recordingExtension,
                  writer.writesFiles ? tessel::EXTENSION_RAW : tessel::EXTENSION_NONE);
        EXPECT_EQ(metadata.timestamp, requests[i].common.recordingTimestamp);
    }

    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        const fs::path folder = folderOf(serial);
        if (!writer.writesFiles) {
            EXPECT_FALSE(fs::exists(folder / "meta.json"));
            EXPECT_FALSE(fs::exists(folder / "0000000"));
            continue;
        }
        std::size_t frameFiles = 0;
        for (const auto& entry : fs::directory_iterator(folder / "0000000")) {
            ++frameFiles;
            EXPECT_EQ(entry.file_size(), kFrameBytes) << entry.path();
        }
        EXPECT_EQ(frameFiles, kFrames);
        EXPECT_TRUE(fs::exists(folder / "0000000" / "frame0000000000.raw"));
        EXPECT_TRUE(fs::exists(folder / "0000000" / "frame0000000999.raw"));
        EXPECT_FALSE(fs::exists(folder / "0000000" / "frame0000001000.raw"));

        const auto meta = nlohmann::json::parse(readFile(folder / "meta.json"));
        EXPECT_EQ(meta.at("countFrames"), kFrames);
        EXPECT_EQ(meta.at("badFrames"), 0);
        EXPECT_EQ(meta.at("recordingExtension"), "raw");

        const std::string timestamps = readFile(folder / "timestamps.txt");
        std::size_t lines = 0;
        for (std::size_t at = timestamps.find("\r\n"); at != std::string::npos;
             at = timestamps.find("\r\n", at + 2)) {
            ++lines;
        }
        EXPECT_EQ(lines, kFrames);
        EXPECT_EQ(std::count(timestamps.begin(), timestamps.end(), '\n'), static_cast<long>(kFrames));
    }

    // The stop leaves no recording behind: a second stop is refused.
    EXPECT_EQ(stopList({kCameras[0]})[0].error, tessel::PERMISSION);
}

INSTANTIATE_TEST_SUITE_P(Writers, RecordingWriters,
                         ::testing::Values(WriterCase{"Standard", Standard, true},
                                           WriterCase{"DirectIO", DirectIO, true},
                                           WriterCase{"Dummy", Dummy, false}),
                         [](const auto& suite) { return std::string(suite.param.name); });

TEST_F(RecordingServer, RefusedStartsAnswerTheirCodesInListOrder) {
    auto zeroFrames = fileSavingRequest(kCameras[0], 0, Standard, folderOf(kCameras[0]));
    auto unknown = fileSavingRequest(kUnknown, 10, Standard, folderOf(kUnknown));
    auto encoder = fileSavingRequest(kCameras[1], 10, Standard, {});
    encoder.tasks.clear();
    addCudaTask(encoder, tessel::CUDA_TASK_NVENC);
    auto plugin = encoder;
    plugin.streaming.serial = kCameras[2];
    plugin.tasks[0].cudaTask.taskType = tessel::CUDA_TASK_PLUGIN;
    plugin.tasks[0].cudaTask.cudaDeviceId = -1;
    auto noPath = fileSavingRequest(kCameras[3], 10, Standard, {});

    const auto started = startList({zeroFrames, unknown, encoder, plugin, noPath});
    ASSERT_EQ(started.size(), 5u);
    struct Expected {
        tessel::serial_id_t serial;
        tessel::Error error;
        std::string message;
    };
    const Expected expected[] = {
        {kCameras[0], tessel::OUT_OF_RANGE, ""},
        {kUnknown, tessel::OUT_OF_RANGE, ""},
        // Without a GPU the cameras have no device a GPU task could run on.
        {kCameras[1], tessel::INVALID, "Cuda task device id (0) does not match gpu direct device id (-1)"},
        {kCameras[2], tessel::INVALID, "Invalid cuda device id: -1"},
        {kCameras[3], tessel::INVALID, "No recording paths provided"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(started[i].serial, expected[i].serial);
        EXPECT_EQ(started[i].result.error, expected[i].error);
        const std::string message = tessel::readText(started[i].result.message);
        if (expected[i].message.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(expected[i].message), std::string::npos) << message;
        }
    }
    for (const auto serial : kCameras) {
        EXPECT_FALSE(recordInfo(serial).isActive) << serial;
    }

    // No recording runs anywhere: the stop of a known camera is refused, an unknown one comes first.
    const auto stopped = stopList({kCameras[0], kUnknown});
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_EQ(stopped[0].serial, kUnknown);
    EXPECT_EQ(stopped[0].error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(stopped[1].serial, kCameras[0]);
    EXPECT_EQ(stopped[1].error, tessel::PERMISSION);
}

TEST_F(RecordingServer, AStartThatFailsHalfWayLeavesNoHandlerBehind) {
    const tessel::serial_id_t serial = kCameras[0];
    const fs::path failedFolder = dataDir_.path() / "failed";
    const fs::path goodFolder = dataDir_.path() / "good";

    // The raw recording is set up, then the GPU task is refused.
    auto halfWay = fileSavingRequest(serial, 100, Standard, failedFolder);
    addCudaTask(halfWay, tessel::CUDA_TASK_NVENC);
    const auto failed = startList({halfWay});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].result.error, tessel::INVALID);
    EXPECT_FALSE(recordInfo(serial).isActive);

    // A handler left from the failed start would keep the camera's one recording slot: the frames of the next
    // recording would go to its folder instead.
    const auto started = startList({fileSavingRequest(serial, 100, Standard, goodFolder)});
    ASSERT_EQ(started[0].result.error, tessel::SUCCESS) << tessel::readText(started[0].result.message);
    EXPECT_EQ(session_->waitSaved(serial, 100).framesSaved, 100u);
    const auto stopped = stopList({serial});
    EXPECT_EQ(stopped[0].error, tessel::SUCCESS);
    EXPECT_EQ(stopped[0].metadata.countFrames, 100u);
    EXPECT_TRUE(fs::exists(goodFolder / "meta.json"));
    EXPECT_TRUE(fs::exists(goodFolder / "0000000" / "frame0000000099.raw"));
    EXPECT_FALSE(fs::exists(failedFolder / "0000000"));
    EXPECT_FALSE(fs::exists(failedFolder / "meta.json"));
}

TEST_F(RecordingServer, RecordLimitLowersTheTargetOfARunningRecording) {
    const tessel::serial_id_t serial = kCameras[0];
    constexpr uint32_t kLimit = 400;
    const auto started = startList({fileSavingRequest(serial, 1'000'000, Standard, folderOf(serial))});
    ASSERT_EQ(started[0].result.error, tessel::SUCCESS);

    tessel::StaticVector<tessel::SetRecordLimitRequestInfo, 64> limits;
    limits.push_back({serial, kLimit});
    limits.push_back({kUnknown, kLimit});
    const auto reply = session_->ask(SET_RECORD_LIMIT_LIST, limits);
    const auto& set = reply.as<tessel::StaticVector<tessel::SetRecordLimitResponseInfo, 64>>();
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[0].serial, serial);
    EXPECT_EQ(set[0].error, tessel::SUCCESS);
    EXPECT_EQ(set[1].serial, kUnknown);
    EXPECT_EQ(set[1].error, tessel::OUT_OF_RANGE);

    const auto done = session_->waitSaved(serial, kLimit);
    EXPECT_EQ(done.framesToSave, kLimit);
    EXPECT_EQ(done.framesSaved, kLimit);

    SerialList serials;
    serials.push_back(serial);
    serials.push_back(kUnknown);
    const auto infoReply = session_->ask(GET_RECORD_LIMIT_INFO_LIST, serials);
    const auto& info = infoReply.as<tessel::StaticVector<tessel::GetRecordLimitInfoResponseInfo, 64>>();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].serial, serial);
    EXPECT_EQ(info[0].frameRate, 500);
    EXPECT_EQ(info[0].framesSaved, kLimit);
    EXPECT_EQ(info[0].result.error, tessel::SUCCESS);
    EXPECT_EQ(info[1].serial, kUnknown);
    EXPECT_EQ(info[1].frameRate, 0);
    EXPECT_EQ(info[1].result.error, tessel::OUT_OF_RANGE);

    const auto stopped = stopList({serial});
    EXPECT_EQ(stopped[0].error, tessel::SUCCESS);
    EXPECT_EQ(stopped[0].metadata.countFrames, kLimit);
    EXPECT_TRUE(fs::exists(folderOf(serial) / "0000000" / fmt::format("frame{:010}.raw", kLimit - 1)));
    EXPECT_FALSE(fs::exists(folderOf(serial) / "0000000" / fmt::format("frame{:010}.raw", kLimit)));
}

// PTP slaves set up for a gated start, as the demo rig's cameras are.
class PtpGatedRecording : public RecordingServer {
protected:
    double cameraFrameRate() const override { return 200; }
    nlohmann::json cameraExtra() const override { return {{"ptp", "Slave"}, {"ptpGatedStart", true}}; }
};

// A synchronised take: every camera's recording starts on the common gate time and keeps to its grid, with
// no frame from before the gate.
TEST_F(PtpGatedRecording, EveryCameraRecordsFromTheCommonGateOnItsGrid) {
    constexpr uint32_t kFrames = 20;
    constexpr uint64_t kPeriodNs = 5'000'000;
    // Whole microseconds, as timestamps.txt holds them; a second ahead, as the operator's count-down is.
    const uint64_t gate = (cameraNow(kCameras[0]) / 1000 + 1'000'000) * 1000;
    std::vector<tessel::StartRecordingRequestInfo> requests;
    for (const auto serial : kCameras) {
        auto& request = requests.emplace_back(fileSavingRequest(serial, kFrames, Standard, folderOf(serial)));
        request.streaming.hasGateTime = true;
        request.streaming.gateTime = gate;
    }
    const auto started = startList(requests);
    // Started before the gate opened, every camera's first frame is the one at the gate. A start slower
    // than the lead (a loaded machine) joins the grid later, still on it.
    const bool startedBeforeGate = cameraNow(kCameras[0]) < gate;
    ASSERT_EQ(started.size(), std::size(kCameras));
    for (const auto& reply : started) {
        EXPECT_EQ(reply.result.error, tessel::SUCCESS) << tessel::readText(reply.result.message);
        EXPECT_TRUE(reply.ptpGated) << reply.serial;
    }
    for (const auto serial : kCameras) {
        EXPECT_EQ(session_->waitSaved(serial, kFrames).framesSaved, kFrames) << serial;
    }
    ASSERT_EQ(stopList({std::begin(kCameras), std::end(kCameras)}).size(), std::size(kCameras));

    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        std::istringstream lines(readFile(folderOf(serial) / "timestamps.txt"));
        std::string frame;
        uint64_t timestampUs = 0;
        std::vector<uint64_t> stamps;
        while (lines >> frame >> timestampUs) {
            stamps.push_back(timestampUs * 1000);
        }
        ASSERT_EQ(stamps.size(), kFrames);
        for (const uint64_t stamp : stamps) {
            ASSERT_GE(stamp, gate);
            EXPECT_EQ((stamp - gate) % kPeriodNs, 0u) << stamp - gate << " ns after the gate";
        }
        if (startedBeforeGate) {
            EXPECT_EQ(stamps.front(), gate);
        }
    }
}

} // namespace
