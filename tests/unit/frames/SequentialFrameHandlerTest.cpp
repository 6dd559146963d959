// ISequentialFrameHandler: the bounded queue, the pinned worker, the recording counts, and every
// offered frame coming back exactly once.
#include "FrameTestSupport.h"
#include "LogCapture.h"
#include "frames/Dispatcher.h"
#include "frames/ISequentialFrameHandler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using frames_test::makeFrame;
using testing_support::LogCapture;
using namespace std::chrono_literals;

// A handler whose processFrame can be held at a gate, made to throw, or to call back into the handler.
class TestHandler final : public ISequentialFrameHandler {
public:
    // Id 3 is what shows as "[3]" in every log line and as "fh3-" in the worker's thread name.
    explicit TestHandler(int32_t queueLimit, bool recording = false, const CameraGeometry* geometry = nullptr,
                         int32_t cpu = 0)
        : ISequentialFrameHandler(3, geometry, queueLimit, cpu), recording_(recording) {}
    // Stopping here, before the derived members are destroyed, keeps the worker from entering
    // processFrame while mutex_ and the gate are being torn down.
    ~TestHandler() override { stop(); }

    bool isRecordingHandler() const override { return recording_; }
    std::string getName() const override { return "Sequential"; }

    // Writes the target straight into the progress record; call it before start so the worker
    // never sees it change.
    void setTarget(uint32_t target) { progress_.targetFrameCount = target; }
    RecordingProgress& progress() { return progress_; }

    // Frames stop at the gate inside processFrame while it is closed.
    void closeGate() {
        std::lock_guard lock(mutex_);
        gateOpen_ = false;
    }
    void openGate() {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        changed_.notify_all();
    }
    // Waits until processFrame has been entered `count` times in all.
    bool waitEntered(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return entered_ >= count; });
    }
    std::vector<uint16_t> processed() {
        std::lock_guard lock(mutex_);
        return processed_;
    }

    // Set before start; read on the worker.
    std::function<void(const Quorvane::CQuorvaneFrame&)> beforeProcess;
    bool failStart = false;
    bool failFinish = false;
    std::atomic<bool> accept{true};
    bool throwInAccepts = false;
    // What the worker saw of itself.
    std::atomic<int> workerCpuCount{-1};
    std::atomic<bool> workerOnCpu0{false};
    std::string workerName;
    std::thread::id workerThread;

protected:
    void onWorkerStarted() override {
        if (failStart) {
            throw std::runtime_error("no device");
        }
    }
    // Counts the entry and wakes waitEntered before blocking at the gate, so a test can tell that
    // a frame is inside processFrame even while the gate is closed. A frame whose beforeProcess
    // throws never reaches processed_, so processed() lists only frames that finished.
    void processFrame(const Quorvane::CQuorvaneFrame& frame) override {
        {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return gateOpen_; });
            if (workerCpuCount < 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                // Reads the affinity and name of the calling thread, which is the worker, to show
                // how the handler pinned and named it.
                pthread_getaffinity_np(pthread_self(), sizeof set, &set);
                workerCpuCount = CPU_COUNT(&set);
                workerOnCpu0 = CPU_ISSET(0, &set);
                // Linux thread names hold 15 characters plus the terminator.
                char name[16] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                workerName = name;
                workerThread = std::this_thread::get_id();
            }
        }
        if (beforeProcess) {
            beforeProcess(frame);
        }
        std::lock_guard lock(mutex_);
        processed_.push_back(frame.GetFrameId());
    }
    void onWorkerFinished() override {
        if (failFinish) {
            throw std::runtime_error("encoder flush failed");
        }
    }
    // The throw leaves handleFrame on the caller's thread; the last test relies on this.
    bool acceptsFrame(const Quorvane::CQuorvaneFrame&, FrameLossInfo) override {
        if (throwInAccepts) {
            throw std::runtime_error("rate gate broken");
        }
        return accept;
    }

private:
    const bool recording_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool gateOpen_ = true;
    std::size_t entered_ = 0;
    std::vector<uint16_t> processed_;
};

// Keeps the queue's order, so the tests can check both which frames came back and in what order.
std::vector<uint16_t> ids(const FrameQueue& frames) {
    std::vector<uint16_t> result;
    for (const auto& frame : frames) {
        result.push_back(frame.GetFrameId());
    }
    return result;
}

