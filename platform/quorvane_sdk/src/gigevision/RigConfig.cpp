/*
 * Turns a JSON rig description into a Rig of simulated adapter ports and cameras, filling in
 * defaults and range-checking the fields it reads. parseRig drives the work: it reads the optional
 * aravis block first, then each port, then each camera, and every camera must name an adapter port
 * that has already been parsed. Duplicates across entries are checked last. Every problem ends as
 * a std::runtime_error, prefixed with its location when fail raises it. Helpers derive serials
 * from text and MACs from serials, and defaultRig runs a built-in rig through the same parser.
 */
#include "gigevision/CameraDescription.h"
#include "gigevision/PixelFormats.h"
#include "gigevision/SimRegistry.h"
#include "platform/os/Maker.h"
#include "quorvane_sim/SimRig.h"

#include <algorithm>
#include <cstdio>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace quorvane_sim {

namespace {

using Json = nlohmann::json;
using Quorvane::detail::parseIpv4;

// Always throws: fail("cameras[2]", "\"pixelFormats\" is empty") raises "cameras[2]:
// \"pixelFormats\" is empty".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Accepts six hex groups separated by '-' or ':', mixed freely, so "00:1a:2b:3c:4d:5e" gives
// {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}. sscanf must fill all eleven fields. %2x also takes
// one-digit groups, and any text after the sixth group is not looked at.
std::array<uint8_t, 6> parseMac(const std::string& where, const std::string& text) {
    std::array<uint8_t, 6> mac{};
    unsigned v[6] = {};
    // Holds the five separators, which are checked only after a complete scan.
    char s[5] = {};
    if (std::sscanf(text.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x", &v[0], &s[0], &v[1], &s[1], &v[2], &s[2],
                    &v[3], &s[3], &v[4], &s[4], &v[5]) != 11 ||
        std::any_of(std::begin(s), std::end(s), [](char c) { return c != '-' && c != ':'; })) {
        fail(where, "\"" + text + "\" is no MAC address");
    }
    for (size_t i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(v[i]);
    }
    return mac;
}

// An empty fallback makes the key required. The text is checked with parseIpv4 and returned as
// written, with the parsed value discarded; a fallback is returned unchecked.
std::string ipField(const Json& object, const char* key, const std::string& where,
                    const std::string& fallback) {
    if (!object.contains(key)) {
        if (fallback.empty()) {
            fail(where, std::string("\"") + key + "\" is missing");
        }
        return fallback;
    }
    const auto text = object.at(key).get<std::string>();
    uint32_t value = 0;
    if (!parseIpv4(text, value)) {
        fail(where, std::string("\"") + key + "\" is no IPv4 address: " + text);
    }
    return text;
}

// A key that is present but has the wrong JSON type throws a JSON exception, which parseRig turns
// into std::runtime_error.
template <class T> T field(const Json& object, const char* key, const T& fallback) {
    return object.contains(key) ? object.at(key).get<T>() : fallback;
}

RigPort parsePort(const Json& j, size_t index) {
    const std::string where = fmt::format("ports[{}]", index);
    RigPort port;
    // deviceId is required, and at() throws when it is missing.
    port.deviceId = j.at("deviceId").get<uint32_t>();
    port.port = field<uint32_t>(j, "port", 0);
    if (port.port > 3) {
        fail(where, "an adapter has at most four ports (0 to 3)");
    }
    // The default name comes from the pair, so deviceId 1 with port 0 gives "ZYT 1:0".
    port.name = field<std::string>(j, "name", fmt::format("ZYT {}:{}", port.deviceId, port.port));
    // This field is required: the empty fallback makes ipField fail when "address" is absent.
    port.address = ipField(j, "address", where, "");
    port.mask = ipField(j, "mask", where, "255.255.255.0");
    port.mtu = field<uint32_t>(j, "mtu", 9000);
    port.pciVendorId = field<uint32_t>(j, "pciVendorId", platform::os::kMakerPciVendorId);
    // The default MAC is the maker prefix, then 0xF0, the low byte of deviceId and the port
    // number, so deviceId 1 with port 1 ends in f0-01-01.
    port.mac = j.contains("mac")
                   ? parseMac(where, j.at("mac").get<std::string>())
                   : std::array<uint8_t, 6>{
                         platform::os::kMakerMacOctets[0],           platform::os::kMakerMacOctets[1],
                         platform::os::kMakerMacOctets[2],           0xF0,
                         static_cast<uint8_t>(port.deviceId & 0xFF), static_cast<uint8_t>(port.port)};
    return port;
}

// ports must already hold every rig port, because the adapter is resolved against it and portIndex
// points into it. Fields the JSON does not give keep RigCamera's own defaults.
RigCamera parseCamera(const Json& j, size_t index, const std::vector<RigPort>& ports) {
    const std::string where = fmt::format("cameras[{}]", index);
    RigCamera camera;
    camera.serial = j.at("serial").get<uint32_t>();
    if (j.contains("serialText")) {
        camera.serialText = j.at("serialText").get<std::string>();
    }
    camera.vendor = field<std::string>(j, "vendor", camera.vendor);
    camera.model = field<std::string>(j, "model", "QV-2300M");
    const auto& adapter = j.at("adapter");
    const auto deviceId = adapter.at("deviceId").get<uint32_t>();
    const auto portNumber = field<uint32_t>(adapter, "port", 0);
    const auto it = std::find_if(ports.begin(), ports.end(), [&](const RigPort& p) {
        return p.deviceId == deviceId && p.port == portNumber;
    });
    if (it == ports.end()) {
        fail(where, fmt::format("no port {}:{} in \"ports\"", deviceId, portNumber));
    }
    // This is an index into rig.ports, the vector parseRig fills completely before parsing any
    // camera.
    camera.portIndex = static_cast<size_t>(it - ports.begin());
    camera.ip = ipField(j, "ip", where, "");
    // An absent mask falls back to the port's own mask, so with neither one given it is
    // 255.255.255.0.
    camera.mask = ipField(j, "mask", where, it->mask);
    camera.gateway = ipField(j, "gateway", where, "0.0.0.0");
    camera.mac =
        j.contains("mac") ? parseMac(where, j.at("mac").get<std::string>()) : macFromSerial(camera.serial);
    if (j.contains("sensor")) {
        const auto sensor = j.at("sensor").get<std::vector<uint32_t>>();
        if (sensor.size() != 2) {
            fail(where, "\"sensor\" is [width, height]");
        }
        camera.sensorWidth = sensor[0];
        camera.sensorHeight = sensor[1];
    }
    // These bounds are checked whether or not "sensor" was given, so RigCamera's default size must
    // pass them too.
    if (camera.sensorWidth < 64 || camera.sensorHeight < 64 || camera.sensorWidth > 65536 ||
        camera.sensorHeight > 65536) {
        fail(where, "the sensor must be 64 to 65536 pixels wide and high");
    }
    // Each name must be a camera-table name, so the SDK's own output formats are refused here.
    camera.pixelFormats = field<std::vector<std::string>>(
        j, "pixelFormats", {"Mono8", "Mono10", "Mono10Packed", "Mono12", "Mono12Packed"});
    if (camera.pixelFormats.empty()) {
        fail(where, "\"pixelFormats\" is empty");
    }
    for (const auto& name : camera.pixelFormats) {
        if (Quorvane::detail::formatByName(name) == nullptr) {
            fail(where, "unknown pixel format \"" + name + "\"");
        }
    }
    // Defaults to the first listed format, which the membership check below then always finds.
    camera.pixelFormat = field<std::string>(j, "pixelFormat", camera.pixelFormats.front());
    if (std::find(camera.pixelFormats.begin(), camera.pixelFormats.end(), camera.pixelFormat) ==
        camera.pixelFormats.end()) {
        fail(where, "\"pixelFormat\" is not one of \"pixelFormats\"");
    }
    camera.maxFrameRate = field<uint32_t>(j, "maxFrameRate", camera.maxFrameRate);
    // The default frame rate is capped at the maximum just read, so giving only a low maxFrameRate
    // still passes the check below.
    camera.frameRate = field<uint32_t>(j, "frameRate", std::min(camera.frameRate, camera.maxFrameRate));
    if (camera.maxFrameRate == 0 || camera.maxFrameRate > 2000000 || camera.frameRate == 0 ||
        camera.frameRate > camera.maxFrameRate) {
        fail(where, "need 1 <= frameRate <= maxFrameRate <= 2000000");
    }
    camera.tickFrequencyHz = field<uint64_t>(j, "tickFrequencyHz", camera.tickFrequencyHz);
    if (camera.tickFrequencyHz == 0) {
        fail(where, "\"tickFrequencyHz\" must not be 0");
    }
    camera.ptpStatus = field<std::string>(j, "ptp", camera.ptpStatus);
    // ptpStateIndex is negative for any state name it does not know.
    if (Quorvane::detail::CameraDescription::ptpStateIndex(camera.ptpStatus) < 0) {
        fail(where, "\"ptp\" is one of Off, Listening, Master, Slave, Faulty");
    }
    camera.ptpOffsetNs = field<int32_t>(j, "ptpOffsetNs", 0);
    camera.sensorTemperature = field<int32_t>(j, "sensorTemperature", camera.sensorTemperature);
    camera.firmwareVersion = field<std::string>(j, "firmwareVersion", camera.firmwareVersion);
    camera.openDelayMs = field<uint32_t>(j, "openDelayMs", 0);
    camera.ptpGatedStart = field<bool>(j, "ptpGatedStart", false);
    // rfind(prefix, 0) == 0 is a starts-with test, so "KV-3300M" in defaultRig gets GSPINT4521 and
    // "QV-2300M" gets Natural.
    const bool interleaved = camera.model.rfind("KV-7100", 0) == 0 || camera.model.rfind("KV-3300", 0) == 0 ||
                             camera.model.rfind("KV-0800", 0) == 0;
    camera.lineOrder = field<std::string>(j, "lineOrder", interleaved ? "GSPINT4521" : "Natural");
    // Only these three names are accepted, so the binned GSPINT4521 order cannot be chosen from a
    // rig file.
    if (camera.lineOrder != "Natural" && camera.lineOrder != "GSPINT4521" && camera.lineOrder != "IMX661") {
        fail(where, "\"lineOrder\" is one of Natural, GSPINT4521, IMX661");
    }
    camera.lutBits = field<uint32_t>(j, "lutBits", camera.lutBits);
    if (camera.lutBits < 8 || camera.lutBits > 16) {
        fail(where, "\"lutBits\" is 8 to 16");
    }
    camera.persistentIp = field<bool>(j, "persistentIp", true);
    camera.omitFeatures = field<std::vector<std::string>>(j, "omitFeatures", {});
    camera.bufferMemoryBytes = field<uint64_t>(j, "bufferMemoryBytes", 0);
    camera.extraFeatures = field<uint32_t>(j, "extraFeatures", 0);
    if (camera.extraFeatures > 4096) {
        fail(where, "\"extraFeatures\" is at most 4096");
    }
    // Maps a feature name to [minimum, maximum, increment]; an increment of 0 passes the check.
    camera.featureRanges = field<std::map<std::string, std::array<int64_t, 3>>>(j, "featureRanges", {});
    for (const auto& [name, range] : camera.featureRanges) {
        if (range[0] > range[1] || range[2] < 0) {
            fail(where,
                 "\"featureRanges\" of \"" + name + "\" needs minimum <= maximum and an increment >= 0");
        }
    }
    return camera;
}

// The presence of this block alone enables it, and parseRig then lets "ports" and "cameras" be
// left out. interfaces needs at least one name of 1 to 64 characters, and discoveryMs may be 0 to
// 10000.
RigAravis parseAravis(const Json& j) {
    if (!j.is_object()) {
        fail("aravis", "is an object such as { \"interfaces\": [\"127.0.0.1\"] }");
    }
    RigAravis aravis;
    aravis.enabled = true;
    aravis.interfaces = field<std::vector<std::string>>(j, "interfaces", {});
    if (aravis.interfaces.empty()) {
        fail("aravis", "\"interfaces\" names at least one host interface");
    }
    for (const auto& name : aravis.interfaces) {
        if (name.empty() || name.size() > 64) {
            fail("aravis", "an interface name is 1 to 64 characters");
        }
    }
    aravis.discoveryMs = field<uint32_t>(j, "discoveryMs", 0);
    if (aravis.discoveryMs > 10000) {
        fail("aravis", "\"discoveryMs\" is at most 10000");
    }
    return aravis;
}

} // namespace

