/*
 * Simulates one camera's device side: its addressing, exclusive control by one DeviceLink, reboots
 * and heartbeat loss, a camera clock and a cache of generated test images. Two locks cooperate.
 * The node map's mutex guards Registers, and wherever this file holds both locks it takes that one
 * before mutex_, which guards addressing, faults, link and texts. Methods needing both first
 * snapshot map_, lock that map and then mutex_, retrying if a reboot swapped map_ in between.
 * Reboot and heartbeat loss detach the link and call deviceLost with the register lock held, while
 * pattern lookups use only patternMutex_.
 */
#include "gigevision/SimDevice.h"

#include "genicam/TextCopy.h"
#include "gigevision/CameraDescription.h"
#include "gigevision/TestPattern.h"
#include "gigevision/WideMath.h"

#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace Quorvane::detail {

namespace {

// Nanoseconds since the steady clock's epoch; only differences of these values carry meaning.
int64_t steadyNs(SteadyClock::time_point at) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// True only when all three texts parse and both addresses agree on every mask bit; any unparsable
// text counts as another subnet.
bool sameSubnet(const std::string& a, const std::string& b, const std::string& mask) {
    uint32_t av = 0;
    uint32_t bv = 0;
    uint32_t mv = 0;
    return parseIpv4(a, av) && parseIpv4(b, bv) && parseIpv4(mask, mv) && (av & mv) == (bv & mv);
}

} // namespace

bool parseIpv4(const std::string& text, uint32_t& value) {
    in_addr address{};
    // inet_pton returns 1 only for a complete dotted quad, so text such as "10.0.0" or a host name
    // is rejected.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return false;
    }
    value = address.s_addr; // network order in memory: first octet in the lowest byte
    return true;
}

// Reads the bytes lowest first, matching parseIpv4's layout: 0x0A01A8C0 gives 192.168.1.10.
std::string ipv4Text(uint32_t value) {
    return fmt::format("{}.{}.{}.{}", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF, value >> 24);
}

SimDevice::SimDevice(const quorvane_sim::RigCamera& camera, const quorvane_sim::RigPort& port,
                     const GigEVisionPciInfo* pci)
    : camera_(camera), port_(port), pci_(pci), ip_(camera.ip), mask_(camera.mask), gateway_(camera.gateway),
      firmwareVersion_(camera.firmwareVersion), sensorTemperature_(camera.sensorTemperature),
      ptpOffsetNs_(camera.ptpOffsetNs), ptpState_(CameraDescription::ptpStateIndex(camera.ptpStatus)),
      bootTime_(SteadyClock::now()) {
    faults_.openDelayMs = camera.openDelayMs;
    // A camera configured with a persistent address starts with it stored, so deviceInfo reports
    // PERSISTENT and a reboot returns to it; otherwise deviceInfo reports LLA.
    if (camera.persistentIp) {
        persistentStored_ = true;
        persistentIp_ = camera.ip;
        persistentMask_ = camera.mask;
        persistentGateway_ = camera.gateway;
    }
    // Built last, once every field above has its start value, since build receives the device
    // itself.
    map_ = CameraDescription::build(*this);
}

std::string SimDevice::serialText() const {
    // A configured serial text wins; otherwise the number is zero-padded to eight digits, 42
    // becoming "00000042".
    return camera_.serialText.value_or(fmt::format("{:08}", camera_.serial));
}

