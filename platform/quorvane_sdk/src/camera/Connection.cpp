/*
 * Gives one camera object exclusive control of a simulated device and passes the device's
 * acquisition and trigger events on to whatever stream is attached. open() claims the device and
 * starts a heartbeat thread, and close() undoes both; the destructor calls close(). That thread
 * sleeps until deviceLost() raises lostSignalled_ or a stop is requested. mutex_ guards the
 * attached stream, the remembered acquisition plan and the lost flag, because device callbacks,
 * attach and detach, and the heartbeat thread can run on different threads.
 */
#include "camera/Connection.h"

#include <pthread.h>
#include <spdlog/spdlog.h>

namespace Quorvane::detail {

Connection::Connection(std::shared_ptr<SimDevice> device, CQuorvaneLineReorder& lineReorder,
                       std::function<void()> onLost)
    : device_(std::move(device)), lineReorder_(lineReorder), onLost_(std::move(onLost)) {}

Connection::~Connection() {
    close();
}

ZYT_ERROR Connection::open() {
    // If the claim fails, map_ stays null and no heartbeat thread is started, so a later close()
    // or the destructor does nothing.
    if (const auto rc = device_->claim(this); rc != ZYT_SUCCESS) {
        return rc;
    }
    map_ = device_->nodeMap();
    heartbeat_ = std::jthread([this](std::stop_token stop) { watchHeartbeat(stop); });
    return ZYT_SUCCESS;
}

void Connection::close() {
    // A null map means the connection was never opened or is already closed, so calling close()
    // twice is harmless.
    if (!map_) {
        return;
    }
    // Only a live token is moved to not-connected, so a token already marked lost keeps reporting
    // ZYT_ERR_DEVICE_LOST to holders of the token.
    if (token_->state.load() == ZYT_SUCCESS) {
        token_->state.store(ZYT_ERR_NOT_CONNECTED);
    }
    // The device is released before its callbacks are cleared and the heartbeat thread is joined,
    // so no new device event reaches this object while it shuts down.
    device_->release(this);
    map_->clearCallbacks();
    if (heartbeat_.joinable()) {
        heartbeat_.request_stop();
        heartbeat_.join();
    }
    map_.reset();
}

void Connection::attachStream(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mutex_);
    stream_ = stream;
    // The remembered plan is replayed so that a stream opened during acquisition starts producing
    // at once.
    if (acquisition_) {
        stream_->acquisitionStarted(*acquisition_);
    }
}

void Connection::detachStream() {
    std::lock_guard lock(mutex_);
    stream_.reset();
}

void Connection::deviceLost() {
    // The token is marked lost before mutex_ is taken, so lost() and other token holders see the
    // loss without needing the lock.
    token_->state.store(ZYT_ERR_DEVICE_LOST);
    std::lock_guard lock(mutex_);
    acquisition_.reset();
    if (stream_) {
        stream_->deviceLost();
    }
    // The flag is set under mutex_ so the heartbeat wait cannot miss it between its check and its
    // sleep.
    lostSignalled_ = true;
    lostSignal_.notify_all();
}

void Connection::acquisitionStarted(const AcquisitionPlan& plan) {
    std::lock_guard lock(mutex_);
    acquisition_ = plan;
    if (stream_) {
        stream_->acquisitionStarted(plan);
    }
}

void Connection::acquisitionStopped() {
    std::lock_guard lock(mutex_);
    acquisition_.reset();
    if (stream_) {
        stream_->acquisitionStopped();
    }
}

void Connection::framePeriodChanged(uint64_t periodPs) {
    std::lock_guard lock(mutex_);
    if (acquisition_) {
        // The stored plan is updated as well, so a stream attached later starts with the new
        // period.
        acquisition_->periodPs = periodPs;
    }
    if (stream_) {
        stream_->framePeriodChanged(periodPs);
    }
}

void Connection::softwareTrigger() {
    std::lock_guard lock(mutex_);
    if (stream_) {
        stream_->softwareTrigger();
    }
}

void Connection::lineOrderChanged(ZYT_LINE_ORDER order) {
    lineReorder_.SetOrder(order);
}

void Connection::watchHeartbeat(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "zyt-heartbeat");
    try {
        {
            std::unique_lock lock(mutex_);
            // The wait returns false when a stop is requested before any loss, so a normal close()
            // never runs onLost_.
            if (!lostSignal_.wait(lock, stop, [this] { return lostSignalled_; })) {
                return;
            }
        }
        spdlog::warn("[quorvane-sim] Camera {} stopped answering heartbeats", device_->serial());
        // The lock's scope has ended, so the callback runs without holding mutex_.
        if (onLost_) {
            onLost_();
        }
    } catch (const std::exception& e) {
        spdlog::error("[quorvane-sim] Heartbeat watch of camera {} failed: {}", device_->serial(), e.what());
    } catch (...) {
        spdlog::error("[quorvane-sim] Heartbeat watch of camera {} failed", device_->serial());
    }
}

} // namespace Quorvane::detail
