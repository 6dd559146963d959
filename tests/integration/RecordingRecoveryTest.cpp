// Recordings cut short by a killed server, rebuilt from their journal by the next server that reads them:
// the journal describes the camera as a stop would (also for the first take after an open and for a camera
// whose lines are reordered), and a recording another server still writes is never taken for a cut one.

#include "PollUntil.h"
#include "RecordingFolderScan.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::firstOf;
using testing_support::pollUntil;
using testing_support::scanFrameFiles;
namespace fs = std::filesystem;

namespace {

// Mono8 64 x 64: one frame is one 4 KiB page.
constexpr uint64_t kFrameBytes = 64 * 64;
const int32_t kMono8 = static_cast<int32_t>(tessel::pixelFormatCode("Mono8"));

struct Camera {
    tessel::serial_id_t serial;
    uint64_t tickFrequencyHz; // each its own, so a rate taken from the wrong place shows
    const char* lineOrder;
};
constexpr Camera kFirstTake{52100001, 125'000'000, "Natural"};
constexpr Camera kLaterTake{52100002, 250'000'000, "Natural"};
constexpr Camera kReordered{52100003, 500'000'000, "GSPINT4521"};

std::string rigJson() {
    std::vector<testing_support::SimCamera> cameras;
    for (const Camera& camera : {kFirstTake, kLaterTake, kReordered}) {
        cameras.push_back(
            {.serial = camera.serial,
             .extra = {{"tickFrequencyHz", camera.tickFrequencyHz}, {"lineOrder", camera.lineOrder}}});
    }
    return testing_support::simRigJson(cameras, 103);
}

tessel::StartRecordingRequestInfo recordRequest(tessel::serial_id_t serial, const fs::path& folder) {
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = serial;
    request.common.framesToSave = 1'000'000;
    request.common.recordingTimestamp = {2024, 6, 1, 12, 0, 0, 0};
    RecordingTaskInfo& task = request.tasks.emplace_back();
    task.type = FileSaving;
    task.fileSaving = tessel::FileSavingStartInfo{};
    task.fileSaving.writeType = Standard;
    GeneralUtility::CopyStringToCharArray(folder.string(), task.fileSaving.paths.emplace_back());
    return request;
}

class RecordingRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ready);
        ASSERT_EQ(testing_support::waitDiscovered(session_.client, 3), 3u);
    }

    void open(tessel::serial_id_t serial) {
        tessel::OpenCameraRequestInfo request;
        request.serial = serial;
        ASSERT_EQ(session_.ask(OPEN_CAMERA, request).as<tessel::OpenCameraResponseInfo>().result.error,
                  tessel::SUCCESS);
    }

    tessel::Error start(tessel::serial_id_t serial, const fs::path& folder) {
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        list->push_back(recordRequest(serial, folder));
        const auto reply = session_.ask(START_RECORD_LIST, *list);
        const auto& started = reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>();
        return started.size() == 1 ? started[0].result.error : tessel::GENERAL;
    }

    tessel::StopRecordingResponseInfo stop(tessel::serial_id_t serial) {
        SerialList one;
        one.push_back(serial);
        const auto reply = session_.ask(STOP_RECORD_LIST, one);
        const auto& stopped = reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>();
        return stopped.size() == 1 ? stopped[0] : tessel::StopRecordingResponseInfo{};
    }

    // Waits until the camera's running take has the given number of frames on disk.
    void waitSaved(tessel::serial_id_t serial, uint32_t frames) {
        tessel::RecordingProgressUpdate info;
        pollUntil(
            [&] {
                info = session_.ask(GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>();
                return info.framesSaved >= frames;
            },
            30s, 20ms);
        ASSERT_GE(info.framesSaved, frames) << serial;
    }

    testing_support::SimRigFile rig_{rigJson()};
    testing_support::TempDir dataDir_;
    testing_support::ServerSession session_{rig_.serverOptions(), 30s};
};

