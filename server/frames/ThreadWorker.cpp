/*
 * Queues items for the worker and runs its processing loops. queueItem appends under the input
 * lock and updates the counters. run starts loopCount_ - 1 extra threads and then runs one loop on
 * the machine's own thread. Each runLoop pops one item at a time, hands it to processItem and,
 * through a scope guard, moves it to the output queue even if processing throws. When the first
 * loop ends, loopsEnd_ is raised and the other threads are joined before run returns.
 */
#include "frames/ThreadWorker.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

CThreadWorkerBase::CThreadWorkerBase(std::string_view name) : COffThreadMachine(name) {}

int32_t CThreadWorkerBase::queueItem(void* item) {
    {
        std::lock_guard lock(inputLock_);
        input_.push_back(item);
        ++inputCount_;
        ++totalAdded_;
    }
    // The count is read after the lock is released, so it may already include other producers'
    // items or the loops' takes.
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
    loopsEnd_ = false;
    std::vector<std::thread> others;
    // Linux thread names hold at most 15 characters plus the terminator, so longer machine names
    // are cut rather than making pthread_setname_np fail.
    const std::string threadName = name().substr(0, 15);
    // Starts at 1 because the calling thread runs the first loop itself below.
    for (int32_t i = 1; i < loopCount_; ++i) {
        try {
            // A thread inherits its creator's CPU affinity: the extra loops stay where the machine was
            // pinned.
            others.emplace_back([this, threadName] {
                if (!threadName.empty()) {
                    pthread_setname_np(pthread_self(), threadName.c_str());
                }
                try {
                    runLoop();
                } catch (const std::exception& e) {
                    spdlog::error("Thread '{}' ended a loop by an error: {}", name(), e.what());
                } catch (...) {
                    spdlog::error("Thread '{}' ended a loop by an unknown error", name());
                }
            });
        } catch (const std::system_error& e) {
            spdlog::warn("Thread '{}' runs {} of {} loops: {}", name(), others.size() + 1, loopCount_,
                         e.what());
            // A failed thread creation stops further attempts; the worker runs on with the loops
            // it has, plus its own.
            break;
        }
    }
    struct JoinOthers {
        CThreadWorkerBase& worker;
        std::vector<std::thread>& threads;
        // This also runs when the first runLoop throws. Raising loopsEnd_ makes the other loops
        // leave at their next check, and joining them is required because destroying a joinable
        // std::thread terminates the process.
        ~JoinOthers() {
            worker.loopsEnd_ = true;
            for (auto& thread : threads) {
                thread.join();
            }
        }
    } joinOthers{*this, others};
    runLoop();
}

void CThreadWorkerBase::runLoop() {
    // Both conditions are checked before each take, so items still queued when the loops end
    // remain in input_.
    while (isRunning() && !loopsEnd_.load()) {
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
            // Sleeps only when the queue was found empty; the lock is already released, so
            // producers are not blocked during the pause.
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
                // Counted after the item is in output_, so processed() never exceeds the items
                // that became takeable.
                ++worker.processed_;
                // Called after outputLock_ is released, so a listener that calls takeResults does
                // not deadlock.
                if (worker.resultListener_) {
                    worker.resultListener_();
                }
            }
        } returnItem{*this, item};
        processItem(item);
    }
}
