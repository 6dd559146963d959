#pragma once
// A polling work loop on a COffThreadMachine: owners queue items, the worker processes them one by one and
// moves each to an output queue from which the owners take it back.

#include "frames/OffThreadMachine.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

// The queues, counters and loop of every worker, whatever its items. Owners use the typed CThreadWorker
// below; the items travel here as plain addresses, which only that class converts.
//
// Items are the owner's: the worker never copies, frees or inspects them. Every queued item comes back once
// through takeResults after process ran on it, in the order processing finished (queue order with one loop);
// items still waiting in the input queue when the loops end stay there.
//
// Threads: addWork and takeResults may be called from any thread while the loop runs. The input and output
// queues have a lock each and the two are never held together, so producers and consumers do not contend.
// The counters are atomic and read without a lock for progress and statistics. A worker may run several
// loops over the same queues (setLoopCount), each on a thread of its own pinned like the machine's: process
// is then called concurrently and must be thread-safe.
class CThreadWorkerBase : public COffThreadMachine {
public:
    explicit CThreadWorkerBase(std::string_view name = {});
    ~CThreadWorkerBase() override = default;

    // Zeroes the six counters, then calls onReset. Only while nothing is queued or in process.
    void resetStatistics();

    int32_t inputCount() const { return inputCount_.load(); }
    int32_t outputCount() const { return outputCount_.load(); }
    int32_t totalAdded() const { return totalAdded_.load(); }
    int32_t totalTaken() const { return totalTaken_.load(); }
    // Largest input count addWork saw since the last reset; a statistic only.
    int32_t peakInput() const { return peakInput_.load(); }
    int32_t processed() const { return processed_.load(); }

    // Position among the owner's workers, for the owner's log lines.
    void setIndex(int32_t index) { index_ = index; }
    int32_t index() const { return index_; }
    // Pause of the loop while the input queue is empty; 1 ms by default. Set before start.
    void setIdleSleepMs(int32_t milliseconds) { idleSleepMs_ = milliseconds; }
    int32_t idleSleepMs() const { return idleSleepMs_; }
    // Called on the worker thread each time an item has reached the output queue, so an owner can sleep
    // until there is something to take instead of polling. Set before start; must not throw.
    void setResultListener(std::function<void()> listener) { resultListener_ = std::move(listener); }
    // How many items are processed at once, each by a loop on its own thread (1 by default; values below 1
    // count as 1). The machine's thread runs the first loop and owns the others. Set before start.
    void setLoopCount(int32_t loops) { loopCount_ = loops < 1 ? 1 : loops; }
    int32_t loopCount() const { return loopCount_; }

protected:
    // Returns the input count after queuing.
    int32_t queueItem(void* item);
    // Moves up to `count` processed items, front first, into sink(position, item); lowers count to the
    // number moved.
    template <class Sink> void takeItems(int32_t& count, Sink&& sink) {
        std::lock_guard lock(outputLock_);
        count = count < 0 ? 0 : count;
        if (output_.size() < static_cast<std::size_t>(count)) {
            count = static_cast<int32_t>(output_.size());
        }
        for (int32_t i = 0; i < count; ++i) {
            sink(i, output_.front());
            output_.pop_front();
        }
        totalTaken_ += count;
        outputCount_ -= count;
    }
    // Processes one item on the worker thread; the loop ignores the result (outcomes go into the item).
    virtual bool processItem(void* item) = 0;
    // End of resetStatistics: subclasses clear their own per-run state.
    virtual void onReset() = 0;

private:
    void run() override;
    // One loop: takes and processes items until the machine stops or loopsEnd_ is raised.
    void runLoop();

    int32_t index_ = 0;
    int32_t loopCount_ = 1;
    // Raised when the first loop ends (also by an exception), so the others end with it.
    std::atomic<bool> loopsEnd_{false};
    std::mutex inputLock_;
    std::deque<void*> input_;
    std::mutex outputLock_;
    std::deque<void*> output_;
    std::atomic<int32_t> inputCount_{0};
    std::atomic<int32_t> outputCount_{0};
    std::atomic<int32_t> totalAdded_{0};
    std::atomic<int32_t> totalTaken_{0};
    std::atomic<int32_t> peakInput_{0};
    std::atomic<int32_t> processed_{0};
    int32_t idleSleepMs_ = 1;
    std::function<void()> resultListener_;
};

// A worker of one item type: what goes in through addWork is what process is handed and what takeResults
// gives back, so the compiler keeps to the ownership the owners describe.
template <class Item> class CThreadWorker : public CThreadWorkerBase {
public:
    using WorkItem = Item;
    using CThreadWorkerBase::CThreadWorkerBase;

    // item: borrowed until it comes back through takeResults. Returns the input count after queuing.
    int32_t addWork(Item* item) { return queueItem(item); }
    // Moves up to `count` processed items into `items` (front first) and lowers count to the number moved.
    void takeResults(Item** items, int32_t& count) {
        takeItems(count, [items](int32_t i, void* item) { items[i] = static_cast<Item*>(item); });
    }

    // One item, on the worker thread.
    virtual bool process(Item& item) = 0;

private:
    bool processItem(void* item) final { return process(*static_cast<Item*>(item)); }
};
