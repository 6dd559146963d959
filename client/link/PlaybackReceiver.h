#pragma once
// Played-back frames of one server: a receive thread assembles the datagrams on a UDP port of its own and
// keeps every complete frame in a pool of buffers, handed out in (session, sequence) order. Too many frames
// waiting ask the server to hold the playback; a taker that has caught up asks it to resume.

#include "ImageReceiver.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace vela {

class CThumbnailBuffer;

class PlaybackReceiver : public QObject, public ImageReceiver {
    Q_OBJECT
public:
    // One buffer is always being received into; the other 40 wait, are free, or are being converted.
    static constexpr std::size_t kBufferCount = 41;
    // A hold is asked for when more than this many frames wait.
    static constexpr std::size_t kHoldAbove = 30;
    // A resume is asked for when a take leaves fewer than this many.
    static constexpr std::size_t kResumeBelow = 18;

    explicit PlaybackReceiver(QObject* parent = nullptr);
    // Stops and joins the receive thread before the lock and the queues go.
    ~PlaybackReceiver() override;
    PlaybackReceiver(const PlaybackReceiver&) = delete;
    PlaybackReceiver& operator=(const PlaybackReceiver&) = delete;

    // A new receive thread on a new port, with an empty queue; a running one is stopped and joined.
    RecieveStartResult start(const ImageReceiverSettings& settings) override;
    // Not from the receive thread itself.
    void stop() override;
    // Takes the waiting frame with the lowest (session, sequence) off the queue. True with the image and
    // its frame id for a complete frame; false for a header-only frame, a pixel format without a
    // conversion, or an empty queue. decimationExponent and overlay are left as they are.
    bool takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                   THUMBNAIL_OVERLAY& overlay) override;
    // Read by the taker after its take, on its own thread.
    uint64_t takenElapsedMs() const override { return takenElapsedMs_; }

    // Frees every waiting frame of an earlier session; the frame id of the first waiting frame of session,
    // left waiting, or -1 when none waits.
    int32_t skipToSession(uint32_t session);
    // Frees every waiting frame older than (session, frame); true when exactly that frame is now first.
    bool skipToSessionAndFrame(uint32_t session, int32_t frame);
    // The same skip again at each frame that arrives, until that frame is first (true), the deadline passes
    // or `stop` is asked (false). A skip that lifts the hold emits resumePlayback as a take does: the frame
    // looked for comes only once the server goes on. Any thread but the receive thread.
    bool waitForSessionAndFrame(uint32_t session, int32_t frame,
                                std::chrono::steady_clock::time_point deadline, std::stop_token stop);

    // Lifts the hold asked for when fewer than kResumeBelow frames wait; true when it did, and the caller
    // then tells the server. For the skips: they free frames without taking them, and their thread is the
    // one that sends the resume.
    bool liftHoldIfDrained();

    bool holdRequested() const { return holdRequested_.load(); }
    std::size_t waitingCount();

signals:
    // Emitted from the receive thread (hold) and from the taker's thread (resume) with the lock held:
    // connect them queued.
    void holdPlayback();
    void resumePlayback();

private:
    void receive(std::stop_token stop, ImageReceiverSettings settings,
                 std::promise<RecieveStartResult> started);
    // Under the lock.
    CThumbnailBuffer* popWaiting();
    bool liftHoldLocked();
    bool skipToSessionAndFrameLocked(uint32_t session, int32_t frame);
    void freeWaitingWhile(bool (*older)(const THUMBNAIL_HEADER&, uint32_t, int32_t), uint32_t session,
                          int32_t frame);

    // Set until a take or a skip leaves fewer than kResumeBelow waiting; kept across playbacks.
    std::atomic<bool> holdRequested_{true};
    // The buffers belong to the receive thread; these hold pointers to them while it runs.
    std::deque<CThumbnailBuffer*> freeBuffers_;
    std::vector<CThumbnailBuffer*> waitingFrames_; // a min-heap on (session << 32) | sequence
    std::mutex lock_;
    // Told of each frame put on the queue, under lock_.
    std::condition_variable_any arrived_;
    // Written and read on the taker's thread only.
    uint64_t takenElapsedMs_ = 0;
    std::jthread thread_;
};

} // namespace vela
