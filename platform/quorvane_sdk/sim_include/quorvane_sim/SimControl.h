#pragma once
// Test-only control of the simulated rig: injects faults and inspects what the simulated cameras did.
// Production code never includes this header (its include folder belongs to the target
// quorvane::sim_control only).
//
// Every function naming a serial raises std::out_of_range when the rig has no camera of that serial.
// Faults belong to the device and survive closing and reopening it; resetRig() clears them all.

#include "Quorvane/ZytTypes.h"
#include "quorvane_sim/SimRig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane_sim {

// How FirmwareUpgrade and ProgramXML report on a device. The progress callback receives code 1 once, then
// code 2 with each progress value, code 3 once with exceptionCode after the first progress value when that
// is non-zero, and code 4 with finalResult last.
struct FirmwareScript {
    std::vector<int32_t> progress = {0, 25, 50, 75, 100};
    uint32_t stepDelayMs = 50; // pause before each progress report
    int32_t exceptionCode = 0;
    int32_t finalResult = 0; // non-zero makes the update fail with ZYT_ERR_UPDATE_FAILED
    std::string newVersion;  // firmware version after a successful firmware update; empty: unchanged
};

struct Faults {
    // Buffers one camera object may hold on this device at once, and their total size in bytes; beyond
    // either, ZYT_AllocateFrameBuffer answers ZYT_ERR_OUT_OF_MEMORY. -1 and 0: no limit.
    int32_t maxBuffers = -1;
    uint64_t maxBufferBytes = 0;
    uint32_t openDelayMs = 0;
    uint32_t closeDelayMs = 0;
    // Non-zero: ZYT_CameraOpen fails with this code (after the open delay).
    ZYT_ERROR openResult = ZYT_SUCCESS;
    // How long "LensBusy" reads true after a write of "Focus" or "Iris".
    uint32_t lensMoveMs = 20;
    // How long a rebooting device stays silent.
    uint32_t rebootMs = 0;
    FirmwareScript firmware;
};

Faults faults(uint32_t serial);
void setFaults(uint32_t serial, const Faults& faults);

// The next `times` calls of ZYT_CameraGetFrame on this device return `code` without taking a frame.
void failGetFrame(uint32_t serial, ZYT_ERROR code, uint32_t times);
void setAllocationLimit(uint32_t serial, int32_t maxBuffers, uint64_t maxBufferBytes = 0);
void setOpenCloseDelays(uint32_t serial, uint32_t openDelayMs, uint32_t closeDelayMs);
void setFirmwareScript(uint32_t serial, const FirmwareScript& script);

// The device stops answering: its controller's connection callback runs (on an SDK thread), frames stop,
// ZYT_CameraGetFrame answers ZYT_ERR_DEVICE_LOST once the delivered frames are taken, and parameter access
// fails with it. Discovery no longer lists the device until restoreHeartbeat; the lost connection stays lost.
void loseHeartbeat(uint32_t serial);
void restoreHeartbeat(uint32_t serial);

// Moves the device's current address to a link-local one (169.254.x.y), as a camera that lost its
// configuration would have, or back to the address it had before.
void setWrongSubnet(uint32_t serial, bool wrong);

// "Off", "Listening", "Master", "Slave" or "Faulty", and the offset "PtpOffset" reports while a slave.
void setPtp(uint32_t serial, const std::string& status, int32_t offsetNs);
void setSensorTemperature(uint32_t serial, int32_t celsius);

// Frame ids of the running or next acquisition: the next frame gets `id` (1 .. 65535); skipping leaves out
// `count` ids as if those frames were lost on the way; a reset makes the next frame 1.
void setNextFrameId(uint32_t serial, uint16_t id);
void skipFrameIds(uint32_t serial, uint32_t count);
// Holds the camera's frame producer up for `milliseconds` at its next turn, as a starved thread or a stopped
// process would be.
void stallProducer(uint32_t serial, uint32_t milliseconds);
void resetFrameIds(uint32_t serial);

struct StreamStats {
    uint64_t framesDelivered = 0; // frames put into a buffer
    // Frames due while no buffer was queued, also those due while the producer was held up once the queued
    // buffers were full (their ids are skipped).
    uint64_t framesWithoutBuffer = 0;
    uint64_t producerCpuMask = 0; // CPUs the last producer thread was allowed (first 64)
    // Buffers of the open stream waiting to be filled, and filled ones not yet taken (0 and 0 without a
    // stream). An application that has every buffer back has them all in one of the two.
    uint64_t buffersQueued = 0;
    uint64_t buffersFilled = 0;
};
StreamStats streamStats(uint32_t serial);

std::string lastXmlPath(uint32_t serial);
std::string currentAddress(uint32_t serial);

// Replaces the rig (devices, faults, counters); connections to the old devices see them as lost.
void loadRig(const Rig& rig);
void loadRigJson(const std::string& jsonText);
// Back to QUORVANE_SIM_CONFIG or the default rig.
void resetRig();

// The small stamp each delivered frame carries at the start of its image (the rest is the device's test
// pattern, written once per buffer).
struct FrameStamp {
    uint32_t magic;
    uint32_t serial;
    uint64_t timestamp;
    uint16_t frameId;
    uint16_t reserved[3];
};
inline constexpr uint32_t kFrameStampMagic = 0x46535651; // "QVSF"
// Reads the stamp of a delivered image; false when the image is too small or carries none.
bool readStamp(const void* image, uint64_t imageBytes, FrameStamp& stamp);

} // namespace quorvane_sim
