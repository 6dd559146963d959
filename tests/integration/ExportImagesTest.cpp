// Export jobs through the real server process: recordings built on disk, EXPORT_IMAGES, GET_EXPORT_PROGRESS
// and CANCEL_EXPORT, and the files that arrive in the destination.

#include "PollUntil.h"
#include "SampleRecords.h"
#include "SanitizerBuild.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/ExportErrors.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using testing_support::pollUntil;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kMono8 = 0x01080001;
constexpr int32_t kBayerRG8 = 0x01080009;

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A raw recording on disk; every frame file is filled with its own frame number (mod 256).
struct Recording {
    Recording(uint32_t width, uint32_t height, int32_t pixelFormat = kMono8,
              tessel::RecordingFileExtension extension = tessel::EXTENSION_RAW) {
        metadata = testing_support::sampleRecordingMetadata();
        metadata.width = width;
        metadata.height = height;
        metadata.pixelFormat = pixelFormat;
        metadata.recordingExtension = extension;
        metadata.countFrames = 0;
        EXPECT_TRUE(recording::writeRecordingMetadata(dir.path(), metadata));
    }
    // The recording counts every frame up to its highest one; those not written are missing from the disk.
    void addFrames(std::initializer_list<uint32_t> frames) {
        for (const uint32_t frame : frames) {
            writeBytes(
                recording::rawFramePath(dir.path(), frame),
                std::vector<uint8_t>(size_t{metadata.width} * metadata.height, static_cast<uint8_t>(frame)));
            countUpTo(frame);
        }
    }
    // Frames 1 .. count - 1 as hard links of frame 0: a long recording at the disk cost of one frame.
    void linkFrames(uint32_t count) {
        for (uint32_t frame = 1; frame < count; ++frame) {
            const fs::path link = recording::rawFramePath(dir.path(), frame);
            fs::create_directories(link.parent_path());
            fs::create_hard_link(recording::rawFramePath(dir.path(), 0), link);
        }
        countUpTo(count - 1);
    }
    void countUpTo(uint32_t frame) {
        metadata.countFrames = std::max(metadata.countFrames, frame + 1);
        EXPECT_TRUE(recording::writeRecordingMetadata(dir.path(), metadata));
    }
    testing_support::TempDir dir;
    tessel::RecordingMetadata metadata;
};

struct Entry {
    fs::path source;
    std::string destination;
    std::vector<tessel::ExportImageRange> ranges;
};

// Sends EXPORT_IMAGES; returns the refused entries (the reply's error is checked against them).
std::vector<tessel::ExportError> sendExport(tessel::ProtocolClient& client, const std::vector<Entry>& entries,
                                            ExportFormat format, const fs::path& root) {
    auto job = std::make_unique<tessel::ExportJob>();
    GeneralUtility::CopyStringToCharArray(root.string(), job->exportPath);
    for (const Entry& e : entries) {
        auto& requested = job->entries.emplace_back();
        GeneralUtility::CopyStringToCharArray(e.source.string(), requested.paths.source);
        GeneralUtility::CopyStringToCharArray(e.destination, requested.paths.destination);
        for (const auto& range : e.ranges) {
            requested.ranges.push_back(range);
        }
    }
    job->format = format;
    EXPECT_TRUE(client.sendRequest(EXPORT_IMAGES, *job));
    const auto reply = client.receiveReply();
    EXPECT_TRUE(reply);
    if (!reply) {
        return {};
    }
    using ErrorList = tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>;
    const auto& list = reply->as<ErrorList>();
    EXPECT_EQ(reply->header.error, list.empty() ? tessel::SUCCESS : tessel::GENERAL);
    return {list.begin(), list.end()};
}

std::unique_ptr<ExportProgressResponseInfo> exportProgress(tessel::ProtocolClient& client) {
    EXPECT_TRUE(client.sendEmptyRequest(GET_EXPORT_PROGRESS));
    const auto reply = client.receiveReply();
    auto result = std::make_unique<ExportProgressResponseInfo>();
    EXPECT_TRUE(reply);
    if (reply) {
        EXPECT_EQ(reply->header.error, tessel::SUCCESS);
        *result = reply->as<ExportProgressResponseInfo>();
    }
    return result;
}

class ExportImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.waitListening());
        ASSERT_TRUE(client_.connect(server_.port()));
        // Upper bounds only: a sanitizer build transcodes many times slower, and a cancel waits for the
        // frames the transcoders already hold.
        client_.setReceiveTimeout(60s);
    }

    // Sends EXPORT_IMAGES; returns the refused entries (the reply's error is checked against them).
    std::vector<tessel::ExportError> exportImages(const std::vector<Entry>& entries, ExportFormat format,
                                                  const std::optional<fs::path>& root = std::nullopt) {
        return sendExport(client_, entries, format, root.value_or(out_.path()));
    }

    std::unique_ptr<ExportProgressResponseInfo> progress() { return exportProgress(client_); }

    // Polls until no job is left and every failure has been fetched; returns the failures, oldest first.
    std::vector<tessel::ExportError> waitIdle() {
        std::vector<tessel::ExportError> errors;
        const bool idle = pollUntil(
            [&] {
                const auto p = progress();
                errors.insert(errors.end(), p->errors.begin(), p->errors.end());
                return p->progress.jobsLeft == 0 && !p->moreErrors;
            },
            60s, 10ms);
        if (!idle) {
            ADD_FAILURE() << "export did not finish";
        }
        return errors;
    }

    tessel::Error cancel() {
        EXPECT_TRUE(client_.sendEmptyRequest(CANCEL_EXPORT));
        const auto reply = client_.receiveReply();
        EXPECT_TRUE(reply);
        return reply ? static_cast<tessel::Error>(reply->header.error) : tessel::GENERAL;
    }

    ServerProcess server_;
    tessel::ProtocolClient client_;
    testing_support::TempDir out_;
};

std::vector<uint8_t> firstDngRow(const fs::path& file, uint32_t& width) {
    std::vector<uint8_t> row;
    TIFF* tiff = TIFFOpen(file.string().c_str(), "r");
    if (tiff == nullptr) {
        return row;
    }
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    row.resize(static_cast<size_t>(TIFFScanlineSize(tiff)));
    TIFFReadScanline(tiff, row.data(), 0);
    TIFFClose(tiff);
    return row;
}

TEST_F(ExportImages, RangesBecomeConsecutiveOutputNumbers) {
    Recording rec(64, 48);
    rec.addFrames({9, 10, 11, 12, 13, 99, 100, 101, 102});
    EXPECT_TRUE(exportImages({{rec.dir.path(), "take1/cam0", {{10, 3}, {100, 2}}}}, EXPORT_DNG).empty());
    EXPECT_TRUE(fs::is_directory(out_.path() / "take1" / "cam0")); // created before the reply
    EXPECT_TRUE(waitIdle().empty());

    const fs::path destination = out_.path() / "take1" / "cam0";
    std::set<std::string> names;
    for (const auto& file : fs::directory_iterator(destination)) {
        names.insert(file.path().filename().string());
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"frame0000000000.dng", "frame0000000001.dng", "frame0000000002.dng",
                                     "frame0000000003.dng", "frame0000000004.dng"}));
    // Output number k holds the k-th frame of the ranges, whatever its own number.
    const uint32_t sources[] = {10, 11, 12, 100, 101};
    for (uint32_t k = 0; k < 5; ++k) {
        uint32_t width = 0;
        const auto row = firstDngRow(recording::framePath(destination, k, "dng"), width);
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(row, std::vector<uint8_t>(64, static_cast<uint8_t>(sources[k]))) << k;
    }

    const auto p = progress();
    EXPECT_EQ(p->progress.jobsLeft, 0u);
    EXPECT_EQ(p->progress.currentJobFramesTotal, 0u);
    EXPECT_EQ(p->progress.currentJobFramesCompleted, 0u);
}

