#pragma once
// How long the GUI thread is held up, measured two ways while the live view runs:
// - a 5 ms timer on the GUI thread: how late a tick comes is how long the thread was busy with something
//   else (timers, QML bindings, thumbnail refreshes, the scene graph's synchronisation);
// - the window's scene-graph frames: from the start of synchronisation to the buffer swap (on the render
//   thread when Qt renders threaded; the GUI thread waits only for the synchronisation part).

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>

class QQuickWindow;

namespace livebench {

class FrameClock : public QObject {
public:
    // `window` is borrowed and must outlive the clock.
    explicit FrameClock(QQuickWindow* window);

    // Forgets everything measured so far.
    void reset();

    double longestStallMs() const { return maxStallNs_ / 1e6; }
    int64_t stallsOver50ms() const { return stalls50_; }
    int64_t stallsOver100ms() const { return stalls100_; }
    double longestFrameMs() const { return maxFrameNs_.load() / 1e6; }
    double longestSyncMs() const { return maxSyncNs_.load() / 1e6; }
    uint64_t frames() const { return frames_.load(); }
    // Whether the frames were rendered on a thread other than the GUI thread (Qt's threaded render loop).
    bool renderThreaded() const { return renderThreaded_.load(); }

private:
    void tick();

    QTimer probe_;
    QElapsedTimer clock_;
    int64_t lastTickNs_ = -1;
    int64_t maxStallNs_ = 0;
    int64_t stalls50_ = 0;
    int64_t stalls100_ = 0;
    // Written on the render thread.
    std::atomic<int64_t> syncStartNs_{-1};
    std::atomic<int64_t> maxSyncNs_{0};
    std::atomic<int64_t> maxFrameNs_{0};
    std::atomic<uint64_t> frames_{0};
    std::atomic<bool> renderThreaded_{false};
};

} // namespace livebench
