#pragma once
// The log's last lines on disk when SIGTERM or SIGINT ends the server. The log file is buffered (spdlog
// flushes it at once only for errors, and every second otherwise), and both signals end the process without
// running its teardown, which would flush it.

#include <thread>

#include <signal.h>

namespace server {

// While it lives, SIGTERM and SIGINT are caught: a thread of its own logs which one came, flushes every
// logger and ends the process by that signal as the signal's default action would (same exit status). The
// handler itself only wakes that thread, since logging is not safe inside a signal handler. A second signal
// ends the process at once, so a flush stuck on a full pipe or a stalled disk never keeps it alive. One at a
// time per process; the destructor puts back the actions it found.
class ExitSignalLogFlush {
public:
    ExitSignalLogFlush();
    ~ExitSignalLogFlush();
    ExitSignalLogFlush(const ExitSignalLogFlush&) = delete;
    ExitSignalLogFlush& operator=(const ExitSignalLogFlush&) = delete;

private:
    void watch();

    int wake_[2] = {-1, -1}; // pipe: the handler (or the destructor) writes, the watcher reads
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
    std::thread watcher_;
};

} // namespace server
