#include "PlaybackReceiver.h"

#include "ThumbnailBuffer.h"

#include "tessel/UdpSocket.h"

#include <opencv2/core.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>

namespace vela {

namespace {

// A stop is noticed within one time-out.
constexpr timeval kReceiveTimeout{0, 50000};

uint64_t keyOf(const CThumbnailBuffer* buffer) {
    const THUMBNAIL_HEADER& header = buffer->header();
    return (uint64_t{static_cast<uint32_t>(header.sessionId)} << 32) |
           static_cast<uint32_t>(header.sequenceId);
}

// std heap functions keep the greatest on top; ordering by the greater key keeps the lowest there.
bool laterKey(const CThumbnailBuffer* a, const CThumbnailBuffer* b) {
    return keyOf(a) > keyOf(b);
}

uint32_t sessionOf(const THUMBNAIL_HEADER& header) {
    return static_cast<uint32_t>(header.sessionId);
}

bool ofEarlierSession(const THUMBNAIL_HEADER& header, uint32_t session, int32_t /*frame*/) {
    return sessionOf(header) < session;
}

} // namespace

PlaybackReceiver::PlaybackReceiver(QObject* parent) : QObject(parent) {}

PlaybackReceiver::~PlaybackReceiver() {
    stop();
}

RecieveStartResult PlaybackReceiver::start(const ImageReceiverSettings& settings) {
    // The old thread empties the queues when it ends, so it goes before the new one fills them.
    stop();
    std::promise<RecieveStartResult> started;
    std::future<RecieveStartResult> result = started.get_future();
    thread_ = std::jthread([this, settings, promise = std::move(started)](std::stop_token stop) mutable {
        receive(std::move(stop), std::move(settings), std::move(promise));
    });
    return result.get();
}

void PlaybackReceiver::stop() {
    if (thread_.joinable() && !thread_.get_stop_token().stop_requested()) {
        thread_.request_stop();
        thread_.join();
    }
}

std::size_t PlaybackReceiver::waitingCount() {
    std::lock_guard guard(lock_);
    return waitingFrames_.size();
}

CThumbnailBuffer* PlaybackReceiver::popWaiting() {
    std::pop_heap(waitingFrames_.begin(), waitingFrames_.end(), laterKey);
    CThumbnailBuffer* top = waitingFrames_.back();
    waitingFrames_.pop_back();
    return top;
}

bool PlaybackReceiver::takeImage(cv::Mat& image, int32_t& frameId, int32_t& /*decimationExponent*/,
                                 THUMBNAIL_OVERLAY& /*overlay*/) {
    std::lock_guard guard(lock_);
    if (waitingFrames_.empty()) {
        return false;
    }
    CThumbnailBuffer* frame = popWaiting();
    if (liftHoldLocked()) {
        emit resumePlayback();
    }
    const THUMBNAIL_HEADER& header = frame->header();
    // A header-only frame (a file the server could not read) keeps the order complete but shows nothing.
    bool taken = false;
    if (header.packetCount != 0 && header.width != 0 && header.height != 0 && frame->toMat(image)) {
        frameId = header.frameId;
        takenElapsedMs_ = header.elapsedMs;
        taken = true;
    }
    freeBuffers_.push_back(frame);
    return taken;
}

bool PlaybackReceiver::liftHoldIfDrained() {
    std::lock_guard guard(lock_);
    return liftHoldLocked();
}

bool PlaybackReceiver::liftHoldLocked() {
    if (!holdRequested_.load() || waitingFrames_.size() >= kResumeBelow) {
        return false;
    }
    holdRequested_.store(false);
    return true;
}

void PlaybackReceiver::freeWaitingWhile(bool (*older)(const THUMBNAIL_HEADER&, uint32_t, int32_t),
                                        uint32_t session, int32_t frame) {
    while (!waitingFrames_.empty() && older(waitingFrames_.front()->header(), session, frame)) {
        freeBuffers_.push_back(popWaiting());
    }
}

int32_t PlaybackReceiver::skipToSession(uint32_t session) {
    std::lock_guard guard(lock_);
    freeWaitingWhile(ofEarlierSession, session, 0);
    if (waitingFrames_.empty() || sessionOf(waitingFrames_.front()->header()) > session) {
        return -1;
    }
    return waitingFrames_.front()->header().frameId;
}

bool PlaybackReceiver::skipToSessionAndFrame(uint32_t session, int32_t frame) {
    std::lock_guard guard(lock_);
    return skipToSessionAndFrameLocked(session, frame);
}

bool PlaybackReceiver::skipToSessionAndFrameLocked(uint32_t session, int32_t frame) {
    freeWaitingWhile([](const THUMBNAIL_HEADER& h, uint32_t s,
                        int32_t f) { return sessionOf(h) < s || (sessionOf(h) == s && h.frameId < f); },
                     session, frame);
    if (waitingFrames_.empty() || sessionOf(waitingFrames_.front()->header()) > session) {
        return false;
    }
    return waitingFrames_.front()->header().frameId == frame;
}

bool PlaybackReceiver::waitForSessionAndFrame(uint32_t session, int32_t frame,
                                              std::chrono::steady_clock::time_point deadline,
                                              std::stop_token stop) {
    std::unique_lock guard(lock_);
    return arrived_.wait_until(guard, stop, deadline, [&] {
        const bool there = skipToSessionAndFrameLocked(session, frame);
        if (liftHoldLocked()) {
            emit resumePlayback();
        }
        return there;
    });
}

void PlaybackReceiver::receive(std::stop_token stop, ImageReceiverSettings settings,
                               std::promise<RecieveStartResult> started) {
    spdlog::debug("Playback Receiver thread start");
    tessel::CUdpComm socket;
    const tessel::Error opened = openImageSocket(socket, settings, "playback receiver");
    if (opened != tessel::SUCCESS) {
        started.set_value({opened, 0});
        return;
    }
    spdlog::debug("Playback Reciever Udp port: {}", socket.localPort());

    // The pool lives as long as this thread; the queues only point into it.
    std::vector<std::unique_ptr<CThumbnailBuffer>> pool;
    pool.reserve(kBufferCount);
    for (std::size_t i = 0; i < kBufferCount; ++i) {
        pool.push_back(std::make_unique<CThumbnailBuffer>(settings.maxWidth, settings.maxHeight, 0));
    }
    CThumbnailBuffer* current = nullptr;
    {
        std::lock_guard guard(lock_);
        freeBuffers_.clear();
        waitingFrames_.clear();
        for (auto& buffer : pool) {
            freeBuffers_.push_back(buffer.get());
        }
        current = freeBuffers_.front();
        freeBuffers_.pop_front();
        current->resetFrame();
    }
    started.set_value({tessel::SUCCESS, socket.localPort()});

    THUMBNAIL_DATA_PACKET* slot = current->nextPacket();
    while (!stop.stop_requested()) {
        const int32_t received = socket.receive(slot, sizeof(THUMBNAIL_DATA_PACKET), kReceiveTimeout);
        slot = current->acceptPacket(received);
        if (slot != nullptr) {
            continue;
        }
        std::lock_guard guard(lock_);
        // A paused client leaves the stream's frames waiting, and without loop the server sends the end
        // frame on every pass, faster than its hold can stop it: the pool fills with that session's frames.
        // The first frame of the session a jump starts would then be dropped, and with it the very frame
        // the jump waits for. Frames of an earlier session are never taken once a later one comes (the
        // jump's skip frees them), so they make room for it.
        if (freeBuffers_.empty()) {
            freeWaitingWhile(ofEarlierSession, sessionOf(current->header()), 0);
        }
        // With no free buffer still, the frame is dropped and its buffer received into again: the taker has
        // stalled past the hold.
        // A frame whose packets overrun its image is malformed and dropped like an incomplete one.
        if (!freeBuffers_.empty() && current->assembleImage()) {
            const THUMBNAIL_HEADER& header = current->header();
            spdlog::debug("Recieved frame: {} sessionId: {} sequenceId: {}", header.frameId, header.sessionId,
                          header.sequenceId);
            waitingFrames_.push_back(current);
            std::push_heap(waitingFrames_.begin(), waitingFrames_.end(), laterKey);
            arrived_.notify_all();
            if (!holdRequested_.load() && waitingFrames_.size() > kHoldAbove) {
                holdRequested_.store(true);
                emit holdPlayback();
            }
            current = freeBuffers_.front();
            freeBuffers_.pop_front();
        }
        current->resetFrame();
        slot = current->nextPacket();
    }
    {
        std::lock_guard guard(lock_);
        freeBuffers_.clear();
        waitingFrames_.clear();
    }
    spdlog::debug("Playback Receiver thread end");
}

} // namespace vela
