#pragma once
// A polling work loop on a COffThreadMachine: owners queue opaque items, the worker processes them one by one
// and moves each to an output queue from which the owners take it back.

#include "frames/OffThreadMachine.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string_view>

// Items are the owner's: the worker never copies, frees or inspects them. Every queued item comes back once
// through takeResults after process ran on it, in processing order; items still waiting in the input queue
// when the loop ends stay there.
//
// Threads: addWork and takeResults may be called from any thread while the loop runs. The input and output
// queues have a lock each and the two are never held together, so producers and consumers do not contend.
// The counters are atomic and read without a lock for progress and statistics.
class CThreadWorker : public COffThreadMachine {
public:
    explicit CThreadWorker(std::string_view name = {});
    ~CThreadWorker() override = default;

    // item: borrowed until it comes back through takeResults. Returns the input count after queuing.
    int32_t addWork(void* item);
    // Moves up to `count` processed items into `items` (front first) and lowers count to the number moved.
    void takeResults(void** items, int32_t& count);
    // Zeroes the six counters, then calls onReset. Only while nothing is queued or in process.
    void resetStatistics();

    // Processes one item on the worker thread; the loop ignores the result (outcomes go into the item).
    virtual bool process(void* item) = 0;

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

protected:
    void run() override;
    // End of resetStatistics: subclasses clear their own per-run state.
    virtual void onReset() = 0;

private:
    int32_t index_ = 0;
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
};
