/*
 * Counts a recording's saved and failed frames and limits how often failures are logged. failed()
 * adds each failure to an unlogged count under the mutex and logs it when no line has gone out yet
 * or kLogIntervalMs have passed. flush() and the destructor log whatever is still pending.
 */
#include "recording/SaveTally.h"

#include "host/HostInfo.h"
#include "tessel/GeneralUtility.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace recording {

SaveTally::SaveTally(std::atomic<uint32_t>& savedFrames, std::string name, Clock clock)
    : savedFrames_(savedFrames), name_(std::move(name)),
      clock_(clock ? std::move(clock) : Clock(GeneralUtility::GetTimeMs)) {}

SaveTally::~SaveTally() {
    flush();
}

void SaveTally::saved() {
    ++savedFrames_;
}

void SaveTally::failed(int errorNumber) {
    // failed_ is atomic and raised outside the lock, so failedCount() reads it without the mutex.
    ++failed_;
    std::lock_guard lock(mutex_);
    ++unlogged_;
    if (errorNumber != 0) {
        lastError_ = errorNumber;
    }
    const uint64_t now = clock_();
    // With a last line at 5000 ms, a failure at 5400 is only counted, and one at 6000 logs both.
    if (!lastLogMs_ || now - *lastLogMs_ >= kLogIntervalMs) {
        logPending(now);
    }
}

void SaveTally::flush() {
    std::lock_guard lock(mutex_);
    logPending(clock_());
}

std::optional<int> SaveTally::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_ != 0 ? std::optional<int>(lastError_) : std::nullopt;
}

void SaveTally::logPending(uint64_t nowMs) {
    if (unlogged_ == 0) {
        return;
    }
    // Without an errno, the line names a wrong frame size as the cause.
    spdlog::error("Could not save {} frame{} of the recording in {}: {} ({} so far)", unlogged_,
                  unlogged_ == 1 ? "" : "s", name_,
                  lastError_ != 0 ? GeneralUtility::ErrorCodeText(lastError_) : "wrong frame size",
                  failed_.load());
    unlogged_ = 0;
    lastLogMs_ = nowMs;
}

} // namespace recording
