/*
 * Test-facing controls for simulated cameras: each function resolves a serial through the
 * process-wide SimRegistry and acts on that device, or acts on the registry itself when loading
 * rigs. Setters that touch single fault fields read the device's current Faults, change those
 * fields and write the whole set back, leaving other fault settings as they were.
 */
#include "quorvane_sim/SimControl.h"

#include "gigevision/CameraDescription.h"
#include "gigevision/SimRegistry.h"

#include <cstring>
#include <stdexcept>

namespace quorvane_sim {

using Quorvane::detail::SimRegistry;

namespace {

std::shared_ptr<Quorvane::detail::SimDevice> device(uint32_t serial) {
    return SimRegistry::instance().requireSerial(serial);
}

} // namespace

Faults faults(uint32_t serial) {
    return device(serial)->faults();
}

void setFaults(uint32_t serial, const Faults& faults) {
    device(serial)->setFaults(faults);
}

void failGetFrame(uint32_t serial, ZYT_ERROR code, uint32_t times) {
    device(serial)->failGetFrame(code, times);
}

void setAllocationLimit(uint32_t serial, int32_t maxBuffers, uint64_t maxBufferBytes) {
    auto d = device(serial);
    auto f = d->faults();
    f.maxBuffers = maxBuffers;
    f.maxBufferBytes = maxBufferBytes;
    d->setFaults(f);
}

void setOpenCloseDelays(uint32_t serial, uint32_t openDelayMs, uint32_t closeDelayMs) {
    auto d = device(serial);
    auto f = d->faults();
    f.openDelayMs = openDelayMs;
    f.closeDelayMs = closeDelayMs;
    d->setFaults(f);
}

void setFirmwareScript(uint32_t serial, const FirmwareScript& script) {
    auto d = device(serial);
    auto f = d->faults();
    f.firmware = script;
    d->setFaults(f);
}

void loseHeartbeat(uint32_t serial) {
    device(serial)->loseHeartbeat();
}
void restoreHeartbeat(uint32_t serial) {
    device(serial)->restoreHeartbeat();
}
void setWrongSubnet(uint32_t serial, bool wrong) {
    device(serial)->setWrongSubnet(wrong);
}

void setPtp(uint32_t serial, const std::string& status, int32_t offsetNs) {
    // The state name is validated before the device is looked up, so an unknown state throws
    // std::invalid_argument even when the serial is also unknown.
    if (Quorvane::detail::CameraDescription::ptpStateIndex(status) < 0) {
        throw std::invalid_argument("Unknown PTP state " + status);
    }
    device(serial)->setPtp(status, offsetNs);
}

void setSensorTemperature(uint32_t serial, int32_t celsius) {
    device(serial)->setSensorTemperature(celsius);
}

void setNextFrameId(uint32_t serial, uint16_t id) {
    // 0 is refused so that ids run from 1 to 65535; resetFrameIds goes through here with 1.
    if (id == 0) {
        throw std::invalid_argument("Frame ids run from 1 to 65535");
    }
    device(serial)->nextFrameId.store(id);
}

void skipFrameIds(uint32_t serial, uint32_t count) {
    // Adds to the current skip count rather than replacing it.
    device(serial)->frameIdSkip.fetch_add(count);
}
void stallProducer(uint32_t serial, uint32_t milliseconds) {
    device(serial)->producerStallMs.store(milliseconds);
}
void resetFrameIds(uint32_t serial) {
    setNextFrameId(serial, 1);
}

// Each counter is loaded on its own, so the five values need not come from one instant while
// frames are flowing.
StreamStats streamStats(uint32_t serial) {
    auto d = device(serial);
    return {d->framesDelivered.load(), d->framesWithoutBuffer.load(), d->producerCpuMask.load(),
            d->buffersQueued.load(), d->buffersFilled.load()};
}

std::string lastXmlPath(uint32_t serial) {
    return device(serial)->lastXmlPath();
}
std::string currentAddress(uint32_t serial) {
    return device(serial)->currentAddress();
}

void loadRig(const Rig& rig) {
    SimRegistry::instance().load(rig);
}
void loadRigJson(const std::string& jsonText) {
    loadRig(parseRig(jsonText));
}
void resetRig() {
    // Reloads through the registry's environment-based loader rather than from a given Rig.
    SimRegistry::instance().loadFromEnvironment();
}

// Copies the stamp from the image's first bytes with memcpy, so the image need not be aligned. A
// null or too-short image gives false, and a wrong magic also gives false, although stamp has
// already been overwritten by then.
bool readStamp(const void* image, uint64_t imageBytes, FrameStamp& stamp) {
    if (image == nullptr || imageBytes < sizeof(FrameStamp)) {
        return false;
    }
    std::memcpy(&stamp, image, sizeof stamp);
    return stamp.magic == kFrameStampMagic;
}

} // namespace quorvane_sim
