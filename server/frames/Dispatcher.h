#pragma once
// The only path by which a camera frame reaches the frame handlers: one Dispatcher per camera
// lends each frame to every ready handler, remembers who still holds each buffer, and gives a buffer back to
// the camera only when its last holder has returned it.

#include "frames/FrameLossInfo.h"
#include "frames/IFrameHandler.h"

#include "Quorvane/QuorvaneFrame.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class Dispatcher {
public:
    // Called after every frame lent to its handler, on the streaming thread under the Dispatcher's lock (the
    // raw recorder's moves its failed-write count into the camera status). May be empty.
    using AfterFrameCallback = std::function<void(IFrameHandler&)>;

    explicit Dispatcher(int32_t cameraId);

    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Request thread, after creating and before starting the handler. Keeps a shared reference for as long
    // as the handler is registered or holds a buffer. A null handler is ignored; a second recording handler
    // is refused with an error line (the caller is not told); a handler already registered keeps its first
    // callback.
    void addHandler(std::shared_ptr<IFrameHandler> handler, AfterFrameCallback callback);

    // Request thread, after IFrameHandler::stop. Takes the handler's finished frames (returning each buffer
    // whose last holder it was) and unregisters it. A stopped handler holds nothing more; should it still be
    // recorded as a holder of buffers it never handed back (a breach of its contract), those holder entries
    // are dropped with a warning and buffers left without holders go back to the camera, so no SDK buffer
    // stays lent for good. A null handler is ignored.
    void removeHandler(const std::shared_ptr<IFrameHandler>& handler);

    // Streaming thread. Lends `frame` (borrowed for the call; the Dispatcher keeps its own copy of the
    // descriptor until the buffer comes back) to every ready handler, or queues it for return at once when
    // the frame limit is reached, no handler is registered or none is ready. True when every handler offered
    // the frame took it; false when the limit was reached or a handler declined or threw (the camera counts a
    // miss). Every handler offered the frame is recorded as its holder before it is asked, so the buffer is
    // tracked whatever the handler does, exceptions included.
    bool dispatch(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss);

    // Streaming thread, once per loop turn. Takes every registered handler's finished frames, then hands over
    // the return queue in the order frames were queued: each descriptor is a buffer no handler holds any
    // more, returned exactly once per dispatch, and the camera owns it again (requeue it to the SDK).
    FrameQueue collectReturnedFrames();

    // The RecordingProgress of the first registered recording handler, or null.
    RecordingProgress* getRecordingProgress();
    // RecordingProgress::framesSaved of that handler, read while the registry holds it (any thread, also
    // while a stop removes the handler); nothing without one.
    std::optional<uint32_t> recordingFramesSaved();
    bool hasRecordingHandler();

    // The largest number of distinct buffers lent out at once (0 after construction: nothing is lent until
    // the camera sets it). A negative limit (a broken frames-in-flight computation) is refused with an error
    // line and stored as 0, never compared as a huge unsigned number. Called while acquisition is stopped.
    void setFrameLimit(int32_t limit);
    uint32_t getFrameLimit() const { return frameLimit_.load(std::memory_order_relaxed); }

    // Buffers currently lent out (the holder table's size).
    std::size_t lentBufferCount();
    std::size_t handlerCount();

private:
    struct Registration {
        std::shared_ptr<IFrameHandler> handler;
        AfterFrameCallback callback;
    };
    // One lent buffer: the descriptor as it was lent, and the handlers that were offered it and have not
    // returned it yet, in the order they were offered it.
    struct Lent {
        Quorvane::CQuorvaneFrame frame;
        std::vector<std::shared_ptr<IFrameHandler>> holders;
    };

    // References dropped under the lock, destroyed only after it is released: the last reference to a removed
    // handler may go with them, and a handler's destructor stops (joins) its threads.
    using Released = std::vector<std::shared_ptr<IFrameHandler>>;

    // All under mutex_.
    void takeBackLocked(IFrameHandler& handler, FrameQueue frames, Released& released);
    FrameQueue takeFinishedLocked(IFrameHandler& handler);

    const int32_t cameraId_;
    std::atomic<uint32_t> frameLimit_{0};

    std::mutex mutex_;
    // Registration order; no order among handlers carries meaning, this one keeps logs reproducible.
    std::vector<Registration> registry_;
    std::unordered_map<uint64_t, Lent> holders_;
    FrameQueue returnQueue_;
};