// Decimal text of up to ten digits whose value lies in 1..UINT32_MAX is used as the serial itself,
// so "21000101" gives 21000101. The ten-digit limit keeps stoull within range. Any other text,
// such as "0", "4294967296" or "CAM-7", is hashed instead.
uint32_t deviceSerialFromText(const std::string& text) {
    const bool decimal = !text.empty() && text.size() <= 10 &&
                         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (decimal) {
        const uint64_t value = std::stoull(text);
        if (value > 0 && value <= UINT32_MAX) {
            return static_cast<uint32_t>(value);
        }
    }
    // FNV-1a: stable across runs and builds, unlike std::hash.
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    // Hashed serials fall in 90000000..99999999.
    return 90000000u + hash % 10000000u;
}

// The MAC is the maker prefix followed by the serial's low 24 bits, so 21000101 (0x01406FA5) gives
// prefix-40-6f-a5. Serials that share their low 24 bits share a MAC, which parseRig reports as
// used twice.
std::array<uint8_t, 6> macFromSerial(uint32_t serial) {
    const auto& prefix = platform::os::kMakerMacOctets;
    return {prefix[0],
            prefix[1],
            prefix[2],
            static_cast<uint8_t>((serial >> 16) & 0xFF),
            static_cast<uint8_t>((serial >> 8) & 0xFF),
            static_cast<uint8_t>(serial & 0xFF)};
}

