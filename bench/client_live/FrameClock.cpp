/*
 * Measures how late a 5 ms timer on the GUI thread ticks, and how long each scene-graph frame
 * takes from the start of synchronisation to the swap. Only the GUI thread touches the timer
 * fields. The window's signals write the atomics from whichever thread renders.
 */
#include "FrameClock.h"

#include <QQuickWindow>
#include <QThread>

#include <algorithm>

namespace livebench {

namespace {

constexpr int kProbeMs = 5;

// Keeps the largest value any thread reports. A failed compare-exchange reloads `seen`, and the
// loop stops once `value` is no longer larger or the store lands.
void raiseTo(std::atomic<int64_t>& maximum, int64_t value) {
    int64_t seen = maximum.load(std::memory_order_relaxed);
    while (value > seen && !maximum.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

} // namespace

FrameClock::FrameClock(QQuickWindow* window) {
    clock_.start();
    probe_.setTimerType(Qt::PreciseTimer);
    probe_.setInterval(kProbeMs);
    QObject::connect(&probe_, &QTimer::timeout, this, &FrameClock::tick);
    probe_.start();
    // Direct connections: the signals come from the render thread, and a queued one would measure the GUI
    // thread's delay instead. QElapsedTimer's monotonic clock may be read from any thread.
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, this,
        [this] { syncStartNs_.store(clock_.nsecsElapsed(), std::memory_order_relaxed); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            const int64_t start = syncStartNs_.load(std::memory_order_relaxed);
            if (start >= 0) {
                raiseTo(maxSyncNs_, clock_.nsecsElapsed() - start);
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Swapping in -1 counts each synchronised frame once; a swap with no synchronisation
            // since the last one is not counted.
            const int64_t start = syncStartNs_.exchange(-1, std::memory_order_relaxed);
            if (start >= 0) {
                raiseTo(maxFrameNs_, clock_.nsecsElapsed() - start);
                frames_.fetch_add(1, std::memory_order_relaxed);
            }
            if (QThread::currentThread() != thread()) {
                renderThreaded_.store(true, std::memory_order_relaxed);
            }
        },
        Qt::DirectConnection);
}

void FrameClock::reset() {
    lastTickNs_ = -1;
    maxStallNs_ = 0;
    stalls50_ = 0;
    stalls100_ = 0;
    maxSyncNs_ = 0;
    maxFrameNs_ = 0;
    frames_ = 0;
}

void FrameClock::tick() {
    const int64_t now = clock_.nsecsElapsed();
    if (lastTickNs_ >= 0) {
        // Takes off the timer's own 5 ms: a tick 62 ms after the last is a 57 ms stall, counted
        // over 50 ms but not over 100 ms. The first tick after start or reset only sets the mark.
        const int64_t stall = now - lastTickNs_ - int64_t{kProbeMs} * 1000000;
        maxStallNs_ = std::max(maxStallNs_, stall);
        stalls50_ += stall > 50000000 ? 1 : 0;
        stalls100_ += stall > 100000000 ? 1 : 0;
    }
    lastTickNs_ = now;
}

} // namespace livebench
