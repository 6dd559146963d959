// The per-camera fan-out of the list commands, over plain stand-in cameras: the two reply orders, that the
// tasks really run at the same time, and that a failing task never leaves another one running.

#include "control/CameraFanOut.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using control::ReplyOrder;

namespace {

// Checks control::fanOutToCameras over FakeCamera values kept in a Rig. For each requested serial,
// the fan-out takes a camera from a lookup function. It runs a task on each camera found and a
// fallback on each serial that was not found, then returns one reply per serial in the ReplyOrder
// asked for. The tests check the two orders, including duplicates and an empty request. They also
// check that every task runs at once off the calling thread, and that an exception from one task
// reaches the caller only after the other tasks have returned.
struct FakeCamera {
    uint32_t serial = 0;
};

class Rig {
public:
    // A serial listed twice keeps a single entry, since the second assignment overwrites the
    // first.
    explicit Rig(std::vector<uint32_t> serials) {
        for (const uint32_t serial : serials) {
            cameras_[serial] = FakeCamera{serial};
        }
    }
    // Returns a pointer into the map, or nullptr for an unknown serial; std::map never moves its
    // nodes and nothing is inserted after construction, so the pointer stays valid for the Rig's
    // life.
    FakeCamera* find(uint32_t serial) {
        const auto found = cameras_.find(serial);
        return found == cameras_.end() ? nullptr : &found->second;
    }

private:
    std::map<uint32_t, FakeCamera> cameras_;
};

// Found cameras answer "ran <serial>" and missing ones "unknown <serial>", so each reply shows
// which branch produced it and for which serial.
std::vector<std::string> answers(Rig& rig, const std::vector<uint32_t>& serials, ReplyOrder order) {
    return control::fanOutToCameras<std::string>(
        std::span<const uint32_t>(serials), order, [&rig](uint32_t serial) { return rig.find(serial); },
        [](FakeCamera& camera, uint32_t) { return "ran " + std::to_string(camera.serial); },
        [](uint32_t serial) { return "unknown " + std::to_string(serial); });
}

TEST(CameraFanOut, UnknownCamerasGoFirstOrKeepTheirPlaceAsTheCommandSays) {
    Rig rig({2, 4});
    struct Case {
        ReplyOrder order;
        std::vector<uint32_t> serials;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {ReplyOrder::RequestOrder, {1, 2, 3, 4}, {"unknown 1", "ran 2", "unknown 3", "ran 4"}},
        {ReplyOrder::UnknownCamerasFirst, {1, 2, 3, 4}, {"unknown 1", "unknown 3", "ran 2", "ran 4"}},
        {ReplyOrder::UnknownCamerasFirst, {4, 2, 3}, {"unknown 3", "ran 4", "ran 2"}},
        // A camera named twice is run twice.
        {ReplyOrder::RequestOrder, {2, 2, 5}, {"ran 2", "ran 2", "unknown 5"}},
        {ReplyOrder::UnknownCamerasFirst, {}, {}},
    };
    for (const auto& c : cases) {
        // Prints the serial list, so a failing case can be told apart from the others in the
        // output.
        SCOPED_TRACE(::testing::PrintToString(c.serials));
        EXPECT_EQ(answers(rig, c.serials, c.order), c.expected);
    }
}

// Every task waits until all of them have started; run one after the other, the first would give up.
TEST(CameraFanOut, AllTasksRunAtOnceOffTheCallingThread) {
    constexpr std::size_t kCameras = 8;
    std::vector<uint32_t> serials;
    for (uint32_t serial = 1; serial <= kCameras; ++serial) {
        serials.push_back(serial);
    }
    Rig rig(serials);
    std::mutex lock;
    std::condition_variable arrived;
    std::size_t started = 0;
    const auto caller = std::this_thread::get_id();

    // The lookup always succeeds here, so the fallback returning false would only show up as a
    // mismatch in the result.
    const auto met = control::fanOutToCameras<bool>(
        std::span<const uint32_t>(serials), ReplyOrder::RequestOrder,
        [&rig](uint32_t serial) { return rig.find(serial); },
        [&](FakeCamera&, uint32_t) {
            std::unique_lock guard(lock);
            ++started;
            arrived.notify_all();
            // Each task notifies and then waits up to 10 s for the count to reach 8, so all eight
            // must be running together. If they ran one after another, the first would time out
            // and return false.
            const bool all = arrived.wait_for(guard, 10s, [&] { return started == kCameras; });
            // A task run on the calling thread also counts as a failure, even if the meeting
            // succeeded.
            return all && std::this_thread::get_id() != caller;
        },
        [](uint32_t) { return false; });
    EXPECT_EQ(met, std::vector<bool>(kCameras, true));
}

TEST(CameraFanOut, AFailingTaskIsRaisedOnlyAfterEveryOtherTaskEnded) {
    const std::vector<uint32_t> serials{1, 2, 3};
    Rig rig(serials);
    std::atomic<int> finished{0};
    // Serial 1 throws at once, while serials 2 and 3 sleep and then count themselves. finished is
    // captured by reference, so a fan-out that returned before those tasks ended would leave them
    // writing to a dead local.
    const auto run = [&](FakeCamera& camera, uint32_t) -> int {
        if (camera.serial == 1) {
            throw std::runtime_error("camera 1 failed");
        }
        std::this_thread::sleep_for(100ms); // outlasts the failing task, so the raise must wait for this one
        return ++finished;
    };
    EXPECT_THROW(control::fanOutToCameras<int>(
                     std::span<const uint32_t>(serials), ReplyOrder::RequestOrder,
                     [&rig](uint32_t serial) { return rig.find(serial); }, run, [](uint32_t) { return 0; }),
                 std::runtime_error);
    // Both sleeping tasks must have incremented the counter before the exception left
    // fanOutToCameras.
    EXPECT_EQ(finished.load(), 2);
}

} // namespace
