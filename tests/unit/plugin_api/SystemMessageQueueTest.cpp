/*
 * Tests for SystemMessageQueue: how each level is stored and echoed to the spdlog default logger
 * under the two level policies, truncation of texts to 255 characters, dropping when full, taking
 * messages in batches with the more flag, and concurrent writers with one reader. LogCapture swaps
 * in a recording logger for each check so echoed lines can be compared. The last two tests use the
 * library-wide queue reached through LmpPlugin::LogMessage and LmpPlugin::GetMessages, which holds
 * messages separately from a queue the server constructs.
 */
#include "LogCapture.h"

#include <LmpPlugin/SystemMessageQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using LmpPlugin::LogLevel;
using LmpPlugin::SystemMessageQueue;
using Policy = SystemMessageQueue::LevelPolicy;
using plugin_api_test::LogCapture;

// A large max takes everything queued; the more flag is set by the call and discarded here.
std::vector<tessel::SystemMessage> drain(SystemMessageQueue& queue, int32_t max = 1 << 20) {
    std::vector<tessel::SystemMessage> out;
    bool more = true;
    queue.GetMessages(max, out, more);
    return out;
}

std::string textOf(const tessel::SystemMessage& message) {
    return tessel::readText(message.text);
}

// ClampToError stores any out-of-range level as 2 while KeepGiven stores it unchanged; logged is
// empty where no spdlog line is expected, which holds under both policies.
struct LevelCase {
    int32_t given;
    int32_t storedByLibrary; // clamped
    int32_t storedByServer;  // as given
    std::optional<spdlog::level::level_enum> logged;
};

