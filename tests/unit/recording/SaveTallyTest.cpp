// The count of a recording's saves and the log of its failed ones: a full disk fails every frame of every
// saver, and the log gets one line per burst with the count, not one per frame.

#include "recording/SaveTally.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using recording::SaveTally;

TEST(SaveTally, LogsTheFirstFailureAtOnceThenOneLineWithTheCountPerInterval) {
    testing_support::LogCapture log;
    uint64_t nowMs = 5000;
    std::atomic<uint32_t> saved{0};
    {
        SaveTally tally(saved, "/rec/take", [&] { return nowMs; });
        tally.saved();
        tally.failed(ENOSPC);
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "[error] Could not save 1 frame of the recording in /rec/take: No space left "
                      "on device : 28 (1 so far)"}));

        // A burst within the interval: counted, not logged.
        for (int i = 0; i < 500; ++i) {
            nowMs += 1;
            tally.failed(ENOSPC);
        }
        EXPECT_EQ(log.lines().size(), 1u);
        nowMs = 5000 + SaveTally::kLogIntervalMs;
        tally.failed(ENOSPC);
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[1], "[error] Could not save 501 frames of the recording in /rec/take: No space "
                                  "left on device : 28 (502 so far)");

        tally.failed(EIO);
        tally.flush();
        ASSERT_EQ(log.lines().size(), 3u);
        EXPECT_EQ(log.lines()[2], "[error] Could not save 1 frame of the recording in /rec/take: "
                                  "Input/output error : 5 (503 so far)");
        tally.flush(); // nothing left to say
        EXPECT_EQ(tally.failedCount(), 503u);
        EXPECT_EQ(tally.lastError(), EIO);
    }
    EXPECT_EQ(log.lines().size(), 3u); // the destructor's flush found nothing either
    EXPECT_EQ(saved.load(), 1u);
}

// The savers of one recording report from their own threads at once.
TEST(SaveTally, CountsEverySaveOfSeveralThreads) {
    testing_support::LogCapture log;
    std::atomic<uint32_t> saved{0};
    SaveTally tally(saved, "take");
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t) {
        savers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                (i % 2 == 0) ? tally.saved() : tally.failed(ENOSPC);
            }
        });
    }
    for (auto& saver : savers) {
        saver.join();
    }
    EXPECT_EQ(saved.load(), 2000u);
    EXPECT_EQ(tally.failedCount(), 2000u);
    EXPECT_EQ(tally.lastError(), ENOSPC);
    EXPECT_FALSE(SaveTally(saved, "untouched").lastError());
}

} // namespace
