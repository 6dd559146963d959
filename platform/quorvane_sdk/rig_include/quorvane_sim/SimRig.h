#pragma once
// The simulated capture rig behind the Quorvane SDK stand-in: the maker's adapter ports and the cameras
// behind them. Nothing here carries network traffic; addresses are only compared with each other.
//
// The rig comes from the JSON file named by QUORVANE_SIM_CONFIG, read once at the first SDK call; without the
// variable the built-in default rig serves (two ports of adapter 1, four cameras). A file that cannot be read
// or parsed is logged at error level and gives an empty rig, so a broken configuration is never mistaken for
// the default.
//
// JSON form (every key but "ports", "cameras", and per camera "serial", "ip" and "adapter" may be left out):
//   {
//     "ports": [ { "deviceId": 1, "port": 0, "name": "ZYT 1:0", "address": "192.168.101.1",
//                  "mask": "255.255.255.0", "mtu": 9000, "mac": "02-5a-59-f0-01-00",
//                  "pciVendorId": 7770 } ],
//     "cameras": [ { "serial": 21000101, "vendor": "Quorvane", "model": "QV-2300M",
//                    "adapter": { "deviceId": 1, "port": 0 }, "ip": "192.168.101.11",
//                    "mask": "255.255.255.0", "gateway": "0.0.0.0", "mac": "02-5a-59-40-6f-a5",
//                    "sensor": [1920, 1200], "pixelFormats": ["Mono8", "Mono12Packed"],
//                    "pixelFormat": "Mono8", "frameRate": 60, "maxFrameRate": 160,
//                    "tickFrequencyHz": 1000000000, "ptp": "Slave", "ptpOffsetNs": 35,
//                    "sensorTemperature": 41, "firmwareVersion": "3.2.0", "lineOrder": "GSPINT4521",
//                    "lutBits": 12, "persistentIp": true, "omitFeatures": ["OffsetY"],
//                    "bufferMemoryBytes": 0, "extraFeatures": 0, "openDelayMs": 0, "ptpGatedStart": false,
//                    "featureRanges": { "Gain": [1, 480, 4] } } ]
//   }
// Defaults: port name "ZYT <deviceId>:<port>", mask 255.255.255.0, MTU 9000, the maker's PCI vendor id
// (platform/os/Maker.h; another id, such as 5313, makes the port some other maker's adapter); camera mask as
// its port's, gateway 0.0.0.0, MAC from the maker's prefix and the serial's low three bytes, vendor
// "Quorvane", sensor 1920 x 1200, pixel formats Mono8, Mono10, Mono10Packed, Mono12, Mono12Packed, frame rate
// 30 of at most 120, 1 GHz ticks, PTP "Off", temperature 40, 12-bit look-up table, persistent IP stored.
// "lineOrder" is "Natural", "GSPINT4521" or "IMX661"; left out, it is GSPINT4521 for models whose name
// begins with "KV-7100", "KV-3300" or "KV-0800" and Natural otherwise. "omitFeatures" removes GenICam
// features from the camera's description. "bufferMemoryBytes" (0: unlimited) is how much frame-buffer memory
// the adapter behind the camera can reserve; allocations beyond it fail with out of memory. "extraFeatures"
// adds that many UInt32 features "Extra1", "Extra2", ... in a last category "ExtraControl", for a description
// larger than the usual one. "featureRanges" replaces the [minimum, maximum, increment] that integer features
// report (an increment of 0 is reported as given, as some devices do; writes then accept every value in the
// range); the stored value is moved into the new range. "ptpGatedStart" powers the camera on with the trigger
// set up for a PTP-gated start: a PTP slave so set delivers its first frame at the gate time the capture
// server writes ("PtpAcquisitionGateTimeHigh"/"Low"), then frames on the frame-rate grid from it.
//
// Real GigE Vision devices beside the simulated ones: the key "aravis" (the two lists above may then be left
// out) makes discovery also ask the host interfaces it names for GigE Vision devices, and those devices are
// opened, configured and streamed through Aravis:
//   "aravis": { "interfaces": ["127.0.0.1", "eth1"], "discoveryMs": 200 }
// An interface is named by its name or by one of its IPv4 addresses. Discovery sends the GigE Vision
// discovery command on these interfaces only (never on the others) and listens for "discoveryMs" (default 0:
// as long as the caller's discovery window, at least 20 ms). A device keeps its serial-number text as its SDK
// serial when that text is a decimal number of 1 to 4294967295; any other text maps to 90000000 plus the
// 32-bit FNV-1a hash of the text modulo 10000000 (see deviceSerialFromText), so the same device always gets
// the same serial.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane_sim {