// Frame 1 is held at the closed gate, which empties the queue. Frame 2 takes the one waiting slot,
// and frame 3 finds the queue full.
TEST(SequentialFrameHandler, QueueLimitTwoHoldsOneWaitingFrame) {
    TestHandler handler(2);
    handler.closeGate();
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    ASSERT_TRUE(handler.waitEntered(1)); // frame 1 is being processed, the queue is empty
    EXPECT_TRUE(handler.handleFrame(makeFrame(2, 2), {0, true}));
    EXPECT_EQ(handler.queuedFrameCount(), 1u);
    EXPECT_FALSE(handler.handleFrame(makeFrame(3, 3), {0, true})); // full: handed back, counted bad
    EXPECT_EQ(handler.progress().badFrameCount.load(), 1u);
    // A refused frame comes back at once, before stop, and not with the processed ones.
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{3});

    handler.openGate();
    handler.stop();
    EXPECT_EQ(handler.processed(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), (std::vector<uint16_t>{1, 2}));
    // Taking the finished frames empties them, so a frame is never handed back twice.
    EXPECT_TRUE(handler.takeFinishedFrames().empty());
}

TEST(SequentialFrameHandler, QueueLimitOneOrLessHoldsNothing) {
    // A limit of 1 leaves no waiting slot, and 0 or a negative limit behaves the same: each frame
    // is refused, counted bad and never processed.
    for (const int32_t limit : {1, 0, -5}) {
        TestHandler handler(limit);
        handler.start();
        EXPECT_FALSE(handler.handleFrame(makeFrame(1, 1), {0, true})) << limit;
        EXPECT_EQ(handler.progress().badFrameCount.load(), 1u);
        handler.stop();
        EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{1});
        EXPECT_TRUE(handler.processed().empty());
    }
}

TEST(SequentialFrameHandler, FramesBeforeStartAndAfterStopComeStraightBack) {
    LogCapture log;
    TestHandler handler(4);
    EXPECT_FALSE(handler.isReady());
    // Before start a frame is refused with a warning, handed back and not counted bad.
    EXPECT_FALSE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(
        log.hasLine("[warning] [3] Frame handler 'Sequential'. Frame handler not started. Skipping frame"));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{1});

    handler.start();
    EXPECT_TRUE(handler.isReady());
    EXPECT_TRUE(handler.progress().active.load());
    handler.stop();
    EXPECT_FALSE(handler.isReady());
    EXPECT_FALSE(handler.progress().active.load());
    EXPECT_FALSE(handler.handleFrame(makeFrame(2, 2), {0, true}));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{2});
    EXPECT_TRUE(handler.processed().empty());
    handler.stop(); // nothing to do

    // It may be started again after a stop.
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(3, 3), {0, true}));
    handler.stop();
    EXPECT_EQ(handler.processed(), std::vector<uint16_t>{3});
    EXPECT_TRUE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Starting frame handler"));
    EXPECT_TRUE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Stopping frame handler"));
    EXPECT_TRUE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Processing loop started."));
    EXPECT_TRUE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Processing loop finished."));
}

TEST(SequentialFrameHandler, StartingTwiceLeavesTheRunningWorkerAlone) {
    LogCapture log;
    TestHandler handler(4);
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    ASSERT_TRUE(handler.waitEntered(1));
    // The second start only logs; the running worker keeps its queue, so frame 2 is processed
    // after frame 1 on the same worker.
    handler.start();
    EXPECT_TRUE(
        log.hasLine("[debug] [3] Frame handler 'Sequential'. Cannot start frame handler. Already started."));
    EXPECT_TRUE(handler.handleFrame(makeFrame(2, 2), {0, true}));
    handler.stop();
    EXPECT_EQ(handler.processed(), (std::vector<uint16_t>{1, 2}));
}

TEST(SequentialFrameHandler, WorkerIsPinnedAndNamed) {
    LogCapture log;
    // The CPU index wraps at 64, so 64 pins to CPU 0 alone.
    TestHandler handler(4, false, nullptr, 64); // 64 & 63 = CPU 0
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    handler.stop();
    EXPECT_EQ(handler.workerCpuCount.load(), 1);
    EXPECT_TRUE(handler.workerOnCpu0.load());
    // The name is "fh" plus the id, a dash and getName(), 14 characters here, within the system
    // limit.
    EXPECT_EQ(handler.workerName, "fh3-Sequential");
    EXPECT_NE(handler.workerThread, std::this_thread::get_id());
    EXPECT_TRUE(log.hasLine(
        "[debug] [3] Frame handler 'Sequential'. Frame handler worker thread affinity set to 64"));
}