// Writes lower-case, dash-separated hex, a form parseMac reads back.
std::string macText(const std::array<uint8_t, 6>& mac) {
    return fmt::format("{:02x}-{:02x}-{:02x}-{:02x}-{:02x}-{:02x}", mac[0], mac[1], mac[2], mac[3], mac[4],
                       mac[5]);
}

// Syntax errors and JSON errors met while walking the tree (a missing key or a wrong type) become
// std::runtime_error. fail's own errors are not JSON exceptions, so they pass through unchanged.
Rig parseRig(const std::string& jsonText) {
    Json root;
    try {
        root = Json::parse(jsonText);
    } catch (const Json::exception& e) {
        throw std::runtime_error(std::string("not valid JSON: ") + e.what());
    }
    Rig rig;
    try {
        if (root.contains("aravis")) {
            rig.aravis = parseAravis(root.at("aravis"));
        }
        // A rig of real devices only needs no simulated ports or cameras.
        const Json empty = Json::array();
        // Without an aravis block, "ports" is required and root.at throws when it is absent. With
        // an aravis block, a missing key reads as an empty array.
        const auto& ports = rig.aravis.enabled && !root.contains("ports") ? empty : root.at("ports");
        for (size_t i = 0; i < ports.size(); ++i) {
            rig.ports.push_back(parsePort(ports.at(i), i));
        }
        const auto& cameras = rig.aravis.enabled && !root.contains("cameras") ? empty : root.at("cameras");
        for (size_t i = 0; i < cameras.size(); ++i) {
            rig.cameras.push_back(parseCamera(cameras.at(i), i, rig.ports));
        }
    } catch (const Json::exception& e) {
        throw std::runtime_error(e.what());
    }
    // Cross-entry checks run only after every entry has parsed, so a field error in any entry is
    // reported before a duplicate.
    std::set<std::pair<uint32_t, uint32_t>> portIds;
    for (const auto& port : rig.ports) {
        if (!portIds.emplace(port.deviceId, port.port).second) {
            fail("ports", fmt::format("port {}:{} is listed twice", port.deviceId, port.port));
        }
    }
    std::set<uint32_t> serials;
    // Compares the final MACs, whether they were given explicitly or derived from the serial.
    std::set<std::array<uint8_t, 6>> macs;
    for (const auto& camera : rig.cameras) {
        if (!serials.insert(camera.serial).second) {
            fail("cameras", fmt::format("serial {} is listed twice", camera.serial));
        }
        if (!macs.insert(camera.mac).second) {
            fail("cameras", fmt::format("MAC {} is used twice", macText(camera.mac)));
        }
    }
    return rig;
}