TEST_F(ExportImages, RefusedEntriesAreAnsweredInOrder) {
    Recording rec(16, 16);
    rec.addFrames({0});
    testing_support::TempDir badMeta;
    std::ofstream(badMeta.path() / "meta.json") << "{\"width\": ";

    struct Case {
        Entry entry;
        std::optional<tessel::Error> refusal;
    };
    const std::vector<Case> cases{
        {{out_.path() / "no-such-recording", "missing", {{0, 1}}}, tessel::NOT_EXIST},
        {{badMeta.path(), "badmeta", {{0, 1}}}, tessel::FILE_IO},
        {{rec.dir.path(), "../outside", {{0, 1}}}, tessel::INVALID},
        {{rec.dir.path(), "/tmp/absolute-export", {{0, 1}}}, tessel::INVALID},
        {{rec.dir.path(), "a/../../outside", {{0, 1}}}, tessel::INVALID},
        {{rec.dir.path(), "good", {{0, 1}}}, std::nullopt},
    };
    std::vector<Entry> entries;
    for (const auto& c : cases) {
        entries.push_back(c.entry);
    }
    const auto refused = exportImages(entries, EXPORT_RAW);

    std::size_t next = 0;
    for (const auto& c : cases) {
        const fs::path destination = out_.path() / c.entry.destination;
        if (!c.refusal) {
            EXPECT_TRUE(fs::is_directory(destination));
            continue;
        }
        ASSERT_LT(next, refused.size());
        EXPECT_EQ(refused[next].error, *c.refusal) << c.entry.destination;
        EXPECT_EQ(tessel::readText(refused[next].source), c.entry.source.string());
        EXPECT_EQ(tessel::readText(refused[next].destination), destination.string());
        ++next;
    }
    EXPECT_EQ(next, refused.size());
    EXPECT_FALSE(fs::exists(out_.path() / "missing"));
    EXPECT_FALSE(fs::exists(out_.path().parent_path() / "outside"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-export"));

    // Refusals are not failures to poll; the valid entry is exported.
    EXPECT_TRUE(waitIdle().empty());
    EXPECT_EQ(readBytes(out_.path() / "good" / "frame0000000000.raw"),
              readBytes(recording::rawFramePath(rec.dir.path(), 0)));
}

// The export path is the client's too: files go only where a recording could, never into the system's trees
// or the server's own folders.
TEST_F(ExportImages, DestinationsOutsideRecordingFoldersAreRefused) {
    Recording rec(16, 16);
    rec.addFrames({0});
    const std::pair<fs::path, std::string> cases[] = {
        {"/etc", "cron.d"},
        {"/usr/lib", "x"},
        {"/", "tmp"},
        {server_.appData(), "."},
    };
    for (const auto& [root, destination] : cases) {
        SCOPED_TRACE(root.string());
        const auto refused = exportImages({{rec.dir.path(), destination, {{0, 1}}}}, EXPORT_RAW, root);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].error, tessel::INVALID);
        EXPECT_TRUE(server_.waitForOutput("Refusing export destination " + (root / destination).string()));
    }
    EXPECT_FALSE(fs::exists("/etc/cron.d/frame0000000000.raw"));
    EXPECT_FALSE(fs::exists("/usr/lib/x"));
    EXPECT_FALSE(fs::exists(server_.appData() / "frame0000000000.raw"));
}

