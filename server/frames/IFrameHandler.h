#pragma once
// The abstract consumer of camera frames and the descriptor queue frames travel back in.

#include "frames/CameraGeometry.h"
#include "frames/FrameLossInfo.h"
#include "frames/RecordingProgress.h"

#include "Quorvane/QuorvaneFrame.h"

#include <cstdint>
#include <deque>
#include <fmt/format.h>
#include <spdlog/common.h>
#include <string>
#include <utility>

// First-in first-out queue of frame descriptors (copies). A descriptor names an SDK buffer; it never owns the
// pixels, so moving descriptors between queues moves no image data.
using FrameQueue = std::deque<Quorvane::CQuorvaneFrame>;

// The key under which the Dispatcher tracks a lent buffer: the frame's SDK buffer handle, or its image
// address when the handle is null. Two descriptors of the same buffer have the same key.
uint64_t frameBufferKey(const Quorvane::CQuorvaneFrame& frame);

// A frame consumer registered with a camera's Dispatcher (raw recording, encoder, image preview, plug-ins).
//
// Ownership of frames: handleFrame borrows the camera's buffer. The handler may keep a copy of the
// descriptor, and the buffer stays lent to it, until it hands the descriptor back through a later
// takeFinishedFrames; every offered frame comes back exactly once that way, whatever handleFrame returned and
// also when it threw. A handler never keeps, frees or returns a buffer it was not offered.
//
// Threads: isReady, handleFrame, getName and takeFinishedFrames run under the Dispatcher's lock on the
// camera's streaming thread (takeFinishedFrames also on the request thread when the Dispatcher removes the
// handler): they return quickly, never block on disk or network, and never call the Dispatcher. The request
// thread constructs, starts, stops and destroys the handler.
class IFrameHandler {
public:
    // geometry: the camera's, which outlives the handler; only read through this pointer.
    IFrameHandler(int32_t cameraId, const CameraGeometry* geometry)
        : cameraId_(cameraId), geometry_(geometry) {}
    virtual ~IFrameHandler() = default;

    IFrameHandler(const IFrameHandler&) = delete;
    IFrameHandler& operator=(const IFrameHandler&) = delete;

    // Prepares and starts the handler's threads; may throw a standard exception. Not called a second time
    // on a running handler.
    virtual void start() = 0;
    // Stops taking frames, finishes or abandons queued work and stops the threads; afterwards everything
    // the handler held is among its finished frames.
    virtual void stop() = 0;
    // Whether the handler wants frames now; only ready handlers are offered frames.
    virtual bool isReady() const = 0;
    // Takes one frame (borrowed: see the class comment). True when taken or passed over by the handler's own
    // rule (a reached target), false when it could not take it (no room, not started). Either way the frame
    // comes back through takeFinishedFrames.
    virtual bool handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) = 0;
    // Hands over, in order, the frames the handler no longer needs, and empties its own queue of them; from
    // here the caller (the Dispatcher) holds them again and the handler no longer reads those buffers.
    virtual FrameQueue takeFinishedFrames() = 0;
    // At most one handler of a camera records.
    virtual bool isRecordingHandler() const = 0;
    // The handler's own record (same address for the handler's life), or null when it does not record.
    virtual RecordingProgress* getRecordingProgress() = 0;
    // Display name for the logs ("RawRecording" for the raw recorder).
    virtual std::string getName() const = 0;

    // Writes "[{cameraId}] Frame handler '{getName()}'. {message}" through the process logger at `level`,
    // the message formatted from `format` and `args` first.
    template <typename... Args>
    void log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) const {
        logMessage(level, fmt::format(format, std::forward<Args>(args)...));
    }
    void logMessage(spdlog::level::level_enum level, const std::string& message) const;

    // Id of the owning camera; prefix of every log line of the handler.
    int32_t getCameraId() const { return cameraId_; }
    // The camera's current geometry (owned and updated by the camera); may be null in tests.
    const CameraGeometry* getGeometry() const { return geometry_; }

protected:
    const int32_t cameraId_;
    const CameraGeometry* const geometry_;
};
