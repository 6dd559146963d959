// The image exporter in this process: validation, the hand-offs between the request thread and the export
// thread, and threads that the system refuses.

#include "recording/ImageExporter.h"
#include "PollUntil.h"
#include "SampleRecords.h"
#include "TempDir.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using recording::ExportEntry;

namespace {

// Threads the system still grants; -1: no limit. Lets a test refuse threads as a loaded machine would.
std::atomic<int> threadsAllowed{-1};

} // namespace

// Replaces pthread_create for every caller in this test process, including the exporter's own
// threads. While threadsAllowed is -1 it only forwards the call. Otherwise each granted thread
// uses up one unit, and at 0 it returns EAGAIN without creating a thread. With threadsAllowed = 1,
// the first call lowers the count to 0 and starts its thread, and the second call is refused.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT finds the next definition after this one, which is the library's real
    // pthread_create. The static local looks it up only once.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int allowed = threadsAllowed.load();
    while (allowed >= 0) {
        if (allowed == 0) {
            return EAGAIN;
        }
        // The count can change between the load and this exchange, or the exchange can fail
        // spuriously. On failure, `allowed` is reloaded, so the loop checks the -1 and 0 cases
        // again before it retries.
        if (threadsAllowed.compare_exchange_weak(allowed, allowed - 1)) {
            break;
        }
    }
    return real(thread, attributes, body, argument);
}

namespace {

// Each raw frame file is therefore 32 * 24 = 768 bytes of Mono8.
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 24;

// A Mono8 raw recording holding the given frame numbers.
fs::path makeRecording(const fs::path& directory, std::initializer_list<uint32_t> frames) {
    auto metadata = testing_support::sampleRecordingMetadata();
    metadata.width = kWidth;
    metadata.height = kHeight;
    fs::create_directories(directory);
    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(recording::writeRecordingMetadata(directory, metadata));
    for (const uint32_t frame : frames) {
        const fs::path file = recording::rawFramePath(directory, frame);
        fs::create_directories(file.parent_path());
        // Every byte of frame k is set to k, so the files differ from frame to frame. Each file is
        // exactly one frame in size.
        std::ofstream(file, std::ios::binary) << std::string(kWidth * kHeight, static_cast<char>(frame));
    }
    return directory;
}

ExportEntry entry(const fs::path& source, const fs::path& destination,
                  std::vector<tessel::ExportImageRange> ranges, ExportFormat format = EXPORT_RAW) {
    return ExportEntry{source, destination, std::move(ranges), format};
}

// Polls until no job is left; returns every failure reported meanwhile.
std::vector<tessel::ExportError> waitIdle(CImageExporter& exporter) {
    std::vector<tessel::ExportError> errors;
    auto progress = std::make_unique<ExportProgressResponseInfo>();
    const bool idle = testing_support::pollUntil(
        [&] {
            exporter.getProgress(*progress);
            errors.insert(errors.end(), progress->errors.begin(), progress->errors.end());
            // Idle also requires that no failures are still pending, so a last batch reported
            // after jobsLeft reaches 0 is not lost.
            return progress->progress.jobsLeft == 0 && !progress->moreErrors;
        },
        10s, 5ms);
    // On timeout it records a test failure but still returns whatever failures were collected.
    if (!idle) {
        ADD_FAILURE() << "export did not finish";
    }
    return errors;
}

class ImageExporter : public ::testing::Test {
protected:
    // A failed ASSERT can leave a test before it resets the thread limit, so the limit is reset
    // here to keep later tests from being starved of threads.
    void TearDown() override { threadsAllowed = -1; }

    testing_support::TempDir dir_;
    // Relies on dir_ being declared first, so the temporary directory exists when the recording is
    // written.
    fs::path recording_ = makeRecording(dir_.path() / "rec", {0, 1, 2});
};

TEST_F(ImageExporter, ValidationRefusesEntriesInOrderAndCreatesOnlyValidDestinations) {
    fs::create_directories(dir_.path() / "badmeta");
    // Metadata that cannot be parsed. The expected list below requires this entry to be refused
    // with FILE_IO.
    std::ofstream(dir_.path() / "badmeta" / "meta.json") << "{ not json";
    CImageExporter exporter;

    // Entries 0, 2 and 3 are invalid and entry 1 is valid. Refusals must come back in entry order,
    // skipping the valid one.
    const std::vector<ExportEntry> entries{
        entry(dir_.path() / "missing", dir_.path() / "out-missing", {{0, 1}}),
        entry(recording_, dir_.path() / "out" / "nested" / "valid", {{0, 3}}),
        entry(dir_.path() / "badmeta", dir_.path() / "out-badmeta", {{0, 1}}),
        entry(recording_, dir_.path() / "out-format", {{0, 1}}, static_cast<ExportFormat>(6)),
    };
    const auto errors = exporter.queueExport(entries);

    struct Expected {
        std::size_t entry;
        tessel::Error code;
    };
    // Each row names an index into `entries`, so its order must match the order of the reply.
    const Expected expected[] = {{0, tessel::NOT_EXIST}, {2, tessel::FILE_IO}, {3, tessel::NOT_SUPPORTED}};
    ASSERT_EQ(errors.size(), std::size(expected));
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const ExportEntry& refused = entries[expected[i].entry];
        EXPECT_EQ(errors[i].error, expected[i].code) << i;
        EXPECT_EQ(tessel::readText(errors[i].source), refused.sourcePath.string()) << i;
        EXPECT_EQ(tessel::readText(errors[i].destination), refused.destinationPath.string()) << i;
        // A refused entry must leave no destination behind.
        EXPECT_FALSE(fs::exists(refused.destinationPath)) << i;
    }
    // The valid destination exists as soon as queueExport returns, nested parents included.
    EXPECT_TRUE(fs::is_directory(dir_.path() / "out" / "nested" / "valid"));