// Exported files overwrite files of their names: a destination is a new folder or an earlier export, never a
// home's key folder, a user's documents or a recording.
TEST_F(ExportImages, DestinationsHoldingOtherFilesAreRefusedUntouched) {
    Recording rec(16, 16);
    rec.addFrames({0});
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    write(out_.path() / "home" / ".ssh" / "authorized_keys", "key");
    write(out_.path() / "home" / ".ssh" / "frame0000000000.raw", "old");
    write(out_.path() / "Documents" / "notes.odt", "notes");
    write(out_.path() / "take" / "meta.json", "{}");
    write(out_.path() / "nested" / "sub" / "frame0000000000.raw", "old");
    write(out_.path() / "earlier" / "frame0000000000.raw", "old");
    write(out_.path() / "earlier" / "frame0000000001.dng", "old");
    write(out_.path() / "earlier" / "frame0000000002.jpeg.part", "cut"); // left by a server killed mid-file

    struct Case {
        std::string destination;
        const char* foreign; // the file the refusal names, below the export path; nullptr: exported
    };
    const std::vector<Case> cases{
        {"home/.ssh", "home/.ssh/authorized_keys"},
        {"Documents", "Documents/notes.odt"},
        {"take", "take/meta.json"},
        {"nested", "nested/sub"},
        {"earlier", nullptr},
        {"new/folder", nullptr},
    };
    std::vector<Entry> entries;
    for (const auto& c : cases) {
        entries.push_back({rec.dir.path(), c.destination, {{0, 1}}});
    }
    const auto refused = exportImages(entries, EXPORT_RAW);
    std::size_t next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const fs::path destination = out_.path() / c.destination;
        if (c.foreign == nullptr) {
            continue;
        }
        ASSERT_LT(next, refused.size());
        EXPECT_EQ(tessel::readText(refused[next].destination), destination.string());
        EXPECT_EQ(refused[next++].error, tessel::INVALID);
        EXPECT_TRUE(server_.waitForOutput("Refusing export destination " + destination.string() +
                                          ": it holds " + (out_.path() / c.foreign).string() +
                                          ", which an export does not write"));
    }
    EXPECT_EQ(next, refused.size());
    EXPECT_TRUE(waitIdle().empty());
    const auto frame = readBytes(recording::rawFramePath(rec.dir.path(), 0));
    EXPECT_EQ(readBytes(out_.path() / "earlier" / "frame0000000000.raw"), frame);
    EXPECT_EQ(readBytes(out_.path() / "new" / "folder" / "frame0000000000.raw"), frame);
    EXPECT_EQ(readBytes(out_.path() / "home" / ".ssh" / "frame0000000000.raw"),
              std::vector<uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(readBytes(out_.path() / "home" / ".ssh" / "authorized_keys"),
              std::vector<uint8_t>({'k', 'e', 'y'}));
}

TEST_F(ExportImages, FormatAboveH265IsRefusedAndTheServerGoesOn) {
    Recording rec(16, 16);
    rec.addFrames({0});
    const auto refused = exportImages({{rec.dir.path(), "x", {{0, 1}}}}, static_cast<ExportFormat>(6));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].error, tessel::NOT_SUPPORTED);
    EXPECT_FALSE(fs::exists(out_.path() / "x"));
    EXPECT_TRUE(exportImages({{rec.dir.path(), "y", {{0, 1}}}}, EXPORT_JPEG).empty());
    EXPECT_TRUE(waitIdle().empty());
    EXPECT_TRUE(fs::exists(out_.path() / "y" / "frame0000000000.jpeg"));
    EXPECT_TRUE(server_.running());
}

TEST_F(ExportImages, MissingFramesAreReportedAndTheOthersWritten) {
    Recording rec(16, 16);
    rec.addFrames({0, 2, 4});
    EXPECT_TRUE(exportImages({{rec.dir.path(), "part", {{0, 5}}}}, EXPORT_RAW).empty());
    const auto errors = waitIdle();

    std::set<std::string> failed;
    for (const auto& e : errors) {
        EXPECT_EQ(e.error, tessel::NOT_EXIST);
        failed.insert(tessel::readText(e.source));
        // The destination named is the file that was not written.
        EXPECT_FALSE(fs::exists(tessel::readText(e.destination)));
    }
    EXPECT_EQ(failed, (std::set<std::string>{recording::rawFramePath(rec.dir.path(), 1).string(),
                                             recording::rawFramePath(rec.dir.path(), 3).string()}));
    for (const uint32_t k : {0u, 2u, 4u}) {
        EXPECT_TRUE(fs::exists(recording::framePath(out_.path() / "part", k, "raw"))) << k;
    }
}

