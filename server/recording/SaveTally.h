#pragma once
// What the frame savers of one raw recording report as they finish frames: the frames now whole on disk,
// the frames whose write failed and why. A full disk fails every frame of every saver at once; the failures
// are logged once per burst with their count, not once per frame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace recording {

// Shared by the savers of one recording (their threads report) and its handler (which reads and flushes).
// Thread-safe.
class SaveTally {
public:
    // Milliseconds of a monotonic clock; tests inject their own.
    using Clock = std::function<uint64_t()>;
    // At most one log line per this many milliseconds while saves keep failing.
    static constexpr uint64_t kLogIntervalMs = 1000;

    // savedFrames is the recording's own count of frames on disk (RecordingProgress), which this tally
    // raises; it must outlive the tally. name goes into the log lines (the recording's folder).
    SaveTally(std::atomic<uint32_t>& savedFrames, std::string name, Clock clock = {});
    ~SaveTally();
    SaveTally(const SaveTally&) = delete;
    SaveTally& operator=(const SaveTally&) = delete;

    // Saver threads, once per frame.
    void saved();
    // errorNumber: the errno of the failed write (0 when there was none, e.g. a frame of the wrong size).
    // The first failure of a burst is logged at once; later ones are counted into the next line, which
    // goes out once kLogIntervalMs have passed since the last.
    void failed(int errorNumber);
    // Logs the failures not logged yet; at the recording's stop.
    void flush();

    uint32_t failedCount() const { return failed_.load(); }
    // The errno of the latest failed write, if any had one.
    std::optional<int> lastError() const;

private:
    void logPending(uint64_t nowMs);

    std::atomic<uint32_t>& savedFrames_;
    const std::string name_;
    Clock clock_;
    std::atomic<uint32_t> failed_{0};
    mutable std::mutex mutex_;
    // Under mutex_.
    uint32_t unlogged_ = 0;
    int lastError_ = 0;
    std::optional<uint64_t> lastLogMs_;
};

} // namespace recording
