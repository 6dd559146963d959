#include "frames/ThreadWorker.h"

#include <chrono>
#include <thread>

CThreadWorker::CThreadWorker(std::string_view name) : COffThreadMachine(name) {}

int32_t CThreadWorker::addWork(void* item) {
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

void CThreadWorker::takeResults(void** items, int32_t& count) {
    std::lock_guard lock(outputLock_);
    if (count < 0) {
        count = 0;
    }
    if (output_.size() < static_cast<std::size_t>(count)) {
        count = static_cast<int32_t>(output_.size());
    }
    for (int32_t i = 0; i < count; ++i) {
        items[i] = output_.front();
        output_.pop_front();
    }
    totalTaken_ += count;
    outputCount_ -= count;
}

void CThreadWorker::resetStatistics() {
    inputCount_ = 0;
    outputCount_ = 0;
    totalAdded_ = 0;
    totalTaken_ = 0;
    peakInput_ = 0;
    processed_ = 0;
    onReset();
}

void CThreadWorker::run() {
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
            CThreadWorker& worker;
            void* item;
            ~ReturnItem() {
                {
                    std::lock_guard lock(worker.outputLock_);
                    worker.output_.push_back(item);
                    ++worker.outputCount_;
                }
                ++worker.processed_;
            }
        } returnItem{*this, item};
        process(item);
    }
}
