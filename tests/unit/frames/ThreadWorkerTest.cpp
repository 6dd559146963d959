#include "frames/ThreadWorker.h"

#include "LogCapture.h"
#include "OwnCpus.h"
#include "PollUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::pollUntil;

// A body that spins until stopped and records where it ran.
class SpinningMachine : public COffThreadMachine {
public:
    using COffThreadMachine::COffThreadMachine;
    ~SpinningMachine() override { stop(); }

    std::atomic<int> bodies{0};
    std::atomic<bool> sawAffinity{false};
    cpu_set_t affinity{};
    std::string threadName; // as the system shows it; read after sawAffinity

protected:
    void run() override {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        affinity = set;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        sawAffinity = true;
        ++bodies;
        while (isRunning()) {
            std::this_thread::sleep_for(1ms); // the poll's pace
        }
    }
};

// Records the items it processed, in order; can be told to throw on one item.
class RecordingWorker : public CThreadWorker<int> {
public:
    RecordingWorker() : CThreadWorker<int>("RecordingWorker") {}
    ~RecordingWorker() override { stop(); }

    bool process(int& item) override {
        if (&item == throwOn) {
            throw std::runtime_error("bad item");
        }
        seen.push_back(&item);
        return true;
    }
    std::vector<int*> seen; // worker thread only, read after stop
    int* throwOn = nullptr;
    int resets = 0;

protected:
    void onReset() override { ++resets; }
};

TEST(OffThreadMachineTest, SecondStartIsRefusedUntilStopped) {
    SpinningMachine machine("first");
    EXPECT_EQ(machine.start(), tessel::SUCCESS);
    EXPECT_EQ(machine.start("second"), tessel::ALREADY_EXISTS);
    EXPECT_EQ(machine.name(), "first");
    ASSERT_TRUE(pollUntil([&] { return machine.bodies.load() == 1; }, 5s));
    machine.stop();
    EXPECT_FALSE(machine.isRunning());
    EXPECT_EQ(machine.bodies.load(), 1);

    EXPECT_EQ(machine.start("again"), tessel::SUCCESS);
    EXPECT_EQ(machine.name(), "again");
    ASSERT_TRUE(pollUntil([&] { return machine.bodies.load() == 2; }, 5s));
    machine.stop();
}

TEST(OffThreadMachineTest, StopOfAMachineNeverStartedOnlyLowersRunning) {
    SpinningMachine machine;
    machine.stop();
    EXPECT_FALSE(machine.isRunning());
    EXPECT_EQ(machine.name(), "");
}

// A stop that comes right after start, before the new thread got to its body, must still end that thread:
// without it the body would spin on and the stop (or the destructor) would hang.
TEST(OffThreadMachineTest, StopRightAfterStartEndsTheThread) {
    for (int i = 0; i < 200; ++i) {
        SpinningMachine machine;
        ASSERT_EQ(machine.start(), tessel::SUCCESS);
        machine.stop();
        EXPECT_FALSE(machine.isRunning());
    }
}

TEST(OffThreadMachineTest, NamesAreBoundedTo254Characters) {
    SpinningMachine machine(std::string(300, 'n'));
    EXPECT_EQ(machine.name().size(), 254u);
}

// Profilers and the recording benchmark tell the frame savers apart by their system thread names.
TEST(OffThreadMachineTest, NamesTheSystemThreadWithTheFirst15Characters) {
    for (const auto& [name, shown] : {std::pair<std::string, std::string>{"save21000101", "save21000101"},
                                      {"CImageExporter-transcoder", "CImageExporter-"}}) {
        SpinningMachine machine(name);
        ASSERT_EQ(machine.start(), tessel::SUCCESS);
        ASSERT_TRUE(pollUntil([&] { return machine.sawAffinity.load(); }, 5s));
        machine.stop();
        EXPECT_EQ(machine.threadName, shown);
    }
}

