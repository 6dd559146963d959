/*
 * Holds the process-wide simulated rig and one SimDevice per camera. The rig is loaded on first
 * use, from the file named by the configuration variable or from the built-in default. rig() and
 * devices() take mutex_ and trigger that first load, while load and loadFromEnvironment replace
 * everything under the same lock. Replacement marks every existing device lost, so links holding
 * old devices get deviceLost, then builds new devices; callers keep old devices alive through
 * their shared pointers. PCI records are created once per vendor id and outlive every device
 * pointing at them.
 */
#include "gigevision/SimRegistry.h"

#include <cstdlib>
#include <fstream>
#include <spdlog/spdlog.h>
#include <sstream>
#include <stdexcept>

namespace Quorvane::detail {

namespace {

quorvane_sim::Rig rigFromEnvironment() {
    const char* path = std::getenv(quorvane_sim::kSimConfigVariable);
    // An unset and an empty variable both select the built-in rig.
    if (path == nullptr || *path == '\0') {
        auto rig = quorvane_sim::defaultRig();
        spdlog::info("[quorvane-sim] Built-in rig: {} ports, {} cameras", rig.ports.size(),
                     rig.cameras.size());
        return rig;
    }
    try {
        std::ifstream file(path);
        if (!file) {
            throw std::runtime_error("cannot open the file");
        }
        std::stringstream text;
        text << file.rdbuf();
        auto rig = quorvane_sim::parseRig(text.str());
        spdlog::info("[quorvane-sim] Rig from {}: {} ports, {} cameras", path, rig.ports.size(),
                     rig.cameras.size());
        return rig;
    } catch (const std::exception& e) {
        spdlog::error("[quorvane-sim] Cannot use the rig file {} named by {}: {}. No cameras are simulated.",
                      path, quorvane_sim::kSimConfigVariable, e.what());
        return {};
    }
}

} // namespace

SimRegistry& SimRegistry::instance() {
    static SimRegistry registry;
    return registry;
}

void SimRegistry::ensureLoaded() {
    // replace sets loaded_, so an explicit load before first use keeps the environment from being
    // read.
    if (!loaded_) {
        replace(rigFromEnvironment());
        for (const auto& camera : rig_.cameras) {
            spdlog::info("[quorvane-sim] Simulated camera {} ({} {}) at {}", camera.serial, camera.vendor,
                         camera.model, camera.ip);
        }
    }
}

const GigEVisionPciInfo* SimRegistry::pciInfo(uint32_t vendorId) {
    for (const auto& info : pciInfos_) {
        if (info->VendorId == vendorId) {
            return info.get();
        }
    }
    // unique_ptr keeps each record's address fixed while the vector grows, so pointers handed to
    // devices stay valid.
    pciInfos_.push_back(
        std::make_unique<GigEVisionPciInfo>(GigEVisionPciInfo{vendorId, 0x0001, vendorId, 0x0001}));
    return pciInfos_.back().get();
}

void SimRegistry::replace(const quorvane_sim::Rig& rig) {
    for (const auto& device : devices_) {
        device->loseHeartbeat();
    }
    devices_.clear();
    rig_ = rig;
    for (const auto& camera : rig_.cameras) {
        // at throws std::out_of_range for a portIndex past the port list, leaving loaded_
        // unchanged and only the devices built so far.
        const auto& port = rig_.ports.at(camera.portIndex);
        devices_.push_back(std::make_shared<SimDevice>(camera, port, pciInfo(port.pciVendorId)));
        // Zero keeps maxBufferBytes as the device's default Faults has it.
        if (camera.bufferMemoryBytes > 0) {
            auto faults = devices_.back()->faults();
            faults.maxBufferBytes = camera.bufferMemoryBytes;
            devices_.back()->setFaults(faults);
        }
    }
    loaded_ = true;
}

quorvane_sim::Rig SimRegistry::rig() {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return rig_;
}

std::vector<std::shared_ptr<SimDevice>> SimRegistry::devices() {
    std::lock_guard lock(mutex_);
    ensureLoaded();
    return devices_;
}

std::shared_ptr<SimDevice> SimRegistry::findBySerial(uint32_t serial) {
    // Searches a copy taken under the lock, so a device replaced meanwhile may still be returned;
    // with duplicate serials the first one wins.
    for (auto& device : devices()) {
        if (device->serial() == serial) {
            return device;
        }
    }
    return nullptr;
}

std::shared_ptr<SimDevice> SimRegistry::findByMac(const std::array<uint8_t, 6>& mac) {
    for (auto& device : devices()) {
        if (device->config().mac == mac) {
            return device;
        }
    }
    return nullptr;
}

std::shared_ptr<SimDevice> SimRegistry::requireSerial(uint32_t serial) {
    auto device = findBySerial(serial);
    if (!device) {
        throw std::out_of_range("The simulated rig has no camera " + std::to_string(serial));
    }
    return device;
}

void SimRegistry::load(const quorvane_sim::Rig& rig) {
    std::lock_guard lock(mutex_);
    replace(rig);
}

void SimRegistry::loadFromEnvironment() {
    std::lock_guard lock(mutex_);
    replace(rigFromEnvironment());
}

} // namespace Quorvane::detail
