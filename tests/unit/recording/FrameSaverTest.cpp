/*
 * Unit tests for CFrameSaver. The saver checks a frame slot's size against the geometry given to
 * SetSaveInfo, hands the slot's buffer to a writer function, retries failed writes and keeps
 * timing statistics. Once started, it also drains a queue filled by addWork on one or more loops.
 * FakeDisk and SlowDisk replace the disk through setWriter; FakeDisk's state is static, so
 * FakeDisk::reset runs before each use. Results come back either from process directly or from the
 * workers through takeResults and processed, with each slot's result field holding the tessel
 * error code.
 */
#include "recording/FrameSaver.h"

#include "LogCapture.h"
#include "PollUntil.h"
#include "TempDir.h"
#include "recording/RecordingLayout.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// Pixel format code for every slot in these tests; each buffer is sized at width × height bytes
// for it.
constexpr uint32_t kMono8 = 0x01080001;

// A writer that keeps what it was handed and fails its first `failuresLeft` calls.
struct FakeDisk {
    // The counters and records are static because write is a plain static function with no object
    // to keep them in; reset clears them between uses.
    static inline int failuresLeft = 0;
    static inline int failureErrno = EIO;
    static inline int calls = 0;
    static inline std::vector<std::string> paths;
    static inline std::vector<const void*> pieces;
    static inline std::vector<uint32_t> lengths;

    static void reset(int failures, int error = EIO) {
        failuresLeft = failures;
        failureErrno = error;
        calls = 0;
        paths.clear();
        pieces.clear();
        lengths.clear();
    }
    static bool write(const std::string& path, uint64_t, const void* const* addresses, const uint32_t* sizes,
                      uint32_t count) {
        ++calls;
        paths.push_back(path);
        for (uint32_t i = 0; i < count; ++i) {
            pieces.push_back(addresses[i]);
            lengths.push_back(sizes[i]);
        }
        // Post-decrement makes the first failuresLeft calls fail: with 2, the counter reads 2 and
        // then 1 on the two failing calls and 0 on the third, which succeeds; any later value
        // below zero still means success.
        if (failuresLeft-- <= 0) {
            return true;
        }
        // The saver reads errno after a failed write: the retry test expects no retry after ENOSPC
        // and expects the tally's lastError to equal this value.
        errno = failureErrno;
        return false;
    }
};

class FrameSaverTest : public ::testing::Test {
protected:
    // The slot's frame points into the caller's buffer, which the first test checks by address, so
    // the buffer must outlive the slot.
    FrameSlot slotOver(std::vector<uint8_t>& buffer, uint32_t width, uint32_t height, uint32_t frameNumber) {
        FrameSlot slot;
        slot.frame.SetFrame(kMono8, width, height, buffer.data(), buffer.size());
        slot.frameNumber = frameNumber;
        return slot;
    }

    TempDir dir_;
    LogCapture log_;
};

// Writes come straight from the camera's buffer: the writer gets the SDK buffer's own address, and the file
// holds exactly its bytes.
TEST_F(FrameSaverTest, WritesTheFrameFromTheCameraBufferItself) {
    // i * 7 cut to a byte gives 64 distinct values, so a misplaced byte shows when the file is
    // compared.
    std::vector<uint8_t> buffer(16 * 4);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 7);
    }
    CFrameSaver saver;
    saver.SetSaveInfo(Standard, dir_.path().string(), 16, 4);
    saver.setWriter(FakeDisk::write);
    FakeDisk::reset(0);
    auto slot = slotOver(buffer, 16, 4, 1234);
    EXPECT_TRUE(saver.process(slot));
    ASSERT_EQ(FakeDisk::pieces.size(), 1u);
    EXPECT_EQ(FakeDisk::pieces[0], buffer.data());
    EXPECT_EQ(FakeDisk::lengths[0], buffer.size());
    // The file name depends only on the frame number, here 1234, under the root given to
    // SetSaveInfo.
    EXPECT_EQ(FakeDisk::paths[0], recording::rawFramePath(dir_.path(), 1234).string());

    // The same through the real Standard writer and the worker thread.
    CFrameSaver real;
    real.SetSaveInfo(Standard, dir_.path().string(), 16, 4);
    // No group-folder function is set on this saver, and the test makes frame 1234's group folder
    // itself before starting it.
    std::filesystem::create_directories(recording::frameGroupDirectory(dir_.path(), 1234));
    ASSERT_EQ(real.start(), tessel::SUCCESS);
    real.addWork(&slot);
    FrameSlot* back = nullptr;
    int32_t count = 0;
    // count is the capacity going in and the number of slots handed back coming out, so it is set
    // to 1 again on every poll; one returned slot ends the wait.
    testing_support::pollUntil(
        [&] {
            count = 1;
            real.takeResults(&back, count);
            return count != 0;
        },
        std::chrono::seconds(5));
    real.stop();
    ASSERT_EQ(back, &slot);
    EXPECT_EQ(slot.result, tessel::SUCCESS);
    std::ifstream file(recording::rawFramePath(dir_.path(), 1234), std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(written, buffer);
}

