#include "frames/ThreadWorker.h"

#include <chrono>
#include <thread>

CThreadWorkerBase::CThreadWorkerBase(std::string_view name) : COffThreadMachine(name) {}

int32_t CThreadWorkerBase::queueItem(void* item) {
    bool wake = false;
    {
        std::lock_guard lock(inputLock_);
        input_.push_back(item);
        ++inputCount_;
        ++totalAdded_;
        wake = idle_;
    }
    // An idle worker starts at once rather than after its pause: a camera at thousands of frames a second
    // fills a queue of a few slots within one pause, and every frame the worker sleeps through stays lent.
    // A busy worker needs no signal, which spares the caller (often a streaming thread) the system call.
    if (wake) {
        inputReady_.notify_one();
    }
    const int32_t count = inputCount_.load();
    if (count > peakInput_.load()) {
        peakInput_ = count;
    }
    return count;
}

void CThreadWorkerBase::resetStatistics() {
    inputCount_ = 0;
    outputCount_ = 0;
    totalAdded_ = 0;
    totalTaken_ = 0;
    peakInput_ = 0;
    processed_ = 0;
    onReset();
}

void CThreadWorkerBase::run() {
    while (isRunning()) {
        void* item = nullptr;
        {
            std::unique_lock lock(inputLock_);
            if (input_.empty()) {
                // Bounded, so a stop is seen within one pause without a signal of its own.
                idle_ = true;
                inputReady_.wait_for(lock, std::chrono::milliseconds(idleSleepMs_),
                                     [this] { return !input_.empty(); });
                idle_ = false;
                continue;
            }
            item = input_.front();
            input_.pop_front();
            --inputCount_;
        }
        // The item goes back to its owner even when process throws (which then ends the thread).
        struct ReturnItem {
            CThreadWorkerBase& worker;
            void* item;
            ~ReturnItem() {
                {
                    std::lock_guard lock(worker.outputLock_);
                    worker.output_.push_back(item);
                    ++worker.outputCount_;
                }
                ++worker.processed_;
                if (worker.resultListener_) {
                    worker.resultListener_();
                }
            }
        } returnItem{*this, item};
        processItem(item);
    }
}