    // Refusals go only into the reply, never into the failures the client polls.
    EXPECT_TRUE(waitIdle(exporter).empty());
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(fs::exists(recording::framePath(dir_.path() / "out" / "nested" / "valid", k, "raw")));
    }
}

// Starts, wakes and stops the export thread in every order the request thread can produce; a lost wake-up or
// a job lost during thread start hangs or fails here.
TEST_F(ImageExporter, HandOffsBetweenRequestAndExportThreadNeverHang) {
    CImageExporter exporter;
    for (int round = 0; round < 50; ++round) {
        const fs::path first = dir_.path() / "a" / std::to_string(round);
        const fs::path second = dir_.path() / "b" / std::to_string(round);
        // An empty request still reaches the export thread, which may be starting or waiting.
        EXPECT_TRUE(exporter.queueExport({}).empty());
        exporter.cancel(); // the thread may not even have reached its wait yet
        EXPECT_TRUE(exporter.queueExport({entry(recording_, first, {{0, 1}})}).empty());
        EXPECT_TRUE(exporter.queueExport({entry(recording_, second, {{2, 1}})}).empty());
        EXPECT_TRUE(waitIdle(exporter).empty());
        // The second job takes source frame 2, yet its output file is numbered 0, so output
        // numbering starts at 0 for each destination.
        EXPECT_TRUE(fs::exists(recording::framePath(first, 0, "raw"))) << round;
        EXPECT_TRUE(fs::exists(recording::framePath(second, 0, "raw"))) << round;
        // Even rounds end with a cancel and odd rounds do not, so each round begins from both of
        // these states in turn.
        if (round % 2 == 0) {
            exporter.cancel();
        }
    }
    exporter.cancel();
}

TEST_F(ImageExporter, FilesFailWhenNoTranscoderThreadStarts) {
    CImageExporter exporter;
    // The export thread takes the only unit, and every transcoder thread is then refused with
    // EAGAIN.
    threadsAllowed = 1; // the export thread only
    EXPECT_TRUE(exporter.queueExport({entry(recording_, dir_.path() / "out", {{0, 3}})}).empty());
    const auto errors = waitIdle(exporter);
    threadsAllowed = -1;
    // Expects one CREATE failure for each of the three frames in the range {0, 3}.
    ASSERT_EQ(errors.size(), 3u);
    for (const auto& error : errors) {
        EXPECT_EQ(error.error, tessel::CREATE);
    }
    // The destination directory was created at validation but holds no frame files.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
    exporter.cancel();
}

TEST_F(ImageExporter, TranscodersWithoutThreadGetNoWork) {
    CImageExporter exporter;
    // The test needs one transcoder that starts and at least one that is refused.
    if (exporter.transcoderCount() < 2) {
        GTEST_SKIP() << "needs two hardware threads";
    }
    // With 2 units, only the first transcoder starts. All three frames must still be written
    // without failures, so the work goes only to transcoders whose threads exist.
    threadsAllowed = 2; // the export thread and the first transcoder
    EXPECT_TRUE(exporter.queueExport({entry(recording_, dir_.path() / "out", {{0, 3}})}).empty());
    EXPECT_TRUE(waitIdle(exporter).empty());
    threadsAllowed = -1;
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(fs::exists(recording::framePath(dir_.path() / "out", k, "raw")));
    }
    exporter.cancel();
}

TEST_F(ImageExporter, ExportThreadThatCannotStartKeepsTheJobForTheNextRequest) {
    CImageExporter exporter;
    // Even the export thread is refused, so queueExport throws.
    threadsAllowed = 0;
    EXPECT_THROW(
        {
            try {
                exporter.queueExport({entry(recording_, dir_.path() / "out", {{0, 2}})});
            } catch (const std::runtime_error& e) {
                // Checks the message and rethrows, so EXPECT_THROW still sees the runtime_error.
                EXPECT_STREQ(e.what(), "Could not start Export Thread");
                throw;
            }
        },
        std::runtime_error);
    auto progress = std::make_unique<ExportProgressResponseInfo>();
    exporter.getProgress(*progress);
    // The job from the failed request stays queued.
    EXPECT_EQ(progress->progress.jobsLeft, 1u);

    threadsAllowed = -1;
    // An empty request with threads allowed starts the export thread, which then runs the kept
    // job. Range {0, 2} yields frames 0 and 1, and frame 1 is checked.
    EXPECT_TRUE(exporter.queueExport({}).empty());
    EXPECT_TRUE(waitIdle(exporter).empty());
    EXPECT_TRUE(fs::exists(recording::framePath(dir_.path() / "out", 1, "raw")));
}

} // namespace
