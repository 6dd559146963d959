/*
 * Implements the queue-and-worker handler. handleFrame counts recorded frames and pushes
 * descriptors into a bounded input queue; the jthread worker pops them one at a time into
 * processFrame and moves each onto the finished list, which takeFinishedFrames swaps out for the
 * Dispatcher. stop closes input, requests the stop, lets the worker drain the queue, joins it and
 * hands back what is left as bad frames. running_ gates the streaming thread's fast path, while
 * acceptingInput_, read under inputMutex_, covers frames that arrive while stop is under way.
 */
#include "frames/ISequentialFrameHandler.h"

#include "frames/FrameUnits.h"
#include "host/HostInfo.h"

#include <exception>
#include <pthread.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

// A limit of 5 leaves room for 4 frames; a limit of 1, 0 or less leaves none, so every frame is
// refused as at a full queue.
std::size_t capacityOf(int32_t queueLimit) {
    return queueLimit > 1 ? static_cast<std::size_t>(queueLimit) - 1 : 0;
}

} // namespace

ISequentialFrameHandler::ISequentialFrameHandler(int32_t cameraId, const CameraGeometry* geometry,
                                                 int32_t queueLimit, int32_t cpu)
    : IFrameHandler(cameraId, geometry), queueLimit_(queueLimit), cpu_(cpu),
      queueCapacity_(capacityOf(queueLimit)) {}

ISequentialFrameHandler::~ISequentialFrameHandler() {
    if (running_.load()) {
        // getName() is gone with the subclass, so this line cannot go through log().
        spdlog::error(
            "[{}] A sequential frame handler is destroyed while running: its subclass must call stop() "
            "in its own destructor.",
            cameraId_);
        // Same order as stop: running_, then acceptingInput_ under the lock, then the stop request
        // and the wake. The join is skipped when the destructor runs on the worker itself.
        running_.store(false);
        {
            std::lock_guard lock(inputMutex_);
            acceptingInput_ = false;
        }
        worker_.request_stop();
        inputReady_.notify_all();
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
            worker_.join();
        }
    }
}

void ISequentialFrameHandler::start() {
    if (isReady()) {
        log(spdlog::level::debug, "Cannot start frame handler. Already started.");
        return;
    }
    log(spdlog::level::debug, "Starting frame handler");
    if (worker_.joinable()) {
        worker_.request_stop();
        inputReady_.notify_all();
        worker_.join();
    }
    // Frames that a failed drain or start left queued go to the finished list before input opens,
    // so a new worker never processes them.
    handBackLeftovers();
    {
        std::lock_guard lock(inputMutex_);
        // Opened before the thread is created, and closed again below when creation throws.
        acceptingInput_ = true;
    }
    try {
        worker_ = std::jthread([this](std::stop_token stopToken) { processingLoop(stopToken); });
    } catch (const std::exception& e) {
        std::lock_guard lock(inputMutex_);
        acceptingInput_ = false;
        throw std::runtime_error(std::string("Error trying to create a frame handler worker thread! ") +
                                 e.what());
    }
    // Raised only after the thread exists, so isReady never reports a handler without a worker.
    running_.store(true);
    progress_.active.store(true);

    // The mask is built from cpu & 63; for example, cpu 70 pins the worker to CPU 6.
    const uint64_t mask = GeneralUtility::CoreMask(static_cast<uint32_t>(cpu_ & 63));
    if (GeneralUtility::SetThreadAffinityMask(worker_.native_handle(), mask) == 0) {
        log(spdlog::level::warn, "Could not pin the frame handler worker thread to CPU {}", cpu_ & 63);
    }
    log(spdlog::level::debug, "Frame handler worker thread affinity set to {}", cpu_);
}

