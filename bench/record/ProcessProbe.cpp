/*
 * Reads figures about another process from /proc/<pid>: status lines for memory, directory entry
 * counts for open files and threads, the io file for bytes written, and each thread's comm and
 * stat files for CPU ticks. Each reader returns nothing when its file or field cannot be read.
 * ThreadCpuSampler samples threadTimes on its own thread every period and again on each mark or
 * query. It keeps the latest ticks per thread id under a mutex, so a query can still count threads
 * that have already ended.
 */
#include "ProcessProbe.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace recbench {

namespace fs = std::filesystem;

namespace {

// Matches "Key:" at the start of a line; "VmRSS:    12345 kB" yields 12345, and the unit after the
// number is left unread.
std::optional<uint64_t> statusField(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream value(line.substr(key.size() + 1));
            uint64_t number = 0;
            if (value >> number) {
                return number;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> countEntries(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) {
        return std::nullopt;
    }
    std::size_t count = 0;
    // An error partway through, such as the process exiting, gives nothing rather than a partial
    // count.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        ++count;
    }
    return count;
}

// utime and stime of /proc/<pid>/task/<tid>/stat: fields 14 and 15, counted after the command name, which is
// in parentheses and may itself hold blanks and parentheses.
std::optional<uint64_t> cpuTicks(const fs::path& statFile) {
    std::ifstream in(statFile);
    std::string text;
    std::getline(in, text);
    // The last ')' ends the command name even if the name itself holds ')', so the fields after it
    // are counted from state onward.
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    // After the name come state (field 3) ... utime (14), stime (15).
    for (int index = 3; index <= 15; ++index) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
        if (index == 14) {
            utime = std::stoull(field);
        } else if (index == 15) {
            stime = std::stoull(field);
        }
    }
    return utime + stime;
}

} // namespace

std::optional<MemoryFigures> ProcessProbe::memory() const {
    const fs::path status = fs::path("/proc") / std::to_string(pid_) / "status";
    const auto peak = statusField(status, "VmHWM");
    const auto rss = statusField(status, "VmRSS");
    const auto anon = statusField(status, "RssAnon");
    if (!peak || !rss || !anon) {
        return std::nullopt;
    }
    return MemoryFigures{*peak, *rss, *anon};
}

std::optional<std::size_t> ProcessProbe::openFiles() const {
    return countEntries(fs::path("/proc") / std::to_string(pid_) / "fd");
}

std::optional<std::size_t> ProcessProbe::threadCount() const {
    return countEntries(fs::path("/proc") / std::to_string(pid_) / "task");
}

std::optional<uint64_t> ProcessProbe::bytesWritten() const {
    std::ifstream in(fs::path("/proc") / std::to_string(pid_) / "io");
    std::string key;
    uint64_t value = 0;
    // Reads key and value pairs such as "wchar: 123" until the key matches or an extraction fails.
    while (in >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return std::nullopt;
}

std::map<pid_t, ProcessProbe::ThreadTime> ProcessProbe::threadTimes() const {
    std::map<pid_t, ThreadTime> threads;
    std::error_code error;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid_) / "task";
    for (fs::directory_iterator it(tasks, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string tid = it->path().filename().string();
        ThreadTime entry;
        std::ifstream comm(it->path() / "comm");
        if (!std::getline(comm, entry.name)) {
            continue; // the thread ended while we looked
        }
        // stoull throws on a field that is not a number; that thread is then skipped instead of
        // failing the whole read.
        try {
            const auto ticks = cpuTicks(it->path() / "stat");
            if (!ticks) {
                continue;
            }
            entry.ticks = *ticks;
        } catch (const std::exception&) {
            continue;
        }
        threads[static_cast<pid_t>(std::stol(tid))] = entry;
    }
    return threads;
}

ThreadCpuSampler::ThreadCpuSampler(const ProcessProbe& probe, std::chrono::milliseconds period)
    : probe_(probe), period_(period) {
    // The first sample is taken before the thread starts, so every thread alive at construction
    // has ticks from the start.
    sample();
    thread_ = std::thread([this] {
        while (running_.load()) {
            std::this_thread::sleep_for(period_);
            sample();
        }
    });
}

ThreadCpuSampler::~ThreadCpuSampler() {
    // join waits up to one period while the thread finishes its sleep and last sample.
    running_ = false;
    thread_.join();
}

void ThreadCpuSampler::sample() {
    const auto now = probe_.threadTimes();
    std::lock_guard lock(mutex_);
    for (const auto& [tid, time] : now) {
        // A thread id can be reused by a later thread; a new name or fewer ticks means a new thread.
        auto found = latest_.find(tid);
        // Example: id 4711 held "st1" with 500 ticks and now shows "st2" with 30; its mark base is
        // reset to 0, so all 30 ticks count.
        if (found != latest_.end() && (found->second.name != time.name || found->second.ticks > time.ticks)) {
            atMark_[tid] = 0;
        }
        latest_[tid] = time;
    }
}

void ThreadCpuSampler::mark() {
    sample();
    std::lock_guard lock(mutex_);
    // Threads first seen after the mark get no entry here and count all their ticks from 0.
    atMark_.clear();
    for (const auto& [tid, time] : latest_) {
        atMark_[tid] = time.ticks;
    }
}

double ThreadCpuSampler::cpuSecondsSinceMark(const std::string& prefix) {
    sample();
    std::lock_guard lock(mutex_);
    uint64_t ticks = 0;
    for (const auto& [tid, time] : latest_) {
        if (time.name.size() <= prefix.size() || time.name.rfind(prefix, 0) != 0 ||
            !std::isdigit(static_cast<unsigned char>(time.name[prefix.size()]))) {
            continue;
        }
        const auto start = atMark_.find(tid);
        const uint64_t base = start == atMark_.end() ? 0 : start->second;
        // If ticks ever fall below the base, all current ticks are counted instead of
        // underflowing.
        ticks += time.ticks >= base ? time.ticks - base : time.ticks;
    }
    // Ticks become seconds at the rate sysconf reports, falling back to 100 per second; 250 ticks
    // at 100 give 2.5 s.
    const long perSecond = sysconf(_SC_CLK_TCK);
    return static_cast<double>(ticks) / static_cast<double>(perSecond > 0 ? perSecond : 100);
}

} // namespace recbench
