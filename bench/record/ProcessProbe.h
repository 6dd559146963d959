#pragma once
// What /proc tells about another process: memory, open files, bytes written and the CPU time of its threads,
// read from the outside so the measured process runs unchanged.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace recbench {

struct MemoryFigures {
    uint64_t peakRssKiB = 0; // VmHWM: the largest resident set since the process started
    uint64_t rssKiB = 0;     // VmRSS: anonymous, file-backed and shared pages mapped now
    uint64_t rssAnonKiB = 0; // RssAnon: the process's own heap and stacks
};

class ProcessProbe {
public:
    explicit ProcessProbe(pid_t pid) : pid_(pid) {}

    std::optional<MemoryFigures> memory() const;
    // Entries of /proc/<pid>/fd; nothing when the process is gone.
    std::optional<std::size_t> openFiles() const;
    std::optional<std::size_t> threadCount() const;
    // "wchar" of /proc/<pid>/io: bytes handed to write calls (frame files, logs).
    std::optional<uint64_t> bytesWritten() const;

    struct ThreadTime {
        std::string name;   // comm: at most 15 characters
        uint64_t ticks = 0; // utime + stime, in clock ticks
    };
    // Every thread alive at the call, by thread id.
    std::map<pid_t, ThreadTime> threadTimes() const;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// Samples the thread times of a process on a thread of its own, so that threads which end between two reads
// of the caller (the frame savers end with their recording) keep the CPU time they had at the last sample.
class ThreadCpuSampler {
public:
    ThreadCpuSampler(const ProcessProbe& probe, std::chrono::milliseconds period);
    ~ThreadCpuSampler();
    ThreadCpuSampler(const ThreadCpuSampler&) = delete;
    ThreadCpuSampler& operator=(const ThreadCpuSampler&) = delete;

    // Starts a measurement: the CPU time of every thread seen from now on counts from its current value.
    void mark();
    // CPU seconds since mark() of the threads whose name starts with the prefix and goes on with a digit
    // ("st" matches "st21000101", not "stdout").
    double cpuSecondsSinceMark(const std::string& prefix);

private:
    void sample();

    const ProcessProbe& probe_;
    std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::map<pid_t, ProcessProbe::ThreadTime> latest_;
    std::map<pid_t, uint64_t> atMark_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace recbench
