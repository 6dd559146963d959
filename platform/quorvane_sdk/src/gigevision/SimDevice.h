#pragma once
// One simulated camera of the rig: its network identity, its GenICam registers (a NodeMap), its clock and
// the faults a test has injected. Lives in the process-wide registry; connections hold it by shared pointer.

#include "Quorvane/QuorvaneFrame.h"
#include "Quorvane/QuorvaneGigEVision.h"
#include "genicam/NodeMap.h"
#include "gigevision/PageBuffer.h"
#include "quorvane_sim/SimControl.h"
#include "quorvane_sim/SimRig.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace Quorvane::detail {

using SteadyClock = std::chrono::steady_clock;

// What the producer of a stream needs to know for one acquisition; taken when acquisition starts.
struct AcquisitionPlan {
    uint32_t pixelFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint64_t payloadBytes = 0;
    uint64_t periodPs = 0;  // frame period in picoseconds
    bool triggered = false; // frames only on "TriggerSoftware"
    bool gated = false;     // frames on the grid gateTimeNs + n x period of the PTP clock
    uint64_t gateTimeNs = 0;
    std::shared_ptr<const Pattern> pattern;
};

// The connection side of a device, told about what happens on the device. Calls arrive with the device's
// register lock held: implementations only record and wake, they never call back into the device's
// registers.
class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    virtual void deviceLost() = 0;
    virtual void acquisitionStarted(const AcquisitionPlan& plan) = 0;
    virtual void acquisitionStopped() = 0;
    virtual void framePeriodChanged(uint64_t periodPs) = 0;
    virtual void softwareTrigger() = 0;
    virtual void lineOrderChanged(ZYT_LINE_ORDER order) = 0;
};

class SimDevice {
public:
    SimDevice(const quorvane_sim::RigCamera& camera, const quorvane_sim::RigPort& port,
              const GigEVisionPciInfo* pci);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    uint32_t serial() const { return camera_.serial; }
    const quorvane_sim::RigCamera& config() const { return camera_; }
    const quorvane_sim::RigPort& port() const { return port_; }
    std::string serialText() const;

    // Discovery record as the device answers now.
    GigEVisionDeviceInfo deviceInfo() const;
    // Answers discovery and connections: neither lost nor rebooting.
    bool reachable() const;
    bool inPortSubnet() const;

    // Exclusive control. claim fails with ZYT_ERR_ACCESS_DENIED while another link holds the device.
    ZYT_ERROR claim(DeviceLink* link);
    void release(DeviceLink* link);
    bool controlled() const;

    std::shared_ptr<NodeMap> nodeMap() const;
    ZYT_LINE_ORDER lineOrder() const;

    // Addressing.
    ZYT_ERROR forceIp(const std::string& ip, const std::string& mask, const std::string& gateway);
    ZYT_ERROR writeIpConfig(bool persistent, const std::string& ip, const std::string& mask,
                            const std::string& gateway);
    void readIpConfig(bool& dhcp, bool& persistent, std::string& ip, std::string& mask,
                      std::string& gateway) const;
    void reboot();

    // Camera clock.
    uint64_t tickFrequency() const { return camera_.tickFrequencyHz; }
    // Nanoseconds of the camera clock at a steady-clock instant (the PTP clock while a PTP slave).
    int64_t clockNsAt(SteadyClock::time_point at) const;
    uint64_t ticksFromClockNs(int64_t clockNs) const;

    // Faults and test state (SimControl).
    quorvane_sim::Faults faults() const;
    void setFaults(const quorvane_sim::Faults& faults);
    void failGetFrame(ZYT_ERROR code, uint32_t times);
    // Takes one injected GetFrame failure, if any is left.
    ZYT_ERROR takeGetFrameFailure();
    void loseHeartbeat();
    void restoreHeartbeat();
    void setPtp(const std::string& status, int32_t offsetNs);
    void setSensorTemperature(int32_t celsius);
    int32_t sensorTemperature() const { return sensorTemperature_.load(); }
    int32_t ptpState() const { return ptpState_.load(); }
    int32_t ptpOffsetNs() const { return ptpOffsetNs_.load(); }
    void setWrongSubnet(bool wrong);
    std::string currentAddress() const;
    // Frame-id commands, taken by the producer at its next frame.
    std::atomic<int32_t> nextFrameId{-1};
    std::atomic<uint32_t> frameIdSkip{0};
    // A hold-up of the producer thread itself, in milliseconds, taken at its next turn.
    std::atomic<uint32_t> producerStallMs{0};
    // Counters kept for SimControl::streamStats.
    std::atomic<uint64_t> framesDelivered{0};
    std::atomic<uint64_t> framesWithoutBuffer{0};
    std::atomic<uint64_t> producerCpuMask{0};
    std::atomic<uint64_t> buffersQueued{0};
    std::atomic<uint64_t> buffersFilled{0};
    std::string lastXmlPath() const;
    void setLastXmlPath(const std::string& path);
    std::string firmwareVersion() const;
    void setFirmwareVersion(const std::string& version);

    // Pattern for one acquisition; cached per format, size and line order.
    std::shared_ptr<const Pattern> patternFor(uint32_t format, uint32_t width, uint32_t height,
                                              ZYT_LINE_ORDER order);

    // Register state the description's hooks use; guarded by the node map's mutex.
    struct Registers {
        bool acquiring = false;
        uint64_t latchedTicks = 0;
        SteadyClock::time_point lensBusyUntil{};
        uint32_t appliedScale = 1; // binning x subsampling the image size was last scaled to
        std::vector<int64_t> lut;
        std::vector<int64_t> colourMatrix;
    };
    Registers& registers() { return registers_; }
    DeviceLink* linkLocked() const { return link_; } // with the node map's mutex held

private:
    void buildNodeMap();

    quorvane_sim::RigCamera camera_;
    quorvane_sim::RigPort port_;
    const GigEVisionPciInfo* pci_;

    mutable std::mutex mutex_; // addressing, faults, link, lost flag, texts
    std::string ip_;
    std::string mask_;
    std::string gateway_;
    bool persistentStored_ = false;
    std::string persistentIp_;
    std::string persistentMask_;
    std::string persistentGateway_;
    bool lost_ = false;
    bool wrongSubnet_ = false;
    std::string addressBeforeWrongSubnet_;
    SteadyClock::time_point rebootUntil_{};
    quorvane_sim::Faults faults_;
    ZYT_ERROR getFrameFailure_ = ZYT_SUCCESS;
    uint32_t getFrameFailuresLeft_ = 0;
    std::string lastXmlPath_;
    std::string firmwareVersion_;
    std::atomic<int32_t> sensorTemperature_;
    std::atomic<int32_t> ptpOffsetNs_;
    std::atomic<int32_t> ptpState_; // index into the "PtpStatus" entries
    SteadyClock::time_point bootTime_;

    std::shared_ptr<NodeMap> map_; // replaced at reboot
    DeviceLink* link_ = nullptr;   // written under mutex_ and the node map's mutex
    Registers registers_;

    std::mutex patternMutex_;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, ZYT_LINE_ORDER>, std::shared_ptr<const Pattern>>
        patterns_;

    friend class CameraDescription;
};

// Parses dotted IPv4 text; false for anything else.
bool parseIpv4(const std::string& text, uint32_t& value);
std::string ipv4Text(uint32_t value);

} // namespace Quorvane::detail
