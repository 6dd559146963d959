#include "frames/ThreadWorker.h"

#include <chrono>
#include <thread>

CThreadWorkerBase::CThreadWorkerBase(std::string_view name) : COffThreadMachine(name) {}

int32_t CThreadWorkerBase::queueItem(void* item) {
    {
        std::lock_guard lock(inputLock_);
        input_.push_back(item);
        ++inputCount_;
        ++totalAdded_;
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
        bool taken = false;
        {
            std::lock_guard lock(inputLock_);
            if (!input_.empty()) {
                item = input_.front();
                input_.pop_front();
                --inputCount_;
                taken = true;
            }
        }
        if (!taken) {
            std::this_thread::sleep_for(std::chrono::milliseconds(idleSleepMs_));
            continue;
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
