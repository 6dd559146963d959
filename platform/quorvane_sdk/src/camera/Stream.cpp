#include "camera/Stream.h"

#include "gigevision/WideMath.h"
#include "quorvane_sim/SimControl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <spdlog/spdlog.h>

namespace Quorvane::detail {

namespace {

int64_t steadyNs(SteadyClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

SteadyClock::time_point steadyAt(int64_t ns) {
    return SteadyClock::time_point(std::chrono::nanoseconds(ns));
}

uint16_t advanceId(uint16_t id, uint64_t steps) {
    // Ids run 1 .. 65535 and skip 0 when they wrap.
    return static_cast<uint16_t>((uint64_t{id} - 1 + steps) % 65535 + 1);
}

uint64_t cpuMaskOfThisThread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 0;
    }
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= uint64_t{1} << cpu;
        }
    }
    return mask;
}

// A producer this far behind its frames was held up (a starved thread on a loaded machine, a stopped
// process): worth a line in the log, since the frames it delivers next come late.
constexpr int64_t kHeldUpNs = 1000000000;

} // namespace

Stream::Stream(std::shared_ptr<SimDevice> device) : device_(std::move(device)) {}

Stream::~Stream() {
    stop();
}

void Stream::start() {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void Stream::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto* buffer : input_) {
            buffer->state = StreamBuffer::State::Idle;
        }
        for (auto* buffer : output_) {
            buffer->state = StreamBuffer::State::Idle;
        }
        input_.clear();
        output_.clear();
        publishQueueLengths();
    }
    producerWake_.notify_all();
    frameReady_.notify_all();
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

void Stream::acquisitionStarted(const AcquisitionPlan& plan) {
    const auto now = SteadyClock::now();
    const int64_t offset = device_->clockNsAt(now) - steadyNs(now);
    {
        std::lock_guard lock(mutex_);
        plan_ = plan;
        acquiring_ = true;
        clockOffsetNs_ = offset;
        pendingTriggers_ = 0;
        const int64_t nowNs = steadyNs(now) + offset;
        const auto periodNs = static_cast<int64_t>(plan.periodPs / 1000);
        if (plan.gated) {
            // Frames lie on the PTP grid from the gate time; a camera that starts late joins the grid where
            // it stands, its id counting grid points from the gate.
            const auto gate = static_cast<int64_t>(plan.gateTimeNs);
            anchorNs_ = gate;
            index_ = 0;
            if (nowNs > gate && periodNs > 0) {
                index_ = static_cast<uint64_t>((nowNs - gate + periodNs - 1) / periodNs);
            }
            nextId_ = advanceId(1, index_);
        } else {
            // The first frame leaves the sensor one period after the start.
            anchorNs_ = nowNs + periodNs;
            index_ = 0;
            nextId_ = 1;
        }
    }
    producerWake_.notify_all();
}

void Stream::acquisitionStopped() {
    {
        std::unique_lock lock(mutex_);
        acquiring_ = false;
        // A frame landing now would arrive after the stop returned.
        fillDone_.wait(lock, [this] { return filling_ == nullptr; });
    }
    producerWake_.notify_all();
}

void Stream::framePeriodChanged(uint64_t periodPs) {
    {
        std::lock_guard lock(mutex_);
        anchorNs_ += static_cast<int64_t>(mulDiv(index_, plan_.periodPs, 1000));
        index_ = 0;
        plan_.periodPs = periodPs;
    }
    producerWake_.notify_all();
}

void Stream::softwareTrigger() {
    {
        std::lock_guard lock(mutex_);
        ++pendingTriggers_;
    }
    producerWake_.notify_all();
}

void Stream::deviceLost() {
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
        acquiring_ = false;
    }
    producerWake_.notify_all();
    frameReady_.notify_all();
}

ZYT_ERROR Stream::queue(StreamBuffer* buffer) {
    // Outside the lock: the caller owns a buffer it queues, and the producer must not wait for the commit.
    if (buffer->memory) {
        buffer->memory->commitFirstPage();
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return ZYT_ERR_STREAM_NOT_OPEN;
        }
        if (buffer->state == StreamBuffer::State::Queued || buffer->state == StreamBuffer::State::Filled) {
            return ZYT_ERR_INVALID_BUFFER;
        }
        buffer->state = StreamBuffer::State::Queued;
        input_.push_back(buffer);
        publishQueueLengths();
    }
    // No wake-up: the producer sleeps until its next frame is due and takes whatever is queued then.
    return ZYT_SUCCESS;
}

ZYT_ERROR Stream::take(uint32_t waitMs, StreamBuffer*& buffer) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return !output_.empty() || stopping_ || lost_; };
    if (!ready()) {
        frameReady_.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
    }
    if (!output_.empty()) {
        buffer = output_.front();
        output_.pop_front();
        buffer->state = StreamBuffer::State::Taken;
        publishQueueLengths();
        return ZYT_SUCCESS;
    }
    if (stopping_) {
        return ZYT_ERR_STREAM_NOT_OPEN;
    }
    return lost_ ? ZYT_ERR_DEVICE_LOST : ZYT_ERR_TIMEOUT;
}

void Stream::remove(StreamBuffer* buffer) {
    std::unique_lock lock(mutex_);
    fillDone_.wait(lock, [&] { return filling_ != buffer; });
    std::erase(input_, buffer);
    std::erase(output_, buffer);
    buffer->state = StreamBuffer::State::Idle;
    publishQueueLengths();
}

void Stream::publishQueueLengths() {
    device_->buffersQueued.store(input_.size(), std::memory_order_relaxed);
    device_->buffersFilled.store(output_.size(), std::memory_order_relaxed);
}

