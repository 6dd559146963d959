#pragma once
// A camera object's connection to one device: exclusive control, the heartbeat watch and the route by which
// device events reach the open stream.

#include "Quorvane/QuorvaneFrame.h"
#include "camera/Stream.h"
#include "gigevision/SimDevice.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace Quorvane::detail {

class Connection : public DeviceLink {
public:
    // onLost runs once, on the connection's heartbeat thread, when the device stops answering.
    Connection(std::shared_ptr<SimDevice> device, CQuorvaneLineReorder& lineReorder,
               std::function<void()> onLost);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Takes control of the device and starts the heartbeat watch.
    ZYT_ERROR open();
    // Gives control back; afterwards the device no longer calls this object.
    void close();

    const std::shared_ptr<SimDevice>& device() const { return device_; }
    const std::shared_ptr<NodeMap>& nodeMap() const { return map_; }
    const std::shared_ptr<AccessToken>& token() const { return token_; }
    bool lost() const { return token_->state.load() == ZYT_ERR_DEVICE_LOST; }

    // The stream receives an acquisition already running when it attaches.
    void attachStream(const std::shared_ptr<Stream>& stream);
    void detachStream();

    void deviceLost() override;
    void acquisitionStarted(const AcquisitionPlan& plan) override;
    void acquisitionStopped() override;
    void framePeriodChanged(uint64_t periodPs) override;
    void softwareTrigger() override;
    void lineOrderChanged(ZYT_LINE_ORDER order) override;

private:
    void watchHeartbeat(std::stop_token stop);

    std::shared_ptr<SimDevice> device_;
    std::shared_ptr<NodeMap> map_;
    std::shared_ptr<AccessToken> token_ = std::make_shared<AccessToken>();
    CQuorvaneLineReorder& lineReorder_;
    std::function<void()> onLost_;

    std::mutex mutex_;
    std::condition_variable_any lostSignal_;
    bool lostSignalled_ = false;
    std::shared_ptr<Stream> stream_;
    std::optional<AcquisitionPlan> acquisition_;
    std::jthread heartbeat_;
};

} // namespace Quorvane::detail