TEST(SequentialFrameHandler, RecordingTargetReachedTimeStampsTargetFramesAndProcessesOneFewer) {
    CameraGeometry geometry;
    // Ticks are nanoseconds: frame id n carries n * 10,000,000 ticks, which is n * 10 ms.
    geometry.tickFrequencyHz = 1'000'000'000; // ns ticks
    // A queue limit of 200 is above the 105 frames offered, so no frame is refused for a full
    // queue.
    TestHandler handler(200, true, &geometry);
    handler.setTarget(100);
    handler.start();
    for (uint16_t id = 1; id <= 105; ++id) {
        EXPECT_TRUE(handler.handleFrame(makeFrame(id, id, uint64_t{id} * 10'000'000), {0, true})) << id;
    }
    handler.stop();
    auto& progress = handler.progress();
    EXPECT_EQ(progress.frameCount.load(), 100u);
    EXPECT_EQ(progress.badFrameCount.load(), 0u);
    const auto timestamps = progress.timestamps.copy();
    ASSERT_EQ(timestamps.size(), 100u);
    // Each entry is {frame index, time in microseconds}: frame 1 at 10,000,000 ns is 10,000 us,
    // and frame 100 at 1,000,000,000 ns is 1,000,000 us.
    EXPECT_EQ(timestamps.front(), (FrameTimestamp{0, 10'000}));
    EXPECT_EQ(timestamps.back(), (FrameTimestamp{99, 1'000'000}));
    // Frame 100 is timestamped and reaches the target but is not processed, so 99 frames are
    // processed; frames 101 to 105 are accepted but neither counted nor processed.
    EXPECT_EQ(handler.processed().size(), 99u);
    EXPECT_EQ(handler.processed().back(), 99);
    const auto back = ids(handler.takeFinishedFrames());
    // Every offered frame comes back, also the uncounted ones past the target.
    ASSERT_EQ(back.size(), 105u);
    auto sorted = back;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "each frame once";
    EXPECT_EQ(handler.getRecordingProgress(), &progress);
}

TEST(SequentialFrameHandler, LostFramesAreCountedWithTheTimestampOfTheFrameAfterThem) {
    CameraGeometry geometry;
    geometry.tickFrequencyHz = 1'000'000; // us ticks
    TestHandler handler(10, true, &geometry);
    handler.setTarget(100);
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1, 500), {0, true}));
    // The loss count 3 is valid, so three lost entries {1,900}, {2,900} and {3,900} get frame 5's
    // timestamp, then frame 5's own entry {4,900}.
    EXPECT_TRUE(handler.handleFrame(makeFrame(5, 5, 900), {3, true}));
    // A loss info marked not valid is ignored, so only frame 6's own entry {5,1000} is added.
    EXPECT_TRUE(handler.handleFrame(makeFrame(6, 6, 1000), {7, false})); // not valid: no loss
    handler.stop();
    EXPECT_EQ(handler.progress().timestamps.copy(),
              (std::vector<FrameTimestamp>{{0, 500}, {1, 900}, {2, 900}, {3, 900}, {4, 900}, {5, 1000}}));
    // Six counted frames, three of them lost; only the three lost ones count as bad.
    EXPECT_EQ(handler.progress().frameCount.load(), 6u);
    EXPECT_EQ(handler.progress().badFrameCount.load(), 3u);
}

TEST(SequentialFrameHandler, LossesStopCountingAtTheTarget) {
    TestHandler handler(10, true); // no geometry: timestamps are 0
    handler.setTarget(3);
    handler.start();
    // Of the 5 lost frames only 3 are counted, because they reach the target of 3.
    EXPECT_TRUE(handler.handleFrame(makeFrame(9, 9, 1), {5, true}));
    handler.stop();
    // Three lost frames reach the target; the frame's own entry follows and it is not
    // processed.
    EXPECT_EQ(handler.progress().timestamps.size(), 4u);
    EXPECT_EQ(handler.progress().badFrameCount.load(), 3u);
    EXPECT_TRUE(handler.processed().empty());
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{9});
}

TEST(SequentialFrameHandler, ARefusedFrameIsStillCountedByARecordingHandler) {
    TestHandler handler(10, true);
    handler.setTarget(10);
    handler.accept = false;
    handler.start();
    // handleFrame still returns true when acceptsFrame refuses; the recording handler counts the
    // frame, does not process it and hands it back.
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    handler.stop();
    EXPECT_EQ(handler.progress().frameCount.load(), 1u);
    EXPECT_TRUE(handler.processed().empty());
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{1});
}