TEST(SystemMessageQueue, StoresAndLogsLevelsByPolicy) {
    const LevelCase cases[] = {
        {0, 0, 0, spdlog::level::debug}, {1, 1, 1, spdlog::level::warn}, {2, 2, 2, spdlog::level::err},
        {7, 2, 7, std::nullopt},         {3, 2, 3, std::nullopt},        {-1, 2, -1, std::nullopt},
    };
    for (const LevelCase& c : cases) {
        for (const Policy policy : {Policy::ClampToError, Policy::KeepGiven}) {
            SCOPED_TRACE(testing::Message()
                         << "level " << c.given << ", policy " << static_cast<int>(policy));
            SystemMessageQueue queue{policy};
            // Created after the queue and before LogMessage, so only lines from that call are
            // recorded; it restores the previous logger at the end of each iteration.
            const LogCapture capture;
            queue.LogMessage(static_cast<LogLevel>(c.given), "camera 7 lost its link");

            const auto messages = drain(queue);
            ASSERT_EQ(messages.size(), 1U);
            EXPECT_EQ(textOf(messages[0]), "camera 7 lost its link");
            EXPECT_EQ(messages[0].level,
                      policy == Policy::ClampToError ? c.storedByLibrary : c.storedByServer);

            const auto lines = capture.lines();
            if (c.logged) {
                ASSERT_EQ(lines.size(), 1U);
                EXPECT_EQ(lines[0].level, *c.logged);
                EXPECT_EQ(lines[0].text, "camera 7 lost its link");
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

TEST(SystemMessageQueue, TextsAreCutTo255CharactersWithTheRestOfTheFieldZero) {
    const std::size_t lengths[] = {0, 1, 254, 255, 256, 300};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        SystemMessageQueue queue{Policy::ClampToError};
        // Cycling letters make a cut at the wrong place or a shifted copy show up in the
        // comparison.
        std::string text(length, 'x');
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = static_cast<char>('a' + i % 26);
        }
        queue.LogMessage(LogLevel::Debug, text);

        const auto messages = drain(queue);
        ASSERT_EQ(messages.size(), 1U);
        // For 300 the first 255 characters are kept and one trailing byte must be zero; for 0 all
        // 256 bytes must be zero.
        const std::size_t kept = std::min<std::size_t>(length, 255);
        EXPECT_EQ(textOf(messages[0]), text.substr(0, kept));
        const char zeros[256] = {};
        EXPECT_EQ(std::memcmp(messages[0].text + kept, zeros, 256 - kept), 0);
    }
}

TEST(SystemMessageQueue, FullQueueDropsTheNewMessageAndLogsTheDrop) {
    for (const Policy policy : {Policy::ClampToError, Policy::KeepGiven}) {
        SystemMessageQueue queue{policy};
        // Fills the queue exactly to capacity with texts "0" upward.
        for (std::size_t i = 0; i < SystemMessageQueue::kCapacity; ++i) {
            queue.LogMessage(LogLevel::Debug, std::to_string(i));
        }
        {
            const LogCapture capture;
            queue.LogMessage(LogLevel::Warning, "one too many");
            const auto lines = capture.lines();
            ASSERT_EQ(lines.size(), 2U); // the message's own line is written before the queue is looked at
            EXPECT_EQ(lines[0].level, spdlog::level::warn);
            EXPECT_EQ(lines[0].text, "one too many");
            EXPECT_EQ(lines[1].level, spdlog::level::err);
            EXPECT_EQ(lines[1].text, "Log message queue full. Skipping log.");
        }

        std::vector<tessel::SystemMessage> out;
        bool more = false;
        // Taking one frees one slot; more is true because the rest of the fill is still waiting.
        queue.GetMessages(1, out, more);
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(textOf(out[0]), "0");
        EXPECT_TRUE(more);

        // With a free slot the next message is queued and no queue-full error is logged.
        const LogCapture capture;
        queue.LogMessage(LogLevel::Warning, "room again");
        EXPECT_EQ(capture.count(spdlog::level::err, "Log message queue full. Skipping log."), 0U);

        const auto rest = drain(queue);
        // The remaining fill plus "room again" make kCapacity again; the test expects the last
        // filler text to be "4095".
        ASSERT_EQ(rest.size(), SystemMessageQueue::kCapacity);
        EXPECT_EQ(textOf(rest.front()), "1");
        EXPECT_EQ(textOf(rest[rest.size() - 2]), "4095");
        EXPECT_EQ(textOf(rest.back()), "room again");
    }
}

TEST(SystemMessageQueue, ThreeHundredMessagesLeaveInTwoTakesOldestFirst) {
    SystemMessageQueue queue{Policy::ClampToError};
    for (int i = 0; i < 300; ++i) {
        queue.LogMessage(LogLevel::Debug, "message " + std::to_string(i));
    }

    std::vector<tessel::SystemMessage> out;
    bool more = false;
    // The first take is capped at 256 and reports more; the second clears out and returns only the
    // remaining 44, oldest first, with more false.
    queue.GetMessages(256, out, more);
    ASSERT_EQ(out.size(), 256U);
    EXPECT_TRUE(more);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(textOf(out[static_cast<std::size_t>(i)]), "message " + std::to_string(i));
    }

    queue.GetMessages(256, out, more);
    ASSERT_EQ(out.size(), 44U);
    EXPECT_FALSE(more);
    EXPECT_EQ(textOf(out.front()), "message 256");
    EXPECT_EQ(textOf(out.back()), "message 299");
}

TEST(SystemMessageQueue, TakesAtMostMaxAndAlwaysEmptiesTheList) {
    struct Case {
        int queued;
        int32_t max;
        std::size_t taken;
        bool more;
    };
    // A max of zero or below takes nothing yet still reports more when messages wait; an empty
    // queue reports false.
    const Case cases[] = {
        {3, 0, 0, true},    {3, -5, 0, true}, {0, 0, 0, false},
        {0, 256, 0, false}, {3, 2, 2, true},  {3, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.queued << " queued, max " << c.max);
        SystemMessageQueue queue{Policy::ClampToError};
        for (int i = 0; i < c.queued; ++i) {
            queue.LogMessage(LogLevel::Debug, std::to_string(i));
        }
        // Five stale entries and more set to the opposite of the expected value make sure the call
        // overwrites both.
        std::vector<tessel::SystemMessage> out(
            5, tessel::SystemMessage{"left over from before", tessel::LOG_ERROR});
        bool more = !c.more;
        queue.GetMessages(c.max, out, more);
        EXPECT_EQ(out.size(), c.taken);
        EXPECT_EQ(more, c.more);
        EXPECT_EQ(drain(queue).size(), static_cast<std::size_t>(c.queued) - c.taken); // untaken ones stay
    }
}

TEST(SystemMessageQueue, ConcurrentWritersAndReaderLoseNothingAndKeepEachWritersOrder) {
    constexpr int kWriters = 4;
    // 4000 messages must fit in the queue, or drops would break the count check.
    constexpr int kPerWriter = 1000; // all fit: nothing may be dropped
    SystemMessageQueue queue{Policy::ClampToError};
    const LogCapture capture; // keeps the lines off the console

    std::vector<tessel::SystemMessage> received;
    std::atomic<bool> writing{true};
    std::thread reader([&] {
        std::vector<tessel::SystemMessage> out;
        bool more = false;
        // The reader stops once writing is off and its last take reported no more; messages queued
        // after that last take are picked up by the drain after the join.
        while (writing.load() || more) {
            queue.GetMessages(256, out, more);
            received.insert(received.end(), out.begin(), out.end());
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&queue, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                queue.LogMessage(LogLevel::Debug, std::to_string(w) + ":" + std::to_string(i));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    writing = false;
    reader.join();
    const auto rest = drain(queue);
    received.insert(received.end(), rest.begin(), rest.end());

    ASSERT_EQ(received.size(), static_cast<std::size_t>(kWriters * kPerWriter));
    // Writers may interleave, but each writer's numbers must appear in order from 0 with none
    // missing.
    int next[kWriters] = {};
    for (const auto& message : received) {
        const std::string text = textOf(message);
        const auto colon = text.find(':');
        const int writer = std::stoi(text.substr(0, colon));
        ASSERT_EQ(std::stoi(text.substr(colon + 1)), next[writer]++) << text;
    }
}

TEST(LibraryMessageQueue, ClampsLevelsAndRefusesAMissingText) {
    const LogCapture capture;
    std::vector<tessel::SystemMessage> out;
    bool more = true;
    // The library-wide queue lives for the whole process, so anything earlier tests queued is
    // taken first.
    LmpPlugin::GetMessages(1 << 20, out, more); // whatever earlier tests left

    // Level 7 is stored as LOG_ERROR, as under the clamping policy.
    LmpPlugin::LogMessage(static_cast<LogLevel>(7), std::string{"stray level"});
    EXPECT_TRUE(LmpPlugin::LogMessage(LogLevel::Warning, "from a plug-in"));
    // A null text returns false and queues nothing, leaving exactly two messages.
    EXPECT_FALSE(LmpPlugin::LogMessage(LogLevel::Warning, static_cast<const char*>(nullptr)));

    LmpPlugin::GetMessages(256, out, more);
    ASSERT_EQ(out.size(), 2U);
    EXPECT_EQ(textOf(out[0]), "stray level");
    EXPECT_EQ(out[0].level, tessel::LOG_ERROR);
    EXPECT_EQ(textOf(out[1]), "from a plug-in");
    EXPECT_EQ(out[1].level, tessel::LOG_WARNING);
    EXPECT_FALSE(more);
    EXPECT_EQ(capture.count(spdlog::level::warn, "from a plug-in"), 1U);
}

// A message put into a queue the server constructs never appears in the library-wide queue, and
// stays in the server's own queue.
TEST(LibraryMessageQueue, IsSeparateFromAQueueTheServerOwns) {
    const LogCapture capture;
    SystemMessageQueue serverQueue{Policy::KeepGiven};
    serverQueue.LogMessage(LogLevel::Error, "server's own");
    std::vector<tessel::SystemMessage> out;
    bool more = true;
    LmpPlugin::GetMessages(1 << 20, out, more);
    for (const auto& message : out) {
        EXPECT_NE(textOf(message), "server's own");
    }
    EXPECT_EQ(drain(serverQueue).size(), 1U);
}

} // namespace
