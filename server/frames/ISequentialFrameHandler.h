#pragma once
// The base of every frame handler that works on a thread of its own: image preview, encoder and
// plug-in handlers. handleFrame only copies the descriptor into a bounded queue (or hands it back at once);
// one worker thread, pinned to one CPU, runs processFrame for each queued frame in arrival order.

#include "frames/IFrameHandler.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

// Frame ownership: a frame offered through handleFrame is borrowed from the camera; the descriptor is kept
// (input queue, then processFrame, then the finished list) until it is handed back through
// takeFinishedFrames, exactly once, whatever handleFrame returned and also when it or processFrame threw.
// processFrame borrows the frame for the call only.
//
// Threads: the streaming thread calls isReady, handleFrame and takeFinishedFrames (under the Dispatcher's
// lock); the worker runs onWorkerStarted, processFrame and onWorkerFinished; the request thread calls start,
// stop, and takeFinishedFrames through Dispatcher::removeHandler. Locks: the input queue's mutex (with its
// condition variable), the finished list's mutex and the timestamp list's mutex; never two at once except the
// finished list's inside the input queue's during the drain at stop.
//
// Subclasses must call stop() in their own destructor: the worker calls their virtual functions, which are
// gone once the base destructor runs. The base destructor stops a worker still running only as a last
// resort, with an error line, for a subclass that forgot.
class ISequentialFrameHandler : public IFrameHandler {
public:
    // queueLimit: the input queue holds at most queueLimit - 1 frames (a limit of 1 or less holds none: every
    // frame is handed back as at a full queue). cpu: the worker is pinned to CPU (cpu & 63).
    ISequentialFrameHandler(int32_t cameraId, const CameraGeometry* geometry, int32_t queueLimit,
                            int32_t cpu);
    ~ISequentialFrameHandler() override;

    // Starts the worker (a previous, stopped worker is joined first) and pins it; may be called again after
    // stop. A running handler logs "Cannot start frame handler. Already started." and stays as it is.
    // Throws std::runtime_error "Error trying to create a frame handler worker thread! {}".
    void start() override;
    // Stops taking frames at once, lets the worker process every queued frame, joins it. Afterwards every
    // frame the handler was offered is on the finished list (frames the worker could not process, after a
    // failed drain or start, are put there as bad frames). Does nothing unless running. Called on the worker
    // itself it throws std::runtime_error "Error trying to stop frame handler worker thread! Resource
    // deadlock avoided" and changes nothing, so a later stop from the request thread still works.
    void stop() override;
    // The worker exists and no stop has been requested.
    bool isReady() const override;
    bool handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override;
    FrameQueue takeFinishedFrames() override;
    // The embedded progress when isRecordingHandler, else null.
    RecordingProgress* getRecordingProgress() override;

    int32_t queueLimit() const { return queueLimit_; }
    int32_t cpu() const { return cpu_; }
    // Frames waiting for processFrame.
    std::size_t queuedFrameCount() const;

protected:
    // On the worker, before the loop (make the GPU device current, open outputs). A standard exception ends
    // the worker without processing anything.
    virtual void onWorkerStarted() = 0;
    // On the worker, for each queued frame in arrival order; the frame is borrowed for the call. A standard
    // exception costs this frame only (handed back, counted bad).
    virtual void processFrame(const Quorvane::CQuorvaneFrame& frame) = 0;
    // On the worker, after the loop and the drain.
    virtual void onWorkerFinished() = 0;
    // Asked by handleFrame before queueing (a rate gate); false hands the frame straight back.
    virtual bool acceptsFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) = 0;

    // Filled by the subclass's constructor when it records (target, start time, file kind, directory).
    RecordingProgress progress_;

private:
    void countRecordedFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss);
    void finish(const Quorvane::CQuorvaneFrame& frame);
    void processingLoop(const std::stop_token& stopToken);
    void drainLocked();
    void handBackLeftovers();

    const int32_t queueLimit_;
    const int32_t cpu_;
    // Frames the input queue may hold: queueLimit - 1, or 0 for a limit of 1 or less.
    const std::size_t queueCapacity_;

    // Set by start once the worker exists, cleared by stop before anything else: what isReady reports.
    std::atomic<bool> running_{false};
    std::jthread worker_; // request thread only

    mutable std::mutex inputMutex_;
    std::condition_variable_any inputReady_;
    FrameQueue input_;
    // False from the moment stop begins: a frame that slipped past isReady is then handed back instead of
    // queued behind the worker's final drain.
    bool acceptingInput_ = false;

    std::mutex finishedMutex_;
    FrameQueue finished_;
};
