/*
 * Lends each camera frame to the registered handlers and tracks, per buffer key, which handlers
 * still hold that buffer. A buffer goes onto the return queue when its holder list empties.
 * dispatch adds holders. collectReturnedFrames and removeHandler take handlers' finished frames
 * through takeFinishedLocked and takeBackLocked, which drop holders and queue the freed buffers.
 * Every member touching the registry, the holder table or the return queue locks mutex_; the frame
 * limit is atomic instead. Handler references dropped under the lock go into a Released vector
 * declared before the lock, so they are destroyed only after it is released.
 */
#include "frames/Dispatcher.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <spdlog/spdlog.h>
#include <utility>

Dispatcher::Dispatcher(int32_t cameraId) : cameraId_(cameraId) {}

void Dispatcher::addHandler(std::shared_ptr<IFrameHandler> handler, AfterFrameCallback callback) {
    if (!handler) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Counted before the duplicate check, so adding the already registered recording handler again
    // is also refused with the error line rather than silently kept.
    const auto recording = std::count_if(registry_.begin(), registry_.end(), [](const Registration& each) {
        return each.handler->isRecordingHandler();
    });
    if (recording != 0 && handler->isRecordingHandler()) {
        spdlog::error("[{}] Could not add frame handler. There can be at most 1 recording frame handler",
                      cameraId_);
        return;
    }
    const bool known = std::any_of(registry_.begin(), registry_.end(),
                                   [&](const Registration& each) { return each.handler == handler; });
    // A handler already registered keeps its entry; the handler and callback passed in are simply
    // dropped.
    if (!known) {
        registry_.push_back({std::move(handler), std::move(callback)});
    }
}

void Dispatcher::removeHandler(const std::shared_ptr<IFrameHandler>& handler) {
    if (!handler) {
        return;
    }
    // Declared before the lock guard, so at return the lock is released first and the collected
    // references are destroyed afterwards.
    Released released;
    std::lock_guard lock(mutex_);
    // Properly handed-back frames are taken first, so they are not counted as abandoned below.
    takeBackLocked(*handler, takeFinishedLocked(*handler), released);

    // Whatever the handler was offered and never handed back: it is stopped and holds nothing by contract.
    std::size_t abandoned = 0;
    for (auto it = holders_.begin(); it != holders_.end();) {
        auto& holders = it->second.holders;
        // Moves every entry of this handler to the end while keeping the other holders in their
        // offer order.
        const auto kept = std::stable_partition(holders.begin(), holders.end(),
                                                [&](const auto& each) { return each != handler; });
        abandoned += static_cast<std::size_t>(holders.end() - kept);
        std::move(kept, holders.end(), std::back_inserter(released));
        holders.erase(kept, holders.end());
        // A buffer that only this handler still held goes back to the camera; erase yields the
        // next entry to visit.
        if (holders.empty()) {
            returnQueue_.push_back(std::move(it->second.frame));
            it = holders_.erase(it);
        } else {
            ++it;
        }
    }
    if (abandoned != 0) {
        spdlog::warn(
            "[{}] Frame handler {} was removed still holding {} frames. They are taken back from it.",
            cameraId_, handler->getName(), abandoned);
    }
    const auto registered = std::find_if(registry_.begin(), registry_.end(),
                                         [&](const Registration& each) { return each.handler == handler; });
    if (registered != registry_.end()) {
        released.push_back(std::move(registered->handler));
        registry_.erase(registered);
    }
}

bool Dispatcher::dispatch(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) {
    std::lock_guard lock(mutex_);
    const std::size_t held = holders_.size();
    const uint32_t limit = frameLimit_.load(std::memory_order_relaxed);
    // Example: with a limit of 4 and 4 buffers lent, this frame goes straight back and the call
    // returns false; a limit of 0 turns every frame away.
    if (held >= limit) {
        returnQueue_.push_back(frame);
        spdlog::warn(
            "[{}] Dispatcher exceeded limit of {} frames to be handled. Currently handling {} frames. "
            "Current frame id: {}.",
            cameraId_, limit, held, frame.GetFrameId());
        return false;
    }
    // No handler at all is not a miss: the frame goes back and the call reports success.
    if (registry_.empty()) {
        returnQueue_.push_back(frame);
        return true;
    }

    // The same key is what takeBackLocked looks up when a handler hands the buffer back.
    const uint64_t key = frameBufferKey(frame);
    bool offered = false;
    bool allTaken = true;
    for (auto& [handler, callback] : registry_) {
        bool ready = false;
        try {
            // A handler whose readiness check throws is treated as not ready and is not offered
            // the frame.
            ready = handler->isReady();
        } catch (const std::exception& e) {
            spdlog::error("[{}] Frame handler {} could not tell whether it is ready for frame id {}. {}",
                          cameraId_, handler->getName(), frame.GetFrameId(), e.what());
        }
        if (!ready) {
            continue;
        }
        // Recorded before the call, so the buffer stays tracked even if the call throws past this loop.
        auto [entry, inserted] = holders_.try_emplace(key);
        // The first ready handler stores the descriptor; later handlers only add themselves as
        // holders.
        if (inserted) {
            entry->second.frame = frame;
        }
        entry->second.holders.push_back(handler);
        offered = true;

        bool taken = false;
        try {
            taken = handler->handleFrame(frame, loss);
        } catch (const std::exception& e) {
            spdlog::error("[{}] Failed to handle frame id {}. {}", cameraId_, frame.GetFrameId(), e.what());
        }
        // A declined frame still leaves the handler recorded as a holder, so the buffer stays lent
        // until it hands it back or is removed.
        if (!taken) {
            spdlog::debug("[{}] Frame handler {} did not handle frame {}", cameraId_, handler->getName(),
                          frame.GetFrameId());
            allTaken = false;
        }
        // The callback runs whether the handler took, declined or threw on the frame.
        if (callback) {
            try {
                callback(*handler);
            } catch (const std::exception& e) {
                spdlog::error("[{}] After-frame callback of frame handler {} failed for frame id {}. {}",
                              cameraId_, handler->getName(), frame.GetFrameId(), e.what());
            }
        }
    }
    // Handlers were registered but none was ready: the frame goes back at once and counts as
    // handled.
    if (!offered) {
        returnQueue_.push_back(frame);
        return true;
    }
    return allTaken;
}