TEST(OffThreadMachineTest, PinsToOneCpuWrappingAt64) {
    const unsigned cpus = std::thread::hardware_concurrency();
    if (cpus < 2) {
        GTEST_SKIP() << "needs two CPUs";
    }
    cpu_set_t processSet;
    CPU_ZERO(&processSet);
    sched_getaffinity(0, sizeof processSet, &processSet);

    struct Case {
        int32_t cpu;
        int expectedCpu; // -1: the process's own mask is left alone
    };
    const int last = static_cast<int>(cpus) - 1;
    for (const auto& c : {Case{-1, -1}, Case{0, 0}, Case{last, last}, Case{64 + 1, 1}}) {
        if (c.expectedCpu >= 0 && !CPU_ISSET(c.expectedCpu, &processSet)) {
            continue;
        }
        SpinningMachine machine;
        machine.setCpu(c.cpu);
        ASSERT_EQ(machine.start(), tessel::SUCCESS);
        ASSERT_TRUE(pollUntil([&] { return machine.sawAffinity.load(); }, 5s));
        machine.stop();
        if (c.expectedCpu < 0) {
            EXPECT_TRUE(CPU_EQUAL(&machine.affinity, &processSet)) << "cpu " << c.cpu;
        } else {
            EXPECT_EQ(CPU_COUNT(&machine.affinity), 1) << "cpu " << c.cpu;
            EXPECT_TRUE(CPU_ISSET(c.expectedCpu, &machine.affinity)) << "cpu " << c.cpu;
        }
    }
}

TEST(ThreadWorkerTest, ProcessesInOrderAndCountsEveryItem) {
    RecordingWorker worker;
    int items[4] = {};
    EXPECT_EQ(worker.addWork(&items[0]), 1);
    EXPECT_EQ(worker.addWork(&items[1]), 2);
    EXPECT_EQ(worker.addWork(&items[2]), 3);
    EXPECT_EQ(worker.peakInput(), 3);
    EXPECT_EQ(worker.totalAdded(), 3);

    ASSERT_EQ(worker.start(), tessel::SUCCESS);
    worker.addWork(&items[3]);
    ASSERT_TRUE(pollUntil([&] { return worker.processed() == 4; }, 5s));
    EXPECT_EQ(worker.inputCount(), 0);
    EXPECT_EQ(worker.outputCount(), 4);

    int* results[10] = {};
    int32_t count = 10;
    worker.takeResults(results, count);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], &items[i]);
    }
    EXPECT_EQ(worker.totalTaken(), 4);
    EXPECT_EQ(worker.outputCount(), 0);

    count = 10;
    worker.takeResults(results, count);
    EXPECT_EQ(count, 0);
    worker.stop();
    EXPECT_EQ(worker.seen, (std::vector<int*>{&items[0], &items[1], &items[2], &items[3]}));

    worker.resetStatistics();
    EXPECT_EQ(worker.resets, 1);
    for (const int32_t counter : {worker.inputCount(), worker.outputCount(), worker.totalAdded(),
                                  worker.totalTaken(), worker.peakInput(), worker.processed()}) {
        EXPECT_EQ(counter, 0);
    }
}

TEST(ThreadWorkerTest, ItemsLeftInTheInputQueueStayAcrossStop) {
    RecordingWorker worker;
    int item = 0;
    worker.addWork(&item);
    worker.stop();
    EXPECT_EQ(worker.inputCount(), 1);
    ASSERT_EQ(worker.start(), tessel::SUCCESS);
    ASSERT_TRUE(pollUntil([&] { return worker.outputCount() == 1; }, 5s));
}

// An owner that sleeps until told must find the item it was told about: the listener runs once per item,
// after the item can be taken, also for an item whose process threw.
TEST(ThreadWorkerTest, TheResultListenerHearsOfEachItemOnceItCanBeTaken) {
    RecordingWorker worker;
    std::atomic<int> heard{0};
    std::atomic<int> takeable{0};
    worker.setResultListener([&] {
        ++heard;
        if (worker.outputCount() >= heard.load()) {
            ++takeable;
        }
    });
    int items[3] = {};
    worker.throwOn = &items[2];
    for (int& item : items) {
        worker.addWork(&item);
    }
    ASSERT_EQ(worker.start(), tessel::SUCCESS);
    ASSERT_TRUE(pollUntil([&] { return heard.load() == 3; }, 5s));
    worker.stop();
    EXPECT_EQ(heard.load(), 3);
    EXPECT_EQ(takeable.load(), 3);
}

