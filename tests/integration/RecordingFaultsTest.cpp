// Recordings through the real server when things go wrong: the client vanishes, the server is killed, the
// disk fills up. What was reported saved must be on disk and whole, and the server must end or go on serving
// as the connection's life says.

#include "PollUntil.h"
#include "RecordingFolderScan.h"
#include "SanitizerBuild.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::readFile;
namespace fs = std::filesystem;

namespace {

// Small Mono8 sensors at a high rate: one frame is one 4 KiB page, so a small file system fills on a frame
// boundary and a short file can only be a frame whose write was cut.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;
constexpr uint64_t kFrameBytes = kWidth * kHeight;
constexpr tessel::serial_id_t kCameras[] = {52000001, 52000002, 52000003, 52000004};

std::string rigJson() {
    std::vector<testing_support::SimCamera> cameras;
    for (const auto serial : kCameras) {
        cameras.push_back({.serial = serial, .width = kWidth, .height = kHeight});
    }
    return testing_support::simRigJson(cameras, 102);
}

using testing_support::firstOf;
using testing_support::FrameFiles;

FrameFiles scanFrameFiles(const fs::path& folder) {
    return testing_support::scanFrameFiles(folder, kFrameBytes);
}

// The end of a long text (a server's output).
std::string lastChars(const std::string& text, std::size_t count) {
    return text.size() > count ? text.substr(text.size() - count) : text;
}

// The text as a regular expression that matches exactly it.
std::string regexEscaped(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Runs a program from an argument vector (never a shell); its exit status, or -1 when it could not run.
int run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A file system of a few hundred KiB mounted by the test: a tmpfs, or an ext4 image on a loop device where a
// tmpfs cannot be mounted. Unmounted on destruction.
class SmallFileSystem {
public:
    SmallFileSystem(const fs::path& mountPoint, const fs::path& scratch, uint64_t sizeKiB)
        : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint_);
        if (run({"mount", "-t", "tmpfs", "-o", fmt::format("size={}k,mode=0755", sizeKiB), "lumora-test-full",
                 mountPoint_.string()}) == 0) {
            mounted_ = true;
            return;
        }
        const fs::path image = scratch / "small.img";
        if (run({"truncate", "-s", fmt::format("{}k", sizeKiB), image.string()}) == 0 &&
            run({"mkfs.ext4", "-q", "-F", "-m", "0", image.string()}) == 0 &&
            run({"mount", "-o", "loop", image.string(), mountPoint_.string()}) == 0) {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_ && run({"umount", mountPoint_.string()}) != 0) {
            run({"umount", "-l", mountPoint_.string()});
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

private:
    fs::path mountPoint_;
    bool mounted_ = false;
};

// Fills the file system of the given new file up to its last free page: writes until the disk is full,
// then gives one page back.
void fillLeavingOnePage(const fs::path& file) {
    constexpr std::size_t kPage = 4096;
    const std::string page(kPage, 'f');
    {
        std::ofstream out(file, std::ios::binary);
        while (out.write(page.data(), kPage) && out.flush()) {
        }
    }
    std::error_code error;
    const auto size = fs::file_size(file, error);
    ASSERT_FALSE(error);
    fs::resize_file(file, (size + kPage - 1) / kPage * kPage - kPage);
    ASSERT_EQ(fs::space(file.parent_path()).available, kPage);
}

class RecordingFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.ready);
        ASSERT_EQ(testing_support::waitDiscovered(session_.client, std::size(kCameras)), std::size(kCameras));
        for (const auto serial : kCameras) {
            tessel::OpenCameraRequestInfo open;
            open.serial = serial;
            ASSERT_EQ(session_.ask(OPEN_CAMERA, open).as<tessel::OpenCameraResponseInfo>().result.error,
                      tessel::SUCCESS);
        }
    }

    static tessel::StartRecordingRequestInfo recordRequest(tessel::serial_id_t serial, uint32_t frames,
                                                           const fs::path& folder) {
        tessel::StartRecordingRequestInfo request;
        request.streaming.serial = serial;
        request.common.framesToSave = frames;
        request.common.recordingTimestamp = {2024, 6, 1, 12, 0, 0, 0};
        RecordingTaskInfo& task = request.tasks.emplace_back();
        task.type = FileSaving;
        task.fileSaving = tessel::FileSavingStartInfo{};
        task.fileSaving.writeType = Standard;
        GeneralUtility::CopyStringToCharArray(folder.string(), task.fileSaving.paths.emplace_back());
        return request;
    }

    void startAll(uint32_t frames, const fs::path& root) {
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        for (const auto serial : kCameras) {
            list->push_back(recordRequest(serial, frames, root / std::to_string(serial)));
        }
        const auto reply = session_.ask(START_RECORD_LIST, *list);
        const auto& started = reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>();
        ASSERT_EQ(started.size(), std::size(kCameras));
        for (const auto& response : started) {
            ASSERT_EQ(response.result.error, tessel::SUCCESS) << tessel::readText(response.result.message);
        }
    }

    tessel::StartRecordingResponseInfo startOne(tessel::serial_id_t serial, uint32_t frames,
                                                const fs::path& folder) {
        auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
        list->push_back(recordRequest(serial, frames, folder));
        const auto reply = session_.ask(START_RECORD_LIST, *list);
        const auto& started = reply.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>();
        EXPECT_EQ(started.size(), 1u);
        return started.empty() ? tessel::StartRecordingResponseInfo{} : started[0];
    }

    tessel::StopRecordingResponseInfo stopOne(tessel::serial_id_t serial) {
        SerialList one;
        one.push_back(serial);
        const auto reply = session_.ask(STOP_RECORD_LIST, one);
        const auto& stopped = reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>();
        EXPECT_EQ(stopped.size(), 1u);
        return stopped.empty() ? tessel::StopRecordingResponseInfo{} : stopped[0];
    }

    tessel::RecordingProgressUpdate recordInfo(tessel::serial_id_t serial) {
        return session_.ask(GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>();
    }

    // Waits until every camera has counted at least the given number of frames.
    void waitCounted(uint32_t frames) {
        for (const auto serial : kCameras) {
            waitCounted(serial, frames);
        }
    }

    void waitCounted(tessel::serial_id_t serial, uint32_t frames) {
        pollUntil([&] { return recordInfo(serial).framesSaved >= frames; }, 30s, 20ms);
        ASSERT_GE(recordInfo(serial).framesSaved, frames) << serial;
    }

    tessel::RecordingProgressUpdate waitInactive(tessel::serial_id_t serial) {
        tessel::RecordingProgressUpdate info;
        pollUntil([&] { return !(info = recordInfo(serial)).isActive; }, 30s, 20ms);
        return info;
    }

    testing_support::SimRigFile rig_{rigJson()};
    testing_support::TempDir dataDir_;
    testing_support::ServerSession session_{rig_.serverOptions(), 30s};
};