TEST_F(ExportImages, HundredPendingFailuresAreHandedOut64ThenTheRest) {
    Recording rec(16, 16);
    // A failure-only job before a long one: its 100 failures are all pending while the second job runs.
    rec.addFrames({0});
    rec.linkFrames(400);
    EXPECT_TRUE(exportImages({{rec.dir.path(), "none", {{1000, 100}}}, {rec.dir.path(), "after", {{0, 400}}}},
                             EXPORT_RAW)
                    .empty());
    // Wait without fetching: the first job's files exist only as failures; the second job shows in
    // framesTotal only after the first has ended. Watch the disk instead of the progress reply.
    pollUntil([&] { return fs::exists(recording::framePath(out_.path() / "after", 399, "raw")); }, 60s, 10ms);
    const auto first = progress();
    EXPECT_EQ(first->errors.size(), 64u);
    EXPECT_TRUE(first->moreErrors);
    const auto second = progress();
    EXPECT_EQ(second->errors.size(), 36u);
    EXPECT_FALSE(second->moreErrors);
    const auto third = progress();
    EXPECT_EQ(third->errors.size(), 0u);
    EXPECT_FALSE(third->moreErrors);
}

TEST_F(ExportImages, CancelEndsALongJobDropsQueuedJobsAndKeepsFailures) {
    // Many hard links make a long job out of one file: once its first real frame is written, the job is far
    // from its end on any machine, however slow. The frames are small, so the cancel, which waits for the
    // frames the transcoders already hold, is quick even in a sanitizer build.
    Recording rec(512, 512, kBayerRG8);
    rec.addFrames({0});
    const uint32_t frames = 20000;
    rec.linkFrames(frames);
    EXPECT_TRUE(exportImages({{rec.dir.path(), "long", {{90000, 5}, {0, frames}}},
                              {rec.dir.path(), "queued", {{0, 5}}}},
                             EXPORT_JPEG)
                    .empty());

    std::vector<tessel::ExportError> failures;
    uint64_t completed = 0;
    pollUntil(
        [&] {
            const auto p = progress();
            failures.insert(failures.end(), p->errors.begin(), p->errors.end());
            completed = p->progress.currentJobFramesCompleted;
            EXPECT_EQ(p->progress.jobsLeft, 2u);
            // The five missing frames come first; one more is a frame of the recording transcoded.
            if (completed < 6) {
                return false;
            }
            EXPECT_EQ(p->progress.currentJobFramesTotal, frames + 5);
            return true;
        },
        60s, 5ms);
    ASSERT_GE(completed, 6u);
    EXPECT_EQ(cancel(), tessel::SUCCESS);

    const auto after = progress();
    EXPECT_EQ(after->progress.jobsLeft, 0u);
    EXPECT_EQ(after->progress.currentJobFramesCompleted, 0u);
    EXPECT_EQ(after->progress.currentJobFramesTotal, 0u);
    failures.insert(failures.end(), after->errors.begin(), after->errors.end());
    EXPECT_EQ(failures.size(), 5u); // the missing frames 90000..90004, fetched before or after the cancel
    const auto written =
        std::distance(fs::directory_iterator(out_.path() / "long"), fs::directory_iterator{});
    EXPECT_LT(written, static_cast<std::ptrdiff_t>(frames));
    EXPECT_TRUE(fs::is_empty(out_.path() / "queued"));

    // A new request starts a fresh export thread, numbering from 0 again.
    EXPECT_TRUE(exportImages({{rec.dir.path(), "again", {{7, 1}}}}, EXPORT_RAW).empty());
    EXPECT_TRUE(waitIdle().empty());
    EXPECT_TRUE(fs::exists(recording::framePath(out_.path() / "again", 0, "raw")));
}

