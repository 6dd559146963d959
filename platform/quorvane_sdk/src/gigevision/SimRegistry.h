#pragma once
// The process-wide simulated rig: its configuration and one SimDevice per camera.

#include "gigevision/SimDevice.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Quorvane::detail {

class SimRegistry {
public:
    static SimRegistry& instance();

    quorvane_sim::Rig rig();
    std::vector<std::shared_ptr<SimDevice>> devices();
    std::shared_ptr<SimDevice> findBySerial(uint32_t serial);
    std::shared_ptr<SimDevice> findByMac(const std::array<uint8_t, 6>& mac);
    // Raises std::out_of_range for an unknown serial.
    std::shared_ptr<SimDevice> requireSerial(uint32_t serial);

    // Replaces every device; devices still held by connections are marked lost.
    void load(const quorvane_sim::Rig& rig);
    void loadFromEnvironment();

private:
    SimRegistry() = default;
    void ensureLoaded();                                 // with mutex_ held
    void replace(const quorvane_sim::Rig& rig);          // with mutex_ held
    const GigEVisionPciInfo* pciInfo(uint32_t vendorId); // with mutex_ held

    std::mutex mutex_;
    bool loaded_ = false;
    quorvane_sim::Rig rig_;
    std::vector<std::shared_ptr<SimDevice>> devices_;
    // Records handed out point into these; they live as long as the process.
    std::vector<std::unique_ptr<GigEVisionPciInfo>> pciInfos_;
};

} // namespace Quorvane::detail