// The rig is built from JSON so that its defaults and checks are exactly those applied to a user's
// rig file.
Rig defaultRig() {
    const std::string json = R"({
      "ports": [
        { "deviceId": 1, "port": 0, "address": "192.168.101.1" },
        { "deviceId": 1, "port": 1, "address": "192.168.102.1" }
      ],
      "cameras": [
        { "serial": 21000101, "model": "QV-2300M", "adapter": { "deviceId": 1, "port": 0 },
          "ip": "192.168.101.11", "sensor": [1920, 1200], "frameRate": 60, "maxFrameRate": 160,
          "ptp": "Slave", "ptpOffsetNs": 35, "sensorTemperature": 41 },
        { "serial": 21000102, "model": "QV-2300M", "adapter": { "deviceId": 1, "port": 0 },
          "ip": "192.168.101.12", "sensor": [1920, 1200], "frameRate": 60, "maxFrameRate": 160,
          "ptp": "Slave", "ptpOffsetNs": -48, "sensorTemperature": 43 },
        { "serial": 21000203, "model": "QV-5000C", "adapter": { "deviceId": 1, "port": 1 },
          "ip": "192.168.102.13", "sensor": [2448, 2048], "frameRate": 30, "maxFrameRate": 75,
          "pixelFormats": ["BayerRG8", "BayerRG10", "BayerRG12", "BayerRG12Packed", "RGB8Packed", "YUV422Packed"],
          "ptp": "Listening", "sensorTemperature": 47 },
        { "serial": 21000204, "model": "KV-3300M", "adapter": { "deviceId": 1, "port": 1 },
          "ip": "192.168.102.14", "sensor": [2048, 1536], "frameRate": 40, "maxFrameRate": 90,
          "ptp": "Off", "sensorTemperature": 45 }
      ]
    })";
    return parseRig(json);
}

// Returns the rig held by the process-wide registry, by value.
Rig currentRig() {
    return Quorvane::detail::SimRegistry::instance().rig();
}

} // namespace quorvane_sim