// Whether dcraw develops the DNG into a picture (it exits 0 and writes one); nothing when dcraw cannot be
// run.
std::optional<bool> dcrawDevelops(const fs::path& dng, const fs::path& developed) {
    std::string program = "dcraw";
    std::string toStdout = "-c";
    std::string file = dng.string();
    char* argv[] = {program.data(), toStdout.data(), file.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, developed.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code error;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(developed, error) > 0;
}

// A server killed in the middle of an export leaves the pictures it was writing under temporary names: every
// file under a final name is whole, byte for byte the picture an export that ran to its end writes for that
// frame, and a partial file is never taken for a picture.
TEST(ExportKilled, EveryPictureUnderAFinalNameIsWhole) {
    // A noisy frame makes large pictures that go to the disk all through their encoding, so the kill finds
    // transcoders in the middle of files. One file, hard-linked as every frame of a long recording.
    Recording rec(1536, 1024, kBayerRG8);
    std::vector<uint8_t> noise(size_t{1536} * 1024);
    std::mt19937 random(97);
    std::generate(noise.begin(), noise.end(), [&] { return static_cast<uint8_t>(random()); });
    writeBytes(recording::rawFramePath(rec.dir.path(), 0), noise);
    constexpr uint32_t kFrames = 5000;
    rec.linkFrames(kFrames);
    // Once more pictures are finished than there are transcoders, each transcoder is at work on one.
    const uint64_t busy = std::max(1u, std::thread::hardware_concurrency()) + 1;

    for (const ExportFormat format : {EXPORT_JPEG, EXPORT_TIFF, EXPORT_DNG}) {
        const std::string extension = GeneralUtility::ExportFormatExtension(format);
        SCOPED_TRACE(extension);
        testing_support::TempDir out;
        ServerProcess server;
        ASSERT_TRUE(server.waitListening());
        tessel::ProtocolClient client;
        ASSERT_TRUE(client.connect(server.port()));
        client.setReceiveTimeout(60s);

        ASSERT_TRUE(sendExport(client, {{rec.dir.path(), "whole", {{0, 1}}}}, format, out.path()).empty());
        ASSERT_TRUE(pollUntil([&] { return exportProgress(client)->progress.jobsLeft == 0; }, 60s, 10ms));
        const fs::path reference = recording::framePath(out.path() / "whole", 0, extension);
        const auto whole = readBytes(reference);
        if (format == EXPORT_DNG) {
            EXPECT_NE(dcrawDevelops(reference, out.path() / "developed.ppm"), std::optional<bool>(false));
        } else {
            const cv::Mat picture = cv::imread(reference.string(), cv::IMREAD_UNCHANGED);
            EXPECT_EQ(picture.cols, 1536);
            EXPECT_EQ(picture.rows, 1024);
        }
        if (format == EXPORT_JPEG) {
            ASSERT_GE(whole.size(), 2u);
            EXPECT_EQ(whole[whole.size() - 2], 0xFF); // the end-of-image marker
            EXPECT_EQ(whole.back(), 0xD9);
        }

        ASSERT_TRUE(
            sendExport(client, {{rec.dir.path(), "killed", {{0, kFrames}}}}, format, out.path()).empty());
        ASSERT_TRUE(pollUntil(
            [&] { return exportProgress(client)->progress.currentJobFramesCompleted >= busy; }, 60s, 5ms));
        server.kill();

        std::size_t finalNames = 0;
        for (const auto& file : fs::directory_iterator(out.path() / "killed")) {
            const std::string name = file.path().filename().string();
            if (name.ends_with(".part")) {
                EXPECT_TRUE(name.starts_with("frame") && name.ends_with("." + extension + ".part")) << name;
                continue;
            }
            ++finalNames;
            EXPECT_TRUE(readBytes(file.path()) == whole) << name << " is not the whole picture";
        }
        EXPECT_GE(finalNames, busy);
        EXPECT_LT(finalNames, kFrames);
    }
}

long residentKiB(pid_t pid) {
    return testing_support::procStatusKiB(pid, "VmRSS");
}

// Frames past the recording's end fail without costing memory each: the server's size does not follow the
// range asked for, and the failures the client collects stop at 4096 and one entry counting the rest.
TEST_F(ExportImages, RangesPastTheRecordingCostNoMemoryAndTheirFailuresAreBounded) {
    Recording rec(16, 16);
    rec.addFrames({0, 1, 2, 3, 4});
    EXPECT_TRUE(exportImages({{rec.dir.path(), "small", {{0, 10}}}}, EXPORT_RAW).empty());
    EXPECT_EQ(waitIdle().size(), 5u);
    const long before = residentKiB(server_.pid());

    constexpr uint32_t kAsked = 10'000'000;
    EXPECT_TRUE(exportImages({{rec.dir.path(), "huge", {{0, kAsked}}}}, EXPORT_RAW).empty());
    // Collected only once the job's own frames are written: nothing makes room in the queue before.
    pollUntil([&] { return fs::exists(recording::framePath(out_.path() / "huge", 4, "raw")); }, 60s, 10ms);
    const auto errors = waitIdle();
    const long after = residentKiB(server_.pid());
    if (!testing_support::kAddressSanitizer) {
        EXPECT_LT(after - before, 16 * 1024) << before << " KiB before, " << after << " KiB after";
    }

    ASSERT_EQ(errors.size(), 4097u);
    EXPECT_EQ(tessel::readText(errors[0].source), recording::rawFramePath(rec.dir.path(), 5).string());
    EXPECT_EQ(tessel::readText(errors[0].destination),
              recording::framePath(out_.path() / "huge", 5, "raw").string());
    EXPECT_EQ(errors[4095].error, tessel::NOT_EXIST);
    // Counted as missing frames, which a client tells from failed files.
    EXPECT_EQ(tessel::readText(errors[4096].source),
              std::to_string(kAsked - 5 - 4096) + " further missing source frames are not listed");
    EXPECT_EQ(errors[4096].error, tessel::NOT_EXIST);
    EXPECT_EQ(tessel::unlistedExportFailureCount(errors[4096]), uint64_t{kAsked - 5 - 4096});
    EXPECT_EQ(tessel::unlistedExportFailureCount(errors[4095]), std::nullopt);
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_TRUE(fs::exists(recording::framePath(out_.path() / "huge", k, "raw"))) << k;
    }

    // A job of far too many frames is cancelled at once, also while it is being prepared.
    EXPECT_TRUE(exportImages({{rec.dir.path(), "cancelled", {{0, 4'000'000'000u}}}}, EXPORT_RAW).empty());
    EXPECT_EQ(cancel(), tessel::SUCCESS);
    EXPECT_EQ(progress()->progress.jobsLeft, 0u);
}

TEST_F(ExportImages, EncodedRecordingIsCopiedOnlyInItsOwnFormat) {
    Recording rec(1920, 1080, kMono8, tessel::EXTENSION_H264);
    const std::vector<uint8_t> video{0, 0, 0, 1, 0x67, 0x42, 1, 2, 3, 4, 5};
    writeBytes(rec.dir.path() / "recording.h264", video);

    EXPECT_TRUE(exportImages({{rec.dir.path(), "copy", {{0, 10}}}}, EXPORT_H264).empty());
    EXPECT_TRUE(waitIdle().empty());
    EXPECT_EQ(readBytes(out_.path() / "copy" / "recording.h264"), video);

    for (const ExportFormat format : {EXPORT_DNG, EXPORT_H265}) {
        const std::string name = "other" + std::to_string(format);
        EXPECT_TRUE(exportImages({{rec.dir.path(), name, {{0, 10}}}}, format).empty());
        const auto errors = waitIdle();
        ASSERT_EQ(errors.size(), 1u) << format;
        EXPECT_EQ(errors[0].error, tessel::NOT_SUPPORTED);
        EXPECT_EQ(tessel::readText(errors[0].source), (rec.dir.path() / "recording.h264").string());
        EXPECT_EQ(
            tessel::readText(errors[0].destination),
            (out_.path() / name / ("recording." + GeneralUtility::ExportFormatExtension(format))).string());
        EXPECT_TRUE(fs::is_empty(out_.path() / name));
    }
}

} // namespace