FrameQueue Dispatcher::collectReturnedFrames() {
    Released released;
    std::lock_guard lock(mutex_);
    for (auto& registration : registry_) {
        takeBackLocked(*registration.handler, takeFinishedLocked(*registration.handler), released);
    }
    FrameQueue result;
    // Swapping hands over the queued descriptors and leaves the return queue empty for the next
    // turn.
    result.swap(returnQueue_);
    return result;
}

RecordingProgress* Dispatcher::getRecordingProgress() {
    std::lock_guard lock(mutex_);
    for (auto& registration : registry_) {
        if (registration.handler->isRecordingHandler()) {
            return registration.handler->getRecordingProgress();
        }
    }
    return nullptr;
}

std::optional<uint32_t> Dispatcher::recordingFramesSaved() {
    std::lock_guard lock(mutex_);
    for (auto& registration : registry_) {
        if (registration.handler->isRecordingHandler()) {
            // The value is read while the lock is held, and removeHandler needs the same lock, so
            // the handler cannot be unregistered during the read.
            if (const RecordingProgress* progress = registration.handler->getRecordingProgress()) {
                return progress->framesSaved();
            }
        }
    }
    return std::nullopt;
}

bool Dispatcher::hasRecordingHandler() {
    std::lock_guard lock(mutex_);
    return std::any_of(registry_.begin(), registry_.end(),
                       [](const Registration& each) { return each.handler->isRecordingHandler(); });
}

void Dispatcher::setFrameLimit(int32_t limit) {
    if (limit < 0) {
        spdlog::error("[{}] Refusing frame limit {}. No frame is lent until a limit of 0 or more is set.",
                      cameraId_, limit);
        limit = 0;
    }
    frameLimit_.store(static_cast<uint32_t>(limit), std::memory_order_relaxed);
}

std::size_t Dispatcher::lentBufferCount() {
    std::lock_guard lock(mutex_);
    return holders_.size();
}

std::size_t Dispatcher::handlerCount() {
    std::lock_guard lock(mutex_);
    return registry_.size();
}

FrameQueue Dispatcher::takeFinishedLocked(IFrameHandler& handler) {
    try {
        // If this throws, the error is logged and nothing is returned, so those buffers stay in
        // the holder table.
        return handler.takeFinishedFrames();
    } catch (const std::exception& e) {
        spdlog::error("[{}] Could not take the finished frames of frame handler {}. {}", cameraId_,
                      handler.getName(), e.what());
        return {};
    }
}

void Dispatcher::takeBackLocked(IFrameHandler& handler, FrameQueue frames, Released& released) {
    for (const auto& frame : frames) {
        const auto it = holders_.find(frameBufferKey(frame));
        if (it == holders_.end()) {
            // A breach of the handler contract (a frame it was not lent, or one handed back twice). The
            // buffer is not the Dispatcher's to give back, so it is logged and left alone.
            spdlog::error(
                "[{}] Frame handler {} handed back frame id {}, which is not lent out. Ignoring it.",
                cameraId_, handler.getName(), frame.GetFrameId());
            continue;
        }
        auto& holders = it->second.holders;
        // Only the first entry matching this handler is removed for each frame handed back.
        const auto holder = std::find_if(holders.begin(), holders.end(),
                                         [&](const auto& each) { return each.get() == &handler; });
        // A lent buffer this handler does not hold is skipped without a log line, unlike an
        // unknown key.
        if (holder == holders.end()) {
            continue;
        }
        // Moved into the released list so the reference is destroyed after the lock is released.
        released.push_back(std::move(*holder));
        holders.erase(holder);
        if (holders.empty()) {
            returnQueue_.push_back(std::move(it->second.frame));
            holders_.erase(it);
        }
    }
}