GigEVisionDeviceInfo SimDevice::deviceInfo() const {
    GigEVisionDeviceInfo info{};
    {
        std::lock_guard lock(mutex_);
        copyText(ip_, info.IpAddress, sizeof info.IpAddress);
        copyText(mask_, info.SubnetMask, sizeof info.SubnetMask);
        copyText(gateway_, info.DefaultGateway, sizeof info.DefaultGateway);
        copyText(firmwareVersion_, info.DeviceVersion, sizeof info.DeviceVersion);
        info.IpConfigCurrent = persistentStored_ ? ZYT_IPCONFIG_PERSISTENT : ZYT_IPCONFIG_LLA;
    }
    copyText(quorvane_sim::macText(camera_.mac), info.MacAddress, sizeof info.MacAddress);
    copyText(camera_.vendor, info.ManufacturerName, sizeof info.ManufacturerName);
    copyText(camera_.model, info.ModelName, sizeof info.ModelName);
    copyText("Simulated camera", info.ManufacturerInfo, sizeof info.ManufacturerInfo);
    copyText(serialText(), info.SerialNumber, sizeof info.SerialNumber);
    // Packs 2 into the upper 16 bits and 0 into the lower ones.
    info.SpecVersion = (2u << 16) | 0u;
    info.IpConfigOptions = ZYT_IPCONFIG_LLA | ZYT_IPCONFIG_DHCP | ZYT_IPCONFIG_PERSISTENT;

    auto& adapter = info.Adapter;
    copyText(port_.address, adapter.IpAddress, sizeof adapter.IpAddress);
    copyText(port_.mask, adapter.SubnetMask, sizeof adapter.SubnetMask);
    copyText(port_.name, adapter.Name, sizeof adapter.Name);
    copyText("Quorvane simulated adapter port", adapter.Description, sizeof adapter.Description);
    adapter.Mtu = port_.mtu;
    adapter.LinkSpeedMbps = 10000;
    // Points into SimRegistry's records, which live as long as the process.
    adapter.PciInfo = pci_;
    adapter.DriverDeviceId = port_.deviceId;
    adapter.DriverPortIndex = port_.port;
    std::memcpy(adapter.MacAddress, port_.mac.data(), port_.mac.size());
    return info;
}

bool SimDevice::reachable() const {
    std::lock_guard lock(mutex_);
    // rebootUntil_ defaults to the steady clock's epoch, so a device never rebooted is not held
    // back by it.
    return !lost_ && SteadyClock::now() >= rebootUntil_;
}

bool SimDevice::inPortSubnet() const {
    std::lock_guard lock(mutex_);
    return sameSubnet(ip_, port_.address, port_.mask);
}

ZYT_ERROR SimDevice::claim(DeviceLink* link) {
    // The map pointer is read before its mutex is taken; if reboot replaced map_ meanwhile, the
    // lock is on a stale map and the loop starts again with the new one.
    for (;;) {
        auto map = nodeMap();
        std::lock_guard registersLock(map->mutex());
        std::lock_guard lock(mutex_);
        if (map != map_) {
            continue; // rebooted meanwhile
        }
        if (lost_ || SteadyClock::now() < rebootUntil_) {
            return ZYT_ERR_DEVICE_NOT_FOUND;
        }
        // A second claim by the link that already holds the device succeeds.
        if (link_ != nullptr && link_ != link) {
            return ZYT_ERR_ACCESS_DENIED;
        }
        link_ = link;
        return ZYT_SUCCESS;
    }
}

void SimDevice::release(DeviceLink* link) {
    for (;;) {
        auto map = nodeMap();
        std::lock_guard registersLock(map->mutex());
        std::lock_guard lock(mutex_);
        if (map != map_) {
            continue;
        }
        // Only the holder releases; a release by another link, or a second release, changes
        // nothing.
        if (link_ == link) {
            link_ = nullptr;
            registers_.acquiring = false;
        }
        return;
    }
}

bool SimDevice::controlled() const {
    std::lock_guard lock(mutex_);
    return link_ != nullptr;
}

std::shared_ptr<NodeMap> SimDevice::nodeMap() const {
    std::lock_guard lock(mutex_);
    return map_;
}

ZYT_LINE_ORDER SimDevice::lineOrder() const {
    auto map = nodeMap();
    std::lock_guard lock(map->mutex());
    return CameraDescription::currentLineOrder(*this, *map);
}

ZYT_ERROR SimDevice::forceIp(const std::string& ip, const std::string& mask, const std::string& gateway) {
    uint32_t value = 0;
    // value is only scratch for validation; the device keeps the texts as given. Validation runs
    // before the lock is taken.
    if (!parseIpv4(ip, value) || !parseIpv4(mask, value) || !parseIpv4(gateway, value)) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    std::lock_guard lock(mutex_);
    if (link_ != nullptr) {
        return ZYT_ERR_BUSY;
    }
    ip_ = ip;
    mask_ = mask;
    gateway_ = gateway;
    // With the flag cleared, a later setWrongSubnet(false) returns early and cannot overwrite this
    // forced address with the one saved earlier.
    wrongSubnet_ = false;
    return ZYT_SUCCESS;
}