void ISequentialFrameHandler::stop() {
    if (!isReady()) {
        return;
    }
    if (worker_.get_id() == std::this_thread::get_id()) {
        // The worker cannot join itself; refused before anything changes, so a later stop still works.
        const std::system_error deadlock(std::make_error_code(std::errc::resource_deadlock_would_occur));
        throw std::runtime_error(std::string("Error trying to stop frame handler worker thread! ") +
                                 deadlock.what());
    }
    log(spdlog::level::debug, "Stopping frame handler");
    // running_ drops first, so isReady on the streaming thread refuses new frames. acceptingInput_
    // then closes, under the lock, the gap for a handleFrame that is already past that check.
    running_.store(false);
    progress_.active.store(false);
    {
        std::lock_guard lock(inputMutex_);
        acceptingInput_ = false;
    }
    // request_stop together with notify_all ends the worker's stop-token wait even when the queue
    // is empty.
    worker_.request_stop();
    inputReady_.notify_all();
    try {
        worker_.join();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("Error trying to stop frame handler worker thread! ") +
                                 e.what());
    }
    // Whatever the drain could not process is handed back here, once the worker is gone.
    handBackLeftovers();
}

bool ISequentialFrameHandler::isReady() const {
    return running_.load();
}

bool ISequentialFrameHandler::handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) {
    // Whatever throws below (a subclass's acceptsFrame, an allocation), the frame must still come back once.
    bool placed = false;
    try {
        if (!isReady()) {
            finish(frame);
            placed = true;
            log(spdlog::level::warn, "Frame handler not started. Skipping frame");
            return false;
        }
        const bool recording = isRecordingHandler();
        // Checked before counting, so frames past the target are handed back without a count or a
        // timestamp entry.
        if (recording && progress_.frameCount.load() >= progress_.targetFrameCount.load()) {
            finish(frame);
            placed = true;
            return true;
        }
        if (recording) {
            // Counted before the rate gate, so a frame that acceptsFrame refuses still gets a
            // number and a timestamp.
            countRecordedFrame(frame, loss);
        }
        if (!acceptsFrame(frame, loss)) {
            finish(frame);
            placed = true;
            return true;
        }

        std::unique_lock lock(inputMutex_);
        if (!acceptingInput_ || input_.size() >= queueCapacity_) {
            // Full queue, or stop began since isReady: nothing is logged, the frame counts as bad.
            lock.unlock();
            finish(frame);
            placed = true;
            ++progress_.badFrameCount;
            return false;
        }
        // Example: target 100 and frameCount 99 at the first check. countRecordedFrame raises the
        // count to 100, so this frame is handed back here instead of queued.
        if (recording && progress_.frameCount.load() >= progress_.targetFrameCount.load()) {
            // The frame whose own count reached the target: counted and time-stamped, not processed.
            lock.unlock();
            finish(frame);
            placed = true;
            return true;
        }
        input_.push_back(frame);
        placed = true;
        inputReady_.notify_one();
        return true;
    } catch (...) {
        // placed is set right after each finish or push, so the frame reaches the finished list
        // exactly once, even when the throw comes after it was placed. The exception still reaches
        // the caller.
        if (!placed) {
            finish(frame);
        }
        throw;
    }
}

FrameQueue ISequentialFrameHandler::takeFinishedFrames() {
    FrameQueue result;
    std::lock_guard lock(finishedMutex_);
    // Swapping under the lock leaves the finished list empty for the next round.
    result.swap(finished_);
    return result;
}

RecordingProgress* ISequentialFrameHandler::getRecordingProgress() {
    return isRecordingHandler() ? &progress_ : nullptr;
}

std::size_t ISequentialFrameHandler::queuedFrameCount() const {
    std::lock_guard lock(inputMutex_);
    return input_.size();
}