// A failed write is tried again twice, unless the disk is full; the outcome goes to the recording's tally,
// which logs the failures (per burst), so the retries themselves are debug lines.
TEST_F(FrameSaverTest, RetriesAFailedWriteTwiceButNotOnAFullDisk) {
    // For each case: how many writer calls fail, the errno they leave, the expected slot result,
    // and how many times the writer should be called.
    struct Case {
        int failures;
        int error;
        tessel::Error result;
        int calls;
    };
    std::vector<uint8_t> buffer(64);
    // Two EIO failures then a success take 3 calls; three EIO failures use up all 3 attempts;
    // ENOSPC stops after the first call.
    for (const auto& c : {Case{0, EIO, tessel::SUCCESS, 1}, Case{2, EIO, tessel::SUCCESS, 3},
                          Case{3, EIO, tessel::FILE_IO, 3}, Case{3, ENOSPC, tessel::FILE_IO, 1}}) {
        SCOPED_TRACE(testing::Message() << c.failures << " failures, errno " << c.error);
        log_.clear();
        std::atomic<uint32_t> saved{0};
        auto tally = std::make_shared<recording::SaveTally>(saved, "take");
        CFrameSaver saver;
        saver.SetSaveInfo(Standard, dir_.path().string(), 8, 8);
        saver.setWriter(FakeDisk::write);
        saver.setTally(tally);
        FakeDisk::reset(c.failures, c.error);
        auto slot = slotOver(buffer, 8, 8, 5);
        EXPECT_EQ(saver.process(slot), c.result == tessel::SUCCESS);
        EXPECT_EQ(slot.result, c.result);
        EXPECT_EQ(FakeDisk::calls, c.calls);
        const auto target = recording::rawFramePath(dir_.path(), 5).string();
        // One debug line per failed attempt, numbered from 0: min(failures, calls) expects Retry 0
        // and 1 for two failures, 0 to 2 for three, and only Retry 0 on a full disk.
        for (int retry = 0; retry < 3; ++retry) {
            EXPECT_EQ(
                log_.hasLine(fmt::format("[debug] Problem saving image to file {}. Retry {}", target, retry)),
                retry < std::min(c.failures, c.calls))
                << "retry " << retry;
        }
        // A success bumps the shared saved counter; a failure counts once in the tally however
        // many attempts it took.
        EXPECT_EQ(saved.load(), c.result == tessel::SUCCESS ? 1u : 0u);
        EXPECT_EQ(tally->failedCount(), c.result == tessel::SUCCESS ? 0u : 1u);
        if (c.result != tessel::SUCCESS) {
            EXPECT_EQ(tally->lastError(), c.error);
        }
    }
}