TEST_F(RecordingFaults, ClientDisconnectInTheMiddleWritesTheMetadataOfWhatWasRecordedAndExits) {
    startAll(1'000'000, dataDir_.path());
    waitCounted(200);
    session_.client.close();

    ASSERT_EQ(session_.server.waitExit(60s), 0);
    const std::string output = session_.server.output();
    EXPECT_NE(output.find("Client disconnected. Exiting application..."), std::string::npos);
    // Each camera logs its counters as it closes.
    std::size_t closed = 0;
    for (std::size_t at = output.find("Dropped frames:"); at != std::string::npos;
         at = output.find("Dropped frames:", at + 1)) {
        ++closed;
    }
    EXPECT_EQ(closed, std::size(kCameras));

    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        const fs::path folder = dataDir_.path() / std::to_string(serial);
        ASSERT_TRUE(fs::exists(folder / "meta.json"));
        const auto meta = nlohmann::json::parse(readFile(folder / "meta.json"));
        const auto counted = meta.at("countFrames").get<uint32_t>();
        const auto bad = meta.at("badFrames").get<uint32_t>();
        EXPECT_GE(counted, 200u);
        EXPECT_EQ(meta.at("recordingExtension"), "raw");
        EXPECT_EQ(lineCount(readFile(folder / "timestamps.txt")), counted);

        // Every counted frame that is not bad is a whole file, and no file lies beyond the count.
        const FrameFiles files = scanFrameFiles(folder);
        EXPECT_TRUE(files.notWhole.empty()) << firstOf(files.notWhole);
        EXPECT_EQ(files.whole.size() + bad, counted);
        EXPECT_LT(files.highestFrame, counted);
    }
}