// Holds each item until `together` items are in process at once (or a bound passes), and notes the CPUs
// and thread names it ran on.
class GatheringWorker : public CThreadWorker<int> {
public:
    GatheringWorker(int together, std::chrono::milliseconds bound)
        : CThreadWorker<int>("GatheringWorker"), together_(together), bound_(bound) {}
    ~GatheringWorker() override { stop(); }

    bool process(int& item) override {
        std::unique_lock lock(mutex_);
        ++inProcess_;
        peak = std::max(peak, inProcess_);
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        cpuCounts.push_back(CPU_COUNT(&set));
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        names.emplace_back(name);
        gathered_.wait_for(lock, bound_, [&] { return inProcess_ >= together_ || released_; });
        released_ = true; // the rest of the items pass straight through
        gathered_.notify_all();
        --inProcess_;
        ++item;
        return true;
    }
    // Read after stop.
    int peak = 0;
    std::vector<int> cpuCounts;
    std::vector<std::string> names;

protected:
    void onReset() override {}

private:
    const int together_;
    const std::chrono::milliseconds bound_;
    std::mutex mutex_;
    std::condition_variable gathered_;
    int inProcess_ = 0;
    bool released_ = false;
};

// Several loops process items at the same time, on threads pinned and named like the machine's, and every
// item still comes back exactly once.
TEST(ThreadWorkerTest, SeveralLoopsProcessItemsAtOnceAndReturnEachOnce) {
    // On a CPU this test may run on: pinned to CPU 0 under `taskset` the three loops shared a CPU that other
    // work kept busy and did not gather within five seconds. The waits end as soon as the items are through.
    GatheringWorker worker(3, 30s);
    worker.setLoopCount(3);
    worker.setCpu(testing_support::ownCpus().front());
    std::vector<int> items(50, 0);
    for (int& item : items) {
        worker.addWork(&item);
    }
    ASSERT_EQ(worker.start(), tessel::SUCCESS);
    ASSERT_TRUE(pollUntil([&] { return worker.processed() == 50; }, 60s));
    worker.stop();
    EXPECT_EQ(worker.peak, 3);

    std::vector<int*> results(60, nullptr);
    int32_t count = 60;
    worker.takeResults(results.data(), count);
    ASSERT_EQ(count, 50);
    std::sort(results.begin(), results.begin() + count);
    EXPECT_EQ(std::adjacent_find(results.begin(), results.begin() + count), results.begin() + count);
    for (int item : items) {
        EXPECT_EQ(item, 1);
    }
    for (std::size_t i = 0; i < worker.names.size(); ++i) {
        EXPECT_EQ(worker.cpuCounts[i], 1);
        EXPECT_EQ(worker.names[i], "GatheringWorker");
    }
    // With one loop (the default), items go one at a time.
    GatheringWorker single(2, 300ms);
    int item = 0;
    int other = 0;
    single.addWork(&item);
    single.addWork(&other);
    ASSERT_EQ(single.start(), tessel::SUCCESS);
    ASSERT_TRUE(pollUntil([&] { return single.processed() == 2; }, 5s));
    single.stop();
    EXPECT_EQ(single.peak, 1);
}

// A process that throws ends the thread (logged, reported through failed()), yet its item still comes back.
TEST(ThreadWorkerTest, AThrowingProcessReturnsItsItemAndIsReported) {
    testing_support::LogCapture log;
    RecordingWorker worker;
    int item = 0;
    worker.throwOn = &item;
    worker.addWork(&item);
    ASSERT_EQ(worker.start(), tessel::SUCCESS);
    ASSERT_TRUE(pollUntil([&] { return worker.failed(); }, 5s));
    worker.stop();
    int* result = nullptr;
    int32_t count = 1;
    worker.takeResults(&result, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(result, &item);
    EXPECT_TRUE(log.hasLine("[error] Thread 'RecordingWorker' ended by an error: bad item"));
}

} // namespace