// The journal is written as the take starts, before the stream (and with it the camera's tick rate and the
// reorder's output format) has been seen: a first take after an open, a later one, a reordered camera.
TEST_F(RecordingRecovery, AKilledTakeOfEveryKindIsDescribedRightAndKeepsEveryWholeFrame) {
    struct Case {
        const char* name;
        Camera camera;
        bool earlierTake;
    };
    const Case cases[] = {{"first take after the open", kFirstTake, false},
                          {"later take", kLaterTake, true},
                          {"reordered camera, first take", kReordered, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.camera.serial);
        if (c.earlierTake) {
            ASSERT_EQ(start(c.camera.serial, dataDir_.path() / "earlier"), tessel::SUCCESS);
            waitSaved(c.camera.serial, 10);
            ASSERT_EQ(stop(c.camera.serial).error, tessel::SUCCESS);
        }
        ASSERT_EQ(start(c.camera.serial, dataDir_.path() / c.name), tessel::SUCCESS);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waitSaved(c.camera.serial, 50);
        // The description line as it stands while the take runs.
        std::ifstream journal(dataDir_.path() / c.name / "frames.journal");
        std::string marker;
        nlohmann::json description;
        journal >> marker >> description;
        EXPECT_EQ(description.at("clockHz"), c.camera.tickFrequencyHz);
        EXPECT_EQ(description.at("pixelFormat"), kMono8);
    }
    session_.server.kill();

    testing_support::ServerSession next;
    ASSERT_TRUE(next.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dataDir_.path() / c.name;
        char path[256] = {};
        GeneralUtility::CopyStringToCharArray(folder.string(), path);
        const auto reply = next.ask(GET_RECORD_METADATA, path);
        ASSERT_EQ(reply.header.error, tessel::SUCCESS);
        const auto& metadata = reply.as<tessel::RecordingMetadata>();
        EXPECT_EQ(metadata.clockHz, c.camera.tickFrequencyHz);
        EXPECT_EQ(metadata.pixelFormat, kMono8);
        const auto files = scanFrameFiles(folder, kFrameBytes);
        EXPECT_TRUE(files.notWhole.empty()) << firstOf(files.notWhole);
        EXPECT_GE(files.whole.size(), 50u);
        // Every whole file is a good frame.
        EXPECT_EQ(metadata.countFrames - metadata.badFrames, files.whole.size());
    }
}

// Two servers on one machine share a disk: the second reads a folder the first still records into. It
// leaves the folder as it is, and the first's take loses no frame to it.
TEST_F(RecordingRecovery, ASecondServerLeavesALiveRecordingOfTheFirstAlone) {
    open(kFirstTake.serial);
    const fs::path folder = dataDir_.path() / "shared";
    ASSERT_EQ(start(kFirstTake.serial, folder), tessel::SUCCESS);
    waitSaved(kFirstTake.serial, 50);

    testing_support::ServerSession second;
    ASSERT_TRUE(second.ready);
    ASSERT_NE(second.server.port(), session_.server.port());
    char path[256] = {};
    GeneralUtility::CopyStringToCharArray(folder.string(), path);
    const auto live = second.ask(GET_RECORD_METADATA, path);
    EXPECT_NE(live.header.error, tessel::SUCCESS);
    EXPECT_TRUE(second.server.waitForOutput("Not recovering the recording in " + folder.string() +
                                            ": it is being recorded"));
    EXPECT_TRUE(fs::exists(folder / "frames.journal"));
    EXPECT_FALSE(fs::exists(folder / "meta.json"));
    // The first server goes on writing after the second looked.
    const auto seen = session_.ask(GET_CURRENT_RECORD_INFO, kFirstTake.serial)
                          .as<tessel::RecordingProgressUpdate>()
                          .framesSaved;
    waitSaved(kFirstTake.serial, seen + 50);

    const auto stopped = stop(kFirstTake.serial);
    ASSERT_EQ(stopped.error, tessel::SUCCESS);
    const auto status = session_.ask(GET_TARN_STATUS, uint8_t{0}).as<tessel::SystemStatus>();
    ASSERT_EQ(status.cameras.size(), 1u);
    EXPECT_EQ(status.cameras[0].writeErrors, 0);
    const auto files = scanFrameFiles(folder, kFrameBytes);
    EXPECT_TRUE(files.notWhole.empty()) << firstOf(files.notWhole);
    EXPECT_EQ(stopped.metadata.countFrames - stopped.metadata.badFrames, files.whole.size());
    EXPECT_FALSE(fs::exists(folder / "frames.journal"));

    // Stopped, it is an ordinary recording to the second server too.
    const auto done = second.ask(GET_RECORD_METADATA, path);
    ASSERT_EQ(done.header.error, tessel::SUCCESS);
    EXPECT_EQ(done.as<tessel::RecordingMetadata>().countFrames, stopped.metadata.countFrames);
}

} // namespace