// The take is the first after the cameras opened: its journal is written before the stream starts, and
// still describes the camera's real clock and format, so the recovered recording keeps every whole frame.
TEST_F(RecordingFaults, KilledServerLeavesWholeFramesAndTheNextReadRecoversTheRecording) {
    startAll(1'000'000, dataDir_.path());
    waitCounted(200);
    session_.server.kill();
    ASSERT_FALSE(session_.server.running());

    std::map<tessel::serial_id_t, std::size_t> wholeFrames;
    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        const fs::path folder = dataDir_.path() / std::to_string(serial);
        // A recording cut this way has no metadata, only its journal.
        EXPECT_FALSE(fs::exists(folder / "meta.json"));
        EXPECT_FALSE(fs::exists(folder / "timestamps.txt"));
        EXPECT_TRUE(fs::exists(folder / "frames.journal"));
        // Counted frames still queued for the saver at the kill never reached the disk; the one being written
        // carries a temporary name, so no frame file is short.
        const FrameFiles files = scanFrameFiles(folder);
        EXPECT_GT(files.whole.size(), 0u);
        EXPECT_TRUE(files.notWhole.empty()) << firstOf(files.notWhole);
        wholeFrames[serial] = files.whole.size();
    }

    // The next server reads each folder as an ordinary recording, rebuilt the first time it is asked for.
    testing_support::ServerSession next;
    ASSERT_TRUE(next.ready);
    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        const fs::path folder = dataDir_.path() / std::to_string(serial);
        char path[256] = {};
        GeneralUtility::CopyStringToCharArray(folder.string(), path);
        const auto reply = next.ask(GET_RECORD_METADATA, path);
        ASSERT_EQ(reply.header.error, tessel::SUCCESS);
        const auto& metadata = reply.as<tessel::RecordingMetadata>();
        EXPECT_EQ(metadata.width, kWidth);
        EXPECT_EQ(metadata.height, kHeight);
        EXPECT_EQ(metadata.pixelFormat, static_cast<int32_t>(tessel::pixelFormatCode("Mono8")));
        EXPECT_EQ(metadata.clockHz, 1'000'000'000u); // the simulated cameras' tick rate
        EXPECT_EQ(tessel::readText(metadata.cameraModel), "QV-2300M");
        // A frame journalled but killed before its rename gets its final name now: no whole frame is lost,
        // and the recording counts exactly the whole frames it holds.
        const FrameFiles recovered = scanFrameFiles(folder);
        EXPECT_TRUE(recovered.notWhole.empty()) << firstOf(recovered.notWhole);
        EXPECT_GE(recovered.whole.size(), wholeFrames[serial]);
        EXPECT_EQ(metadata.countFrames - metadata.badFrames, recovered.whole.size());
        EXPECT_GT(metadata.countFrames - metadata.badFrames, 0u);
        // Every counted frame has its timestamp, also one lost before it was written, so it plays back.
        EXPECT_EQ(lineCount(readFile(folder / "timestamps.txt")), metadata.countFrames);
        EXPECT_FALSE(fs::exists(folder / "frames.journal"));
        EXPECT_TRUE(next.server.waitForOutput("Recovered recording " + folder.string()));

        StartPlaybackRequestInfo playback;
        playback.udpPort = 9; // discard: nobody needs to watch
        GeneralUtility::CopyStringToCharArray(folder.string(), playback.invariants.recordingPath);
        playback.invariants.fileReaderCount = 1;
        playback.invariants.displayFrameRate = 25;
        playback.properties.speed = {1, 1};
        EXPECT_EQ(next.ask(START_PLAYBACK, playback).header.error, 0);
        EXPECT_EQ(next.ask(STOP_PLAYBACK).header.error, tessel::SUCCESS);
    }
}