// The buffer holds only four rows, but the size check against the configured 2048 × 1088 comes
// first, so the writer is never called and no write time is recorded.
TEST_F(FrameSaverTest, RefusesAFrameOfAnotherSize) {
    std::vector<uint8_t> buffer(2048 * 4);
    CFrameSaver saver;
    saver.SetSaveInfo(Standard, dir_.path().string(), 2048, 1088);
    saver.setWriter(FakeDisk::write);
    FakeDisk::reset(0);
    auto slot = slotOver(buffer, 2048, 1024, 0);
    EXPECT_FALSE(saver.process(slot));
    EXPECT_EQ(slot.result, tessel::GENERAL);
    EXPECT_EQ(FakeDisk::calls, 0);
    EXPECT_TRUE(
        log_.hasLine("[error] Unexpected frame size for saving. Got (2048, 1024), expected (2048, 1088)"));
    EXPECT_EQ(saver.statistics().writeTimesMs[0], 0);
}

// The clock advances by the planned duration of each save; the statistic counts saves above 14 ms.
TEST_F(FrameSaverTest, CountsSavesAbove14MsAsOvertime) {
    // Each save reads the clock twice, at start and end, so the ticks come in pairs 100 apart with
    // the planned duration between them; ticks.at throws if the saver reads the clock more often
    // than that.
    const std::vector<uint64_t> durations = {14, 15, 3, 20, 1, 1, 1, 1, 1, 1, 9};
    std::vector<uint64_t> ticks;
    uint64_t now = 1000;
    for (const auto duration : durations) {
        ticks.push_back(now);
        ticks.push_back(now + duration);
        now += 100;
    }
    std::size_t next = 0;
    CFrameSaver saver("CFrameSaver", [&] { return ticks.at(next++); });
    // Dummy mode writes nothing, so only the clock decides the durations, and the copy times stay
    // zero.
    saver.SetSaveInfo(Dummy, dir_.path().string(), 8, 8);
    std::vector<uint8_t> buffer(64);

    auto slot = slotOver(buffer, 8, 8, 0);
    ASSERT_TRUE(saver.process(slot)); // 14 ms: not overtime
    EXPECT_EQ(saver.statistics().overtimeCount, 0);
    // After a 14 ms save the worst time is still 0: the worst time follows only saves above the
    // limit, here 15 and then 20.
    EXPECT_EQ(saver.statistics().worstWriteTimeMs, 0);
    ASSERT_TRUE(saver.process(slot)); // 15 ms
    EXPECT_EQ(saver.statistics().overtimeCount, 1);
    EXPECT_EQ(saver.statistics().worstWriteTimeMs, 15);
    for (std::size_t i = 2; i < durations.size(); ++i) {
        ASSERT_TRUE(saver.process(slot));
    }
    const auto statistics = saver.statistics();
    EXPECT_EQ(statistics.overtimeCount, 2);
    EXPECT_EQ(statistics.worstWriteTimeMs, 20);
    // The eleventh save overwrote the first ring entry.
    const std::array<int64_t, 10> ring = {9, 15, 3, 20, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(statistics.writeTimesMs, ring);
    EXPECT_EQ(statistics.copyTimesMs, (std::array<int64_t, 10>{}));

    // A new configuration starts the statistics over.
    saver.SetSaveInfo(Dummy, dir_.path().string(), 8, 8);
    // Calling SetSaveInfo again zeroes both the overtime count and the ring.
    EXPECT_EQ(saver.statistics().overtimeCount, 0);
    EXPECT_EQ(saver.statistics().writeTimesMs, (std::array<int64_t, 10>{}));
}

TEST_F(FrameSaverTest, UnknownWriteTypeIsRefused) {
    CFrameSaver saver;
    try {
        // 3 lies outside the write types the saver knows, so SetSaveInfo throws std::runtime_error
        // instead of configuring.
        saver.SetSaveInfo(static_cast<FileWriteType>(3), dir_.path().string(), 8, 8);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown FileWriteType passed to CFrameSaver::SetSaveInfo");
    }
}

// A writer that takes a while, like a disk committing a file, and counts how many writes overlap.
struct SlowDisk {
    // Atomic because the saver's loops call write at the same time.
    static inline std::atomic<int> inFlight{0};
    static inline std::atomic<int> peak{0};

    static bool write(const std::string& path, uint64_t bytes, const void* const* addresses,
                      const uint32_t* sizes, uint32_t count) {
        const int now = ++inFlight;
        // Raises peak to now unless it already holds at least now; a failed compare_exchange_weak
        // reloads seen, and the loop tests again.
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        // A slow write, so that writes overlap and the peak shows.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The real file writer runs after the delay, so each file can still be checked byte for
        // byte.
        const bool written = GeneralUtility::WriteBuffersToFile(path, bytes, addresses, sizes, count);
        --inFlight;
        return written;
    }
};

// Several loops keep several writes in flight; every frame still lands whole in its numbered file, and each
// group folder (also the one made ahead) is made once although the loops cross the group boundary together.
TEST_F(FrameSaverTest, SeveralLoopsKeepWritesInFlightAndEveryFrameLandsInItsFile) {
    // Frames 980 to 1019 straddle frame 1000, so the loops reach group 0 and group 1000 at about
    // the same time.
    constexpr uint32_t kFirst = 980;
    constexpr uint32_t kCount = 40;
    std::vector<std::vector<uint8_t>> buffers(kCount, std::vector<uint8_t>(16 * 4));
    std::vector<FrameSlot> slots;
    for (uint32_t i = 0; i < kCount; ++i) {
        std::fill(buffers[i].begin(), buffers[i].end(), static_cast<uint8_t>(i));
        slots.push_back(slotOver(buffers[i], 16, 4, kFirst + i));
    }
    // The folder function is called from several loops, so its count map needs the lock.
    std::mutex foldersLock;
    std::map<std::string, int> folders;
    CFrameSaver saver;
    saver.SetSaveInfo(Standard, dir_.path().string(), 16, 4);
    saver.setWriter(SlowDisk::write);
    saver.setGroupFolders(
        [&](const std::filesystem::path& folder) {
            std::lock_guard lock(foldersLock);
            ++folders[folder.filename().string()];
            // Returns whether create_directories made the folder.
            return std::filesystem::create_directories(folder);
        },
        3000);
    // Four loops, and SlowDisk's 20 ms delay makes their writes overlap, so the peak should reach
    // exactly 4.
    saver.setLoopCount(4);
    for (auto& slot : slots) {
        // Slots may be queued before start; the loops take them once started.
        saver.addWork(&slot);
    }
    ASSERT_EQ(saver.start(), tessel::SUCCESS);
    testing_support::pollUntil([&] { return saver.processed() >= static_cast<int32_t>(kCount); },
                               std::chrono::seconds(30), std::chrono::milliseconds(5));
    saver.stop();
    // Exactly 40: no slot is processed twice.
    ASSERT_EQ(saver.processed(), static_cast<int32_t>(kCount));

    EXPECT_EQ(SlowDisk::peak.load(), 4);
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(slots[i].result, tessel::SUCCESS);
        std::ifstream file(recording::rawFramePath(dir_.path(), kFirst + i), std::ios::binary);
        const std::vector<uint8_t> written{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(written, buffers[i]) << "frame " << kFirst + i;
    }
    const auto folderOf = [&](uint32_t group) {
        return recording::frameGroupDirectory(dir_.path(), group).filename().string();
    };
    // Groups 0 and 1000 hold the frames, and group 2000 is the folder made ahead; each was
    // requested exactly once.
    EXPECT_EQ(folders,
              (std::map<std::string, int>{{folderOf(0), 1}, {folderOf(1000), 1}, {folderOf(2000), 1}}));
}

// resetStatistics clears more than the timings: the root directory set by SetSaveInfo is emptied
// too.
TEST_F(FrameSaverTest, ResetClearsTheRootDirectory) {
    CFrameSaver saver;
    saver.SetSaveInfo(Standard, dir_.path().string(), 8, 8);
    saver.resetStatistics();
    EXPECT_EQ(saver.rootDirectory(), "");
}

} // namespace