void ISequentialFrameHandler::countRecordedFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) {
    // Without geometry the frequency is 0, so ticksToMicroseconds gives a timestamp of 0.
    const uint64_t tickFrequencyHz = geometry_ != nullptr ? geometry_->tickFrequencyHz.load() : 0;
    const uint64_t timestampUs = ticksToMicroseconds(frame.GetTimestamp(), tickFrequencyHz);
    // A lost frame carries the timestamp of the frame that follows it.
    for (uint32_t lost = 0; lost < loss.lost(); ++lost) {
        progress_.timestamps.append({progress_.frameCount.load(), timestampUs});
        ++progress_.frameCount;
        ++progress_.badFrameCount;
        if (progress_.frameCount.load() >= progress_.targetFrameCount.load()) {
            break;
        }
    }
    progress_.timestamps.append({progress_.frameCount.load(), timestampUs});
    ++progress_.frameCount;
}

void ISequentialFrameHandler::finish(const Quorvane::CQuorvaneFrame& frame) {
    std::lock_guard lock(finishedMutex_);
    finished_.push_back(frame);
}

void ISequentialFrameHandler::processingLoop(const std::stop_token& stopToken) {
    // Linux keeps 15 characters of a thread name, so camera 3 with handler RawRecording is named
    // fh3-RawRecordin.
    const std::string threadName = fmt::format("fh{}-{}", cameraId_, getName()).substr(0, 15);
    pthread_setname_np(pthread_self(), threadName.c_str());
    try {
        log(spdlog::level::debug, "Processing loop started.");
        try {
            onWorkerStarted();
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed to start frame handler processing. {}", e.what());
            return; // stop() hands the queued frames back
        }

        while (!stopToken.stop_requested()) {
            std::unique_lock lock(inputMutex_);
            if (input_.empty()) {
                // The wait returns on a stop request or a non-empty queue; continue sends the loop
                // back to its stop check either way.
                inputReady_.wait(lock, stopToken, [this] { return !input_.empty(); });
                continue;
            }
            // Copied and popped under the lock, then processed without it, so handleFrame can keep
            // queueing in the meantime.
            const Quorvane::CQuorvaneFrame frame = input_.front();
            input_.pop_front();
            lock.unlock();
            try {
                processFrame(frame);
            } catch (const std::exception& e) {
                log(spdlog::level::err, "Failed to process frame. {}", e.what());
                ++progress_.badFrameCount;
            } catch (...) {
                log(spdlog::level::err, "Failed to process frame. An exception of unknown type was raised.");
                ++progress_.badFrameCount;
            }
            finish(frame);
        }

        {
            // Held across the drain so that no frame can be pushed while it runs; finish takes the
            // finished list's mutex inside this one.
            std::lock_guard lock(inputMutex_);
            drainLocked();
        }

        try {
            onWorkerFinished();
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed stop frame handler processing. {}", e.what());
            return;
        }
        log(spdlog::level::debug, "Processing loop finished.");
    } catch (...) {
        // A thread body never lets an exception out (that would end the process); stop() hands back whatever
        // is still queued.
        log(spdlog::level::err, "Frame handler worker thread ended by an exception of unknown type.");
    }
}

void ISequentialFrameHandler::drainLocked() {
    while (!input_.empty()) {
        const Quorvane::CQuorvaneFrame frame = input_.front();
        try {
            // The frame is popped only after processFrame succeeds, so a failing frame stays first
            // in the queue for handBackLeftovers.
            processFrame(frame);
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed to process remaining frames. {}", e.what());
            return; // this frame and the rest stay queued; stop() hands them back
        }
        input_.pop_front();
        finish(frame);
    }
}

void ISequentialFrameHandler::handBackLeftovers() {
    FrameQueue leftovers;
    {
        std::lock_guard lock(inputMutex_);
        // Taken out under the input lock, then moved under the finished lock, so the two mutexes
        // are never held together here.
        leftovers.swap(input_);
    }
    if (leftovers.empty()) {
        return;
    }
    log(spdlog::level::warn, "{} queued frames were not processed. Handing them back.", leftovers.size());
    progress_.badFrameCount += static_cast<uint32_t>(leftovers.size());
    std::lock_guard lock(finishedMutex_);
    for (auto& frame : leftovers) {
        finished_.push_back(std::move(frame));
    }
}