ZYT_ERROR SimDevice::writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                                   const std::string& gateway) {
    std::lock_guard lock(mutex_);
    if (!persistent) {
        // Accepted without looking at the texts; the old persistent texts remain but are neither
        // reported nor applied at reboot.
        persistentStored_ = false;
        return ZYT_SUCCESS;
    }
    uint32_t value = 0;
    if (!parseIpv4(ip, value) || !parseIpv4(mask, value) || !parseIpv4(gateway, value)) {
        return ZYT_ERR_INVALID_ARGUMENT;
    }
    persistentStored_ = true;
    persistentIp_ = ip;
    persistentMask_ = mask;
    persistentGateway_ = gateway;
    return ZYT_SUCCESS;
}

void SimDevice::readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                             std::string& gateway) const {
    std::lock_guard lock(mutex_);
    // DHCP always reads as off; without a stored config all three texts read as 0.0.0.0.
    dhcp = false;
    persistent = persistentStored_;
    ip = persistentStored_ ? persistentIp_ : "0.0.0.0";
    mask = persistentStored_ ? persistentMask_ : "0.0.0.0";
    gateway = persistentStored_ ? persistentGateway_ : "0.0.0.0";
}

void SimDevice::reboot() {
    auto map = nodeMap();
    // Held for the whole reboot, covering the link change, the Registers reset and the deviceLost
    // call, which DeviceLink expects under this lock.
    std::lock_guard registersLock(map->mutex());
    DeviceLink* link = nullptr;
    {
        std::lock_guard lock(mutex_);
        link = link_;
        link_ = nullptr;
        // For faults_.rebootMs from now, reachable is false and claim answers
        // ZYT_ERR_DEVICE_NOT_FOUND; 0 ends the outage at once.
        rebootUntil_ = SteadyClock::now() + std::chrono::milliseconds(faults_.rebootMs);
        // Only a stored persistent config changes the address; since wrongSubnet_ is cleared
        // below, a link-local address set by setWrongSubnet otherwise stays.
        if (persistentStored_) {
            ip_ = persistentIp_;
            mask_ = persistentMask_;
            gateway_ = persistentGateway_;
        }
        wrongSubnet_ = false;
        // Restarts the free-running clock, which then reads only the per-serial offset.
        bootTime_ = SteadyClock::now();
    }
    registers_ = Registers{};
    if (link != nullptr) {
        link->deviceLost();
    }
    // Power-on settings: a fresh description; handles of the lost connection keep the old one.
    auto fresh = CameraDescription::build(*this);
    std::lock_guard lock(mutex_);
    // Until this swap nodeMap returns the old map; claim and release notice the change and retry
    // on the new one.
    map_ = std::move(fresh);
    spdlog::info("[quorvane-sim] Camera {} rebooted", camera_.serial);
}

int64_t SimDevice::clockNsAt(SteadyClock::time_point at) const {
    // As a PTP slave the clock follows the wall clock: the current wall-minus-steady difference
    // carries at onto system time, then ptpOffsetNs_ is added. With at 5 ms before now, the result
    // is wall time 5 ms ago plus the offset.
    if (ptpState_.load() == CameraDescription::kPtpSlave) {
        const auto steadyNow = SteadyClock::now();
        const auto wallNow = std::chrono::system_clock::now();
        const int64_t wallNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(wallNow.time_since_epoch()).count();
        return steadyNs(at) + (wallNs - steadyNs(steadyNow)) + ptpOffsetNs_.load();
    }
    SteadyClock::time_point boot;
    {
        std::lock_guard lock(mutex_);
        boot = bootTime_;
    }
    // Free-running clocks start at power-on, a little apart so that cameras never agree by accident.
    const int64_t powerOnNs = int64_t{camera_.serial % 1000} * 1000000;
    return steadyNs(at) - steadyNs(boot) + powerOnNs;
}

uint64_t SimDevice::ticksFromClockNs(int64_t clockNs) const {
    // Zero and negative times clamp to tick 0.
    if (clockNs <= 0) {
        return 0;
    }
    // The product stays in 128 bits: 1.5 s at 100,000,000 Hz is 1,500,000,000 × 100,000,000 / 10^9
    // = 150,000,000 ticks.
    return mulDiv(static_cast<uint64_t>(clockNs), camera_.tickFrequencyHz, 1000000000u);
}