TEST_F(RecordingFaults, FullDiskIsReportedFramesBeforeStayWholeAndTheServerGoesOn) {
    const fs::path mountPoint = dataDir_.path() / "small";
    // 256 pages: room for about 60 frames of each camera, far less than the 300 each is asked for.
    SmallFileSystem disk(mountPoint, dataDir_.path(), 1024);
    ASSERT_TRUE(disk.mounted()) << "The test needs to mount a small file system (tmpfs, or ext4 on a loop "
                                   "device) to fill it up; run it as root";
    constexpr uint32_t kTarget = 300;
    const auto takeStart = std::chrono::steady_clock::now();
    startAll(kTarget, mountPoint);
    for (const auto serial : kCameras) {
        SCOPED_TRACE(serial);
        const auto done = waitInactive(serial);
        EXPECT_FALSE(done.isActive);
        // framesSaved counts the frames on disk (the client stops a take by it), not the frames counted:
        // once the last saves in flight ended, it is the number of whole files.
        const fs::path folder = mountPoint / std::to_string(serial);
        uint32_t saved = 0;
        pollUntil(
            [&] {
                saved = recordInfo(serial).framesSaved;
                return saved == scanFrameFiles(folder).whole.size();
            },
            30s, 20ms);
        EXPECT_EQ(saved, scanFrameFiles(folder).whole.size());
        EXPECT_LT(saved, kTarget);
    }
    // Time is the subject here: a full disk is logged once per burst (a line a second at most per camera),
    // not once per frame and retry.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - takeStart)
            .count();
    const std::string output = session_.server.output();
    std::size_t failureLines = 0;
    for (std::size_t at = output.find("Could not save"); at != std::string::npos;
         at = output.find("Could not save", at + 1)) {
        ++failureLines;
    }
    EXPECT_GT(failureLines, 0u);
    EXPECT_LE(failureLines, std::size(kCameras) * static_cast<std::size_t>(seconds + 2));
    EXPECT_EQ(output.find("[error] Problem saving image"), std::string::npos); // retries are debug lines

    // The camera status counts the frames that could not be written.
    const auto status = session_.ask(GET_TARN_STATUS, uint8_t{0}).as<tessel::SystemStatus>();
    ASSERT_EQ(status.cameras.size(), std::size(kCameras));
    for (const auto& camera : status.cameras) {
        EXPECT_GT(camera.writeErrors, 0) << camera.cameraId;
    }

    SerialList serials;
    for (const auto serial : kCameras) {
        serials.push_back(serial);
    }
    const auto reply = session_.ask(STOP_RECORD_LIST, serials);
    using StopReplies = tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>;
    ASSERT_EQ(reply.body.size(), sizeof(StopReplies)) << "no stop reply; the server's last words:\n"
                                                      << lastChars(session_.server.output(), 4000);
    const auto& stopped = reply.as<StopReplies>();
    ASSERT_EQ(stopped.size(), std::size(kCameras));
    EXPECT_EQ(reply.header.error, tessel::SUCCESS);
    const std::string stopMessage = reply.message();
    const std::string stopOutput = session_.server.output();
    // The cameras race for the small disk: one that a busy machine started late may find it full already.
    std::size_t partlyWritten = 0;
    std::vector<std::string> expectedReasons;
    for (const auto& response : stopped) {
        SCOPED_TRACE(response.serial);
        const fs::path folder = mountPoint / std::to_string(response.serial);
        const auto& metadata = response.metadata;
        EXPECT_EQ(metadata.countFrames, kTarget);
        EXPECT_GT(metadata.badFrames, 0u);

        const FrameFiles files = scanFrameFiles(folder);
        EXPECT_TRUE(files.notWhole.empty()) << firstOf(files.notWhole);
        EXPECT_EQ(files.whole.size() + metadata.badFrames, metadata.countFrames);

        // A take that wrote some of its frames says why the others are missing, in the stop's message and
        // once in the log, and is no failed take: its frames are on disk.
        const bool metadataFailed = stopOutput.find("Problem writing metatdata file or timestamps file to " +
                                                    folder.string()) != std::string::npos;
        const std::string alsoMetadata = metadataFailed ? ", and its metadata files cannot be written" : "";
        if (files.whole.empty()) {
            expectedReasons.push_back(fmt::format("{}: No frame of the recording in {} could be written: No "
                                                  "space left on device : 28{}",
                                                  response.serial, folder.string(), alsoMetadata));
        } else {
            ++partlyWritten;
            const std::regex reason(fmt::format("(\\d+) of {} frames of the recording in {} could not be "
                                                "written: No space left on device : 28",
                                                kTarget, regexEscaped(folder.string())));
            EXPECT_EQ(std::distance(std::sregex_iterator(stopOutput.begin(), stopOutput.end(), reason),
                                    std::sregex_iterator()),
                      1);
            std::smatch logged;
            if (std::regex_search(stopOutput, logged, reason)) {
                const auto failed = std::stoul(logged[1].str());
                EXPECT_GT(failed, 0u);
                EXPECT_LE(failed, metadata.badFrames);
                expectedReasons.push_back(
                    fmt::format("{}: {}{}", response.serial, logged[0].str(), alsoMetadata));
            }
        }

        // The metadata files fit or they do not: a stop that could not write them says so, and leaves no torn
        // file that a reader would take for a description.
        if (response.error == tessel::SUCCESS) {
            EXPECT_FALSE(files.whole.empty());
            const auto meta = nlohmann::json::parse(readFile(folder / "meta.json"));
            EXPECT_EQ(meta.at("badFrames"), metadata.badFrames);
            EXPECT_EQ(lineCount(readFile(folder / "timestamps.txt")), kTarget);
        } else {
            EXPECT_EQ(response.error, tessel::FILE_IO);
            if (fs::exists(folder / "meta.json")) {
                EXPECT_TRUE(nlohmann::json::accept(readFile(folder / "meta.json")));
            }
            if (fs::exists(folder / "timestamps.txt")) {
                EXPECT_EQ(lineCount(readFile(folder / "timestamps.txt")), kTarget);
            }
        }
    }
    EXPECT_GT(partlyWritten, 0u);
    // The message holds 255 characters, which one reason with a take's path nearly fills: the first camera's
    // reason, cut only where it must be, and a count of the others that is always there.
    ASSERT_EQ(expectedReasons.size(), std::size(kCameras));
    const std::string others =
        fmt::format(" (and {} more cameras; the server's log names each)", expectedReasons.size() - 1);
    EXPECT_EQ(stopMessage, expectedReasons[0].substr(0, 255 - others.size()) + others);

    // A take that gets not one frame onto the disk says so at its stop: the disk has room for a frame
    // when the take starts, which its journal takes.
    for (const auto serial : kCameras) {
        fs::remove_all(mountPoint / std::to_string(serial));
    }
    fillLeavingOnePage(mountPoint / "filler");
    const fs::path starved = mountPoint / "starved";
    ASSERT_EQ(startOne(kCameras[0], 100, starved).result.error, tessel::SUCCESS);
    waitInactive(kCameras[0]);
    // Listed twice, the camera's two stops race: the one refused, as nothing records any more, leaves the
    // reason of the one that ended the take.
    SerialList first;
    first.push_back(kCameras[0]);
    first.push_back(kCameras[0]);
    const auto starvedReply = session_.ask(STOP_RECORD_LIST, first);
    const auto& bothStops = starvedReply.as<StopReplies>();
    ASSERT_EQ(bothStops.size(), 2u);
    const bool firstEnded = bothStops[0].error != tessel::PERMISSION;
    const auto& starvedStop = bothStops[firstEnded ? 0 : 1];
    EXPECT_EQ(bothStops[firstEnded ? 1 : 0].error, tessel::PERMISSION);
    EXPECT_EQ(starvedStop.error, tessel::FILE_IO);
    EXPECT_EQ(starvedStop.metadata.countFrames, 100u);
    EXPECT_EQ(starvedStop.metadata.badFrames, 100u);
    EXPECT_NE(starvedReply.message().find(fmt::format("{}: No frame of the recording in {} could be written: "
                                                      "No space left on device",
                                                      kCameras[0], starved.string())),
              std::string::npos)
        << starvedReply.message();
    EXPECT_EQ(starvedReply.message().find("more camera"), std::string::npos) << starvedReply.message();
    EXPECT_TRUE(scanFrameFiles(starved).whole.empty());

    // Onto a disk without room for one frame, a take does not start.
    const auto refused = startOne(kCameras[1], 100, mountPoint / "refused");
    EXPECT_EQ(refused.result.error, tessel::FILE_IO);
    EXPECT_NE(tessel::readText(refused.result.message).find("the disk is full"), std::string::npos)
        << tessel::readText(refused.result.message);
    EXPECT_FALSE(recordInfo(kCameras[1]).isActive);
    // A camera that is not recording has nothing to stop, and no reason of its last take to give again.
    SerialList second;
    second.push_back(kCameras[1]);
    const auto idleReply = session_.ask(STOP_RECORD_LIST, second);
    EXPECT_EQ(idleReply.as<StopReplies>()[0].error, tessel::PERMISSION);
    EXPECT_EQ(idleReply.message(), "");

    // The server goes on: the next recording, onto a disk with room, is whole.
    const fs::path roomy = dataDir_.path() / "roomy";
    auto list = std::make_unique<tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>>();
    list->push_back(recordRequest(kCameras[0], 50, roomy));
    const auto started = session_.ask(START_RECORD_LIST, *list);
    ASSERT_EQ((started.as<tessel::StaticVector<tessel::StartRecordingResponseInfo, 64>>()[0].result.error),
              tessel::SUCCESS);
    EXPECT_EQ(session_.waitSaved(kCameras[0], 50).framesSaved, 50u);
    SerialList one;
    one.push_back(kCameras[0]);
    const auto again = session_.ask(STOP_RECORD_LIST, one);
    const auto& last = again.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>()[0];
    EXPECT_EQ(last.error, tessel::SUCCESS);
    EXPECT_EQ(again.message(), "");
    EXPECT_EQ(last.metadata.badFrames, 0u);
    EXPECT_EQ(scanFrameFiles(roomy).whole.size(), 50u);

    session_.client.close();
    EXPECT_EQ(session_.server.waitExit(30s), 0);
}