TEST(SequentialFrameHandler, NonRecordingHandlerHasNoProgress) {
    TestHandler handler(4);
    EXPECT_EQ(handler.getRecordingProgress(), nullptr);
    handler.start();
    for (uint16_t id = 1; id <= 3; ++id) {
        // The loss of 1 would be counted by a recording handler; here it adds nothing. Waiting for
        // each frame to enter keeps the three from queuing up.
        EXPECT_TRUE(handler.handleFrame(makeFrame(id, id), {1, true}));
        ASSERT_TRUE(handler.waitEntered(id));
    }
    handler.stop();
    EXPECT_EQ(handler.progress().frameCount.load(), 0u);
    EXPECT_EQ(handler.progress().timestamps.size(), 0u);
}

TEST(SequentialFrameHandler, StopDrainsTheQueueBeforeItReturns) {
    TestHandler handler(10);
    handler.closeGate();
    handler.start();
    for (uint16_t id = 1; id <= 5; ++id) {
        EXPECT_TRUE(handler.handleFrame(makeFrame(id, id), {0, true}));
    }
    ASSERT_TRUE(handler.waitEntered(1));
    // Frame 1 is let through once the stop has begun.
    std::thread opener([&] {
        while (handler.isReady()) {
            std::this_thread::sleep_for(1ms); // the poll's pace
        }
        handler.openGate();
    });
    handler.stop();
    opener.join();
    EXPECT_EQ(handler.processed(), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
    // Draining neither drops nor counts any frame as bad.
    EXPECT_EQ(handler.progress().badFrameCount.load(), 0u);
}

TEST(SequentialFrameHandler, AThrowingProcessFrameCostsThatFrameOnly) {
    LogCapture log;
    TestHandler handler(10);
    handler.beforeProcess = [](const Quorvane::CQuorvaneFrame& frame) {
        if (frame.GetFrameId() == 2) {
            throw std::runtime_error("bad pixels");
        }
    };
    handler.start();
    for (uint16_t id = 1; id <= 3; ++id) {
        EXPECT_TRUE(handler.handleFrame(makeFrame(id, id), {0, true}));
    }
    // A throw in the running loop costs that frame only. A throw during the drain at stop takes a
    // different path, shown in the next test.
    ASSERT_TRUE(handler.waitEntered(3)); // all three in the running loop, none left for the drain at stop
    handler.stop();
    EXPECT_TRUE(log.hasLine("[error] [3] Frame handler 'Sequential'. Failed to process frame. bad pixels"));
    EXPECT_EQ(handler.processed(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(handler.progress().badFrameCount.load(), 1u);
}

TEST(SequentialFrameHandler, AFailedDrainHandsTheRestBackAtStop) {
    LogCapture log;
    TestHandler handler(10);
    handler.beforeProcess = [&](const Quorvane::CQuorvaneFrame& frame) {
        if (frame.GetFrameId() == 1) {
            // Hold frame 1 until stop has begun, so frames 2 to 4 are left for the drain.
            while (handler.isReady()) {
                std::this_thread::sleep_for(1ms); // the poll's pace
            }
            // stop() asks the worker to end a few steps after it shows not ready, and nothing shows that
            // request; the pause lets it land before frame 1 returns.
            std::this_thread::sleep_for(50ms);
        }
        // Frame 3 is drained after stop has begun, so its throw ends the drain and frame 4 is
        // never processed.
        if (frame.GetFrameId() == 3) {
            throw std::runtime_error("codec gone");
        }
    };
    handler.start();
    for (uint16_t id = 1; id <= 4; ++id) {
        EXPECT_TRUE(handler.handleFrame(makeFrame(id, id), {0, true}));
    }
    ASSERT_TRUE(handler.waitEntered(1));
    handler.stop();
    EXPECT_TRUE(log.hasLine(
        "[error] [3] Frame handler 'Sequential'. Failed to process remaining frames. codec gone"));
    EXPECT_TRUE(
        log.hasLine("[warning] [3] Frame handler 'Sequential'. 2 queued frames were not processed. Handing "
                    "them back."));
    EXPECT_EQ(handler.processed(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), (std::vector<uint16_t>{1, 2, 3, 4}));
    // Frames 3 and 4 are the two unprocessed frames, and both count as bad, yet all four come
    // back.
    EXPECT_EQ(handler.progress().badFrameCount.load(), 2u);
}

TEST(SequentialFrameHandler, AFailedWorkerStartProcessesNothingButGivesEverythingBack) {
    LogCapture log;
    TestHandler handler(3);
    handler.failStart = true;
    handler.start();
    // The start hook's failure shows only in the log; the handler still takes frames into its
    // queue.
    EXPECT_TRUE(handler.isReady()); // the worker exists and no stop was requested
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    EXPECT_TRUE(handler.handleFrame(makeFrame(2, 2), {0, true}));
    EXPECT_FALSE(handler.handleFrame(makeFrame(3, 3), {0, true})); // queue full (limit 3 holds 2)
    handler.stop();
    EXPECT_TRUE(
        log.hasLine("[error] [3] Frame handler 'Sequential'. Failed to start frame handler processing. "
                    "no device"));
    EXPECT_FALSE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Processing loop finished."));
    EXPECT_TRUE(handler.processed().empty());
    // Frame 3 was refused at once and came back first; frames 1 and 2 sat in the queue of the
    // failed worker and came back at stop. All three count as bad.
    EXPECT_EQ(ids(handler.takeFinishedFrames()), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(handler.progress().badFrameCount.load(), 3u);
}

TEST(SequentialFrameHandler, AFailedWorkerFinishIsLogged) {
    LogCapture log;
    TestHandler handler(3);
    handler.failFinish = true;
    handler.start();
    handler.stop();
    EXPECT_TRUE(log.hasLine("[error] [3] Frame handler 'Sequential'. Failed stop frame handler processing. "
                            "encoder flush failed"));
    // After a failed finish hook, the normal finish line is not logged.
    EXPECT_FALSE(log.hasLine("[debug] [3] Frame handler 'Sequential'. Processing loop finished."));
}

TEST(SequentialFrameHandler, StopFromTheWorkerIsRefusedAndALaterStopWorks) {
    LogCapture log;
    TestHandler handler(3);
    std::atomic<bool> attempted{false};
    handler.beforeProcess = [&](const Quorvane::CQuorvaneFrame&) {
        try {
            // Stopping from the worker thread throws because the thread would have to join itself.
            // The exception is rethrown, so processFrame fails and logs it.
            handler.stop();
        } catch (...) {
            attempted = true;
            throw;
        }
    };
    handler.start();
    EXPECT_TRUE(handler.handleFrame(makeFrame(1, 1), {0, true}));
    // Polls instead of using waitEntered, because the refusal happens after the frame has entered.
    while (!attempted) {
        std::this_thread::sleep_for(1ms); // the poll's pace
    }
    EXPECT_TRUE(handler.isReady()) << "the refused stop changed nothing";
    handler.stop();
    EXPECT_TRUE(
        log.hasLine("[error] [3] Frame handler 'Sequential'. Failed to process frame. Error trying to stop "
                    "frame handler worker thread! Resource deadlock avoided"));
    EXPECT_EQ(ids(handler.takeFinishedFrames()), std::vector<uint16_t>{1});
}

TEST(SequentialFrameHandler, AThrowingAcceptsFrameStillGivesTheFrameBackOnce) {
    LogCapture log;
    // Held by a shared_ptr because the Dispatcher's addHandler takes one.
    auto handler = std::make_shared<TestHandler>(3);
    handler->throwInAccepts = true;
    handler->start();
    EXPECT_THROW(handler->handleFrame(makeFrame(1, 1), {0, true}), std::runtime_error);
    EXPECT_EQ(ids(handler->takeFinishedFrames()), std::vector<uint16_t>{1});

    // Through the Dispatcher: logged, a miss, and the buffer comes back once.
    Dispatcher dispatcher(3);
    dispatcher.setFrameLimit(4);
    dispatcher.addHandler(handler, {});
    // The Dispatcher catches the handler's throw, logs it, reports a miss and gets the frame back
    // exactly once.
    EXPECT_FALSE(dispatcher.dispatch(makeFrame(2, 2), {0, true}));
    EXPECT_TRUE(log.hasLine("[error] [3] Failed to handle frame id 2. rate gate broken"));
    EXPECT_EQ(ids(dispatcher.collectReturnedFrames()), std::vector<uint16_t>{2});
    handler->stop();
    dispatcher.removeHandler(handler);
    // After the handler is stopped and removed, nothing more is returned, so no frame came back
    // twice.
    EXPECT_TRUE(dispatcher.collectReturnedFrames().empty());
}

} // namespace
