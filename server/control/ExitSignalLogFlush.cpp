#include "control/ExitSignalLogFlush.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace server {
namespace {

// Set while an ExitSignalLogFlush lives; read by the handler.
std::atomic<int> wakeFd{-1};
// The signal that came; 0 tells the watcher to end without one.
std::atomic<int> caughtSignal{0};
// Handlers between their first and last touch of wakeFd; the destructor closes the pipe only at 0.
std::atomic<int> handlersWriting{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

extern "C" void onExitSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    if (!caughtSignal.compare_exchange_strong(none, signal)) {
        // A second signal: the watcher may be stuck flushing into a full pipe or a stalled disk, so this one
        // ends the process at once as the default action would.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    handlersWriting.fetch_add(1);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd.load(), &byte, 1);
    handlersWriting.fetch_sub(1);
    errno = savedErrno;
}

const char* signalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "a signal";
}

} // namespace

ExitSignalLogFlush::ExitSignalLogFlush() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        spdlog::warn("The log cannot be flushed when a signal ends the server: no pipe ({})", errno);
        return;
    }
    caughtSignal.store(0);
    wakeFd.store(wake_[1]);
    watcher_ = std::thread([this] { watch(); });
    struct sigaction action {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so the threads the signal lands on carry on as if nothing came until the watcher ends the
    // process.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm_);
    ::sigaction(SIGINT, &action, &previousInt_);
}

ExitSignalLogFlush::~ExitSignalLogFlush() {
    if (!watcher_.joinable()) {
        return;
    }
    // The actions found go back first, so no handler starts after this; one already running on another
    // thread may still be about to write, so the pipe closes only once none holds its descriptor (a handler
    // that reads -1 writes nowhere).
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    ::sigaction(SIGINT, &previousInt_, nullptr);
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    watcher_.join();
    wakeFd.store(-1);
    while (handlersWriting.load() != 0) {
        std::this_thread::yield();
    }
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void ExitSignalLogFlush::watch() {
    // The pipe does not block (the handler must never wait on it), so the watcher waits in poll.
    char byte = 0;
    pollfd readable{wake_[0], POLLIN, 0};
    while (::read(wake_[0], &byte, 1) < 0 && (errno == EINTR || errno == EAGAIN)) {
        ::poll(&readable, 1, -1);
    }
    const int signal = caughtSignal.load();
    if (signal == 0) {
        return;
    }
    spdlog::warn("Ending on {}", signalName(signal));
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    // The signal's own default action ends the process, so whoever started the server sees it end by that
    // signal as before.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace server