inline constexpr const char* kSimConfigVariable = "QUORVANE_SIM_CONFIG";

struct RigPort {
    uint32_t deviceId = 0;
    uint32_t port = 0;
    std::string name;
    std::string address;
    std::string mask = "255.255.255.0";
    uint32_t mtu = 9000;
    std::array<uint8_t, 6> mac{};
    uint32_t pciVendorId = 0;
};

struct RigCamera {
    uint32_t serial = 0;
    // The serial-number text the device reports, for devices whose text is not their number (empty, odd);
    // unset, the serial as eight digits.
    std::optional<std::string> serialText;
    std::string vendor = "Quorvane";
    std::string model;
    size_t portIndex = 0; // into Rig::ports
    std::string ip;
    std::string mask;
    std::string gateway = "0.0.0.0";
    std::array<uint8_t, 6> mac{};
    uint32_t sensorWidth = 1920;
    uint32_t sensorHeight = 1200;
    std::vector<std::string> pixelFormats;
    std::string pixelFormat;
    uint32_t frameRate = 30;
    uint32_t maxFrameRate = 120;
    uint64_t tickFrequencyHz = 1000000000;
    std::string ptpStatus = "Off";
    int32_t ptpOffsetNs = 0;
    int32_t sensorTemperature = 40;
    std::string firmwareVersion = "3.2.0";
    std::string lineOrder; // "Natural", "GSPINT4521" or "IMX661"
    uint32_t lutBits = 12;
    bool persistentIp = true;
    std::vector<std::string> omitFeatures;
    uint64_t bufferMemoryBytes = 0;
    uint32_t extraFeatures = 0;
    std::map<std::string, std::array<int64_t, 3>> featureRanges;
    // Starts the device with this open delay fault, for a server process that tests cannot reach in-process.
    uint32_t openDelayMs = 0;
    // Powers on set up for a PTP-gated start: "TriggerMode" On, "TriggerSource" Software, "AcquisitionMode"
    // MultiFrame, "AcquisitionFrameCount" 1.
    bool ptpGatedStart = false;
};

struct RigAravis {
    bool enabled = false;
    std::vector<std::string> interfaces;
    uint32_t discoveryMs = 0;
};

struct Rig {
    std::vector<RigPort> ports;
    std::vector<RigCamera> cameras;
    RigAravis aravis;
};

// The built-in rig: ports ZYT 1:0 (192.168.101.1/24) and ZYT 1:1 (192.168.102.1/24); behind the first two
// Mono8 cameras "QV-2300M" (21000101, 21000102), behind the second a BayerRG8 camera "QV-5000C" (21000203)
// and a Mono8 camera "KV-3300M" whose sensor reads rows in the GSPINT4521 order (21000204).
Rig defaultRig();
// Parses the JSON form above; raises std::runtime_error naming the first problem.
Rig parseRig(const std::string& jsonText);
// The rig the SDK runs on (QUORVANE_SIM_CONFIG or the default), loaded at the first call.
Rig currentRig();

// The maker's MAC address for a serial number: the maker's prefix, then the serial's bits 16-23, 8-15, 0-7.
std::array<uint8_t, 6> macFromSerial(uint32_t serial);
// The SDK's numeric serial of a device's serial-number text (see "aravis" above); never 0.
uint32_t deviceSerialFromText(const std::string& text);

// "aa-bb-cc-dd-ee-ff", lower-case.
std::string macText(const std::array<uint8_t, 6>& mac);

} // namespace quorvane_sim