uint16_t Stream::takeFrameId() {
    if (const int32_t forced = device_->nextFrameId.exchange(-1); forced > 0) {
        nextId_ = static_cast<uint16_t>(forced);
    }
    if (const uint32_t skip = device_->frameIdSkip.exchange(0); skip > 0) {
        nextId_ = advanceId(nextId_, skip);
    }
    const uint16_t id = nextId_;
    nextId_ = advanceId(nextId_, 1);
    return id;
}

void Stream::produce(std::unique_lock<std::mutex>& lock, int64_t clockNs) {
    const uint16_t id = takeFrameId();
    if (input_.empty()) {
        // No buffer to land in: the frame is lost on the host side, and its id with it.
        device_->framesWithoutBuffer.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The buffer queued last lands the frame: a host that returns its buffers promptly keeps landing frames
    // in the same few, whose pages stay mapped and whose address translations stay cached. Taking the
    // oldest instead walks the whole pool (500 buffers of a full sensor per camera): every preview or save
    // then reads pages no translation cache holds, and on a virtual machine each such page costs
    // microseconds, which no reader of the frame can hide.
    StreamBuffer* buffer = input_.back();
    input_.pop_back();
    publishQueueLengths();
    buffer->pixelFormat = plan_.pixelFormat;
    buffer->width = plan_.width;
    buffer->height = plan_.height;
    buffer->offsetX = plan_.offsetX;
    buffer->offsetY = plan_.offsetY;
    buffer->payloadBytes = plan_.payloadBytes;
    buffer->timestamp = device_->ticksFromClockNs(clockNs);
    buffer->frameId = id;
    const auto pattern = plan_.pattern;
    const uint64_t payloadBytes = plan_.payloadBytes;
    const quorvane_sim::FrameStamp stamp{
        quorvane_sim::kFrameStampMagic, device_->serial(), buffer->timestamp, id, {}};

    // The image lands outside the lock: mapping the pattern into a buffer the first time is a system call
    // that stalls under eight busy cameras, and a host waiting in take() must not wait for it. The buffer
    // stays out of both queues meanwhile; remove() waits for it.
    filling_ = buffer;
    lock.unlock();
    ZYT_ERROR status = ZYT_SUCCESS;
    if (payloadBytes > buffer->sizeBytes) {
        status = ZYT_ERR_BUFFER_TOO_SMALL;
    } else if (!buffer->memory->fill(pattern)) {
        status = ZYT_ERR_OUT_OF_MEMORY;
    } else {
        std::memcpy(buffer->memory->data(), &stamp, std::min<uint64_t>(sizeof stamp, payloadBytes));
    }
    lock.lock();
    filling_ = nullptr;
    fillDone_.notify_all();
    if (stopping_) {
        buffer->state = StreamBuffer::State::Idle;
        return;
    }
    buffer->status = status;
    buffer->state = StreamBuffer::State::Filled;
    output_.push_back(buffer);
    publishQueueLengths();
    device_->framesDelivered.fetch_add(1, std::memory_order_relaxed);
    frameReady_.notify_one();
}

void Stream::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "zyt-stream");
    device_->producerCpuMask.store(cpuMaskOfThisThread());
    try {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested() && !stopping_) {
            if (!acquiring_ || lost_) {
                producerWake_.wait(lock);
                continue;
            }
            if (plan_.triggered) {
                if (pendingTriggers_ == 0) {
                    producerWake_.wait(lock);
                    continue;
                }
                --pendingTriggers_;
                produce(lock, steadyNs(SteadyClock::now()) + clockOffsetNs_);
                continue;
            }
            if (const uint32_t stallMs = device_->producerStallMs.exchange(0); stallMs > 0) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(stallMs)); // the hold-up asked for
                lock.lock();
                continue;
            }
            const int64_t dueNs = anchorNs_ + static_cast<int64_t>(mulDiv(index_, plan_.periodPs, 1000));
            const auto due = steadyAt(dueNs - clockOffsetNs_);
            const auto now = SteadyClock::now();
            if (now < due) {
                heldUpLogged_ = false;
                producerWake_.wait_until(lock, due);
                continue;
            }
            // Behind its frames, the producer delivers each due frame at once: a camera does not stop while
            // its host stalls, and its frames land in the buffers the host had queued, with their own
            // timestamps on the camera's grid (a PTP host finds them on the grid from the gate). Those that
            // find no buffer are lost with their ids, all of them at once while none is queued (a debugger's
            // stop would otherwise cost a turn per frame passed).
            const int64_t behindNs = steadyNs(now) - steadyNs(due);
            if (behindNs > kHeldUpNs && !heldUpLogged_) {
                heldUpLogged_ = true;
                const uint64_t buffers = input_.size();
                lock.unlock();
                spdlog::warn("[quorvane-sim] Camera {} was held up {} ms past a frame due: the frames due "
                             "meanwhile land late in its {} queued buffers, and those beyond are lost",
                             device_->serial(), behindNs / 1000000, buffers);
                lock.lock();
                continue;
            }
            if (input_.empty()) {
                const uint64_t passed =
                    1 + mulDiv(static_cast<uint64_t>(behindNs), 1000, std::max<uint64_t>(plan_.periodPs, 1));
                takeFrameId();
                nextId_ = advanceId(nextId_, passed - 1);
                index_ += passed;
                device_->framesWithoutBuffer.fetch_add(passed, std::memory_order_relaxed);
                continue;
            }
            produce(lock, dueNs);
            ++index_;
        }
    } catch (const std::exception& e) {
        spdlog::error("[quorvane-sim] Stream of camera {} stopped: {}", device_->serial(), e.what());
    } catch (...) {
        spdlog::error("[quorvane-sim] Stream of camera {} stopped by an unknown exception",
                      device_->serial());
    }
}

} // namespace Quorvane::detail