quorvane_sim::Faults SimDevice::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void SimDevice::setFaults(const quorvane_sim::Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void SimDevice::failGetFrame(ZYT_ERROR code, uint32_t times) {
    std::lock_guard lock(mutex_);
    getFrameFailure_ = code;
    getFrameFailuresLeft_ = times;
}

ZYT_ERROR SimDevice::takeGetFrameFailure() {
    std::lock_guard lock(mutex_);
    // times counts calls: failGetFrame(code, 2) makes the next two calls return code and later
    // ones ZYT_SUCCESS; times 0 disables it.
    if (getFrameFailuresLeft_ == 0) {
        return ZYT_SUCCESS;
    }
    --getFrameFailuresLeft_;
    return getFrameFailure_;
}

void SimDevice::loseHeartbeat() {
    auto map = nodeMap();
    std::lock_guard registersLock(map->mutex());
    DeviceLink* link = nullptr;
    {
        std::lock_guard lock(mutex_);
        // lost_ stays set until restoreHeartbeat, keeping reachable false; unlike reboot, this
        // keeps the addressing, the map and all Registers except acquiring.
        lost_ = true;
        link = link_;
        link_ = nullptr;
    }
    registers_.acquiring = false;
    if (link != nullptr) {
        link->deviceLost();
    }
}

void SimDevice::restoreHeartbeat() {
    std::lock_guard lock(mutex_);
    // Only clears the flag; a link detached by loseHeartbeat stays detached and must claim again.
    lost_ = false;
}

void SimDevice::setPtp(const std::string& status, int32_t offsetNs) {
    // Atomics, stored without mutex_ and read by clockNsAt without it.
    ptpState_.store(CameraDescription::ptpStateIndex(status));
    ptpOffsetNs_.store(offsetNs);
}

void SimDevice::setSensorTemperature(int32_t celsius) {
    sensorTemperature_.store(celsius);
}

void SimDevice::setWrongSubnet(bool wrong) {
    std::lock_guard lock(mutex_);
    // Repeating the current setting returns early, so addressBeforeWrongSubnet_ is saved only on
    // the change to wrong.
    if (wrong == wrongSubnet_) {
        return;
    }
    if (wrong) {
        addressBeforeWrongSubnet_ = ip_;
        // Link-local address from the serial: 1234 (0x04D2) gives 169.254.4.210. The low byte is
        // made even and raised to at least 1, so serial 256 gives 169.254.1.1.
        ip_ = fmt::format("169.254.{}.{}", (camera_.serial >> 8) & 0xFF, std::max(1u, camera_.serial & 0xFE));
    } else {
        ip_ = addressBeforeWrongSubnet_;
    }
    wrongSubnet_ = wrong;
}

std::string SimDevice::currentAddress() const {
    std::lock_guard lock(mutex_);
    return ip_;
}

std::string SimDevice::lastXmlPath() const {
    std::lock_guard lock(mutex_);
    return lastXmlPath_;
}

void SimDevice::setLastXmlPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    lastXmlPath_ = path;
}

std::string SimDevice::firmwareVersion() const {
    std::lock_guard lock(mutex_);
    return firmwareVersion_;
}

void SimDevice::setFirmwareVersion(const std::string& version) {
    std::lock_guard lock(mutex_);
    firmwareVersion_ = version;
}

std::shared_ptr<const Pattern> SimDevice::patternFor(uint32_t format, uint32_t width, uint32_t height,
                                                     ZYT_LINE_ORDER order) {
    std::lock_guard lock(patternMutex_);
    const auto key = std::make_tuple(format, width, height, order);
    // Entries are shared pointers, so a caller keeps its pattern even after the entry leaves the
    // cache.
    if (const auto it = patterns_.find(key); it != patterns_.end()) {
        return it->second;
    }
    // A handful of shapes is all a session uses; dropping the oldest keeps a long session's memory flat.
    // Buffers still mapping a dropped pattern keep its pages.
    if (patterns_.size() >= 8) {
        patterns_.erase(patterns_.begin());
    }
    // makePattern returns null for an unknown format or an empty size; that null is cached and
    // returned like any pattern.
    auto pattern = makePattern(camera_.serial, format, width, height, order);
    patterns_.emplace(key, pattern);
    return pattern;
}

} // namespace Quorvane::detail