// Every file below a folder with its size: what a refused start must leave as it was.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.push_back(
            fmt::format("{} {}", entry.path().string(), entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Two recordings in one folder, or a new take over an earlier one, would write the same frame names over
// each other: such a start is refused and nothing on disk changes. Opening a recording camera again is
// refused at once rather than waiting for the recording's queued frames.
TEST_F(RecordingFaults, ASecondTakeIntoABusyOrUsedFolderIsRefusedAndNothingChanges) {
    const fs::path shared = dataDir_.path() / "shared";
    ASSERT_EQ(startOne(kCameras[0], 1'000'000, shared).result.error, tessel::SUCCESS);
    waitCounted(kCameras[0], 50);

    const auto busy = startOne(kCameras[1], 100, shared);
    EXPECT_EQ(busy.result.error, tessel::FILE_IO);
    EXPECT_NE(tessel::readText(busy.result.message).find("another recording writes there"), std::string::npos)
        << tessel::readText(busy.result.message);

    tessel::OpenCameraRequestInfo open;
    open.serial = kCameras[0];
    const auto reopened = session_.ask(OPEN_CAMERA, open).as<tessel::OpenCameraResponseInfo>();
    EXPECT_EQ(reopened.result.error, tessel::PERMISSION);
    EXPECT_EQ(tessel::readText(reopened.result.message),
              fmt::format("Camera {} is recording. Stop the recording before opening it again", kCameras[0]));
    EXPECT_TRUE(recordInfo(kCameras[0]).isActive); // still recording

    ASSERT_EQ(stopOne(kCameras[0]).error, tessel::SUCCESS);
    const auto before = listing(shared);
    for (const auto serial : {kCameras[0], kCameras[1]}) {
        const auto used = startOne(serial, 100, shared);
        EXPECT_EQ(used.result.error, tessel::FILE_IO) << serial;
        EXPECT_NE(tessel::readText(used.result.message).find("it holds an earlier take"), std::string::npos)
            << tessel::readText(used.result.message);
    }
    EXPECT_EQ(listing(shared), before);

    // Frames without metadata are a take too (a recording cut short); an empty folder is free.
    const fs::path cut = dataDir_.path() / "cut";
    fs::create_directories(cut / "0000000");
    std::ofstream(cut / "0000000" / "frame0000000000.raw") << "x";
    EXPECT_EQ(startOne(kCameras[1], 100, cut).result.error, tessel::FILE_IO);
    fs::create_directories(dataDir_.path() / "fresh");
    EXPECT_EQ(startOne(kCameras[1], 10, dataDir_.path() / "fresh").result.error, tessel::SUCCESS);
    EXPECT_EQ(stopOne(kCameras[1]).error, tessel::SUCCESS);
}

// A recording's info says it runs from its start's reply on. The start restarts the stream before it marks
// the camera as recording; a frame dispatched in between wrote the info of a camera without a recording
// (inactive, nothing to save), and a client asking then took the take for ended. Each round asks at once.
TEST_F(RecordingFaults, ARecordingIsActiveFromItsStartsReplyOn) {
    constexpr uint32_t kTarget = 1'000'000;
    for (int round = 0; round < 40; ++round) {
        const fs::path folder = dataDir_.path() / ("round" + std::to_string(round));
        ASSERT_EQ(startOne(kCameras[0], kTarget, folder).result.error, tessel::SUCCESS) << round;
        const auto info = recordInfo(kCameras[0]);
        EXPECT_TRUE(info.isActive) << "round " << round;
        EXPECT_EQ(info.framesToSave, kTarget) << "round " << round;
        ASSERT_EQ(stopOne(kCameras[0]).error, tessel::SUCCESS) << round;
    }
}

long rssAnonKiB(pid_t pid) {
    return testing_support::procStatusKiB(pid, "RssAnon");
}

// Starting and stopping recordings while the cameras stay open costs no memory per cycle: what a recording
// sets up goes with its stop.
TEST_F(RecordingFaults, RecordingStartsAndStopsKeepMemorySteady) {
    if (testing_support::kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer's quarantine keeps freed memory resident";
    }
    if (testing_support::kThreadSanitizer) {
        // About 80 KiB a cycle there, while the plain build stays flat over 200 cycles.
        GTEST_SKIP() << "ThreadSanitizer's bookkeeping grows with every thread a recording starts";
    }
    const int cycles = std::getenv("LUMORA_CYCLES") ? std::atoi(std::getenv("LUMORA_CYCLES")) : 80;
    SerialList serials;
    for (const auto serial : kCameras) {
        serials.push_back(serial);
    }
    long reference = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        startAll(5, dataDir_.path() / fmt::format("take{}", cycle));
        for (const auto serial : kCameras) {
            waitInactive(serial);
        }
        const auto reply = session_.ask(STOP_RECORD_LIST, serials);
        ASSERT_EQ((reply.as<tessel::StaticVector<tessel::StopRecordingResponseInfo, 64>>().size()),
                  std::size(kCameras));
        fs::remove_all(dataDir_.path() / fmt::format("take{}", cycle));
        // The first cycles touch the thread stacks and allocator arenas that every later cycle reuses.
        if (cycle == 20) {
            reference = rssAnonKiB(session_.server.pid());
        }
        if (std::getenv("LUMORA_CYCLES") && cycle % 10 == 0) {
            std::printf("cycle %d RssAnon %ld KiB\n", cycle, rssAnonKiB(session_.server.pid()));
        }
    }
    const long last = rssAnonKiB(session_.server.pid());
    EXPECT_LT(last - reference, 8 * 1024)
        << "RssAnon " << reference << " KiB at cycle 20, " << last << " KiB at cycle " << cycles;
}

} // namespace
