#pragma once
// Rig descriptions for the simulated camera SDK (QUORVANE_SIM_CONFIG), written by the server tests.

#include "ServerProcess.h"
#include "TempDir.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One simulated camera behind port 0 of adapter 1; `extra` adds or replaces keys of its description.
struct SimCamera {
    uint64_t serial = 0;
    uint32_t width = 64;
    uint32_t height = 64;
    std::string pixelFormat = "Mono8";
    double frameRate = 500;
    std::string model = "QV-2300M";
    nlohmann::json extra = nlohmann::json::object();
};

// The rig as JSON text: one adapter port at 192.168.{subnet}.1, the cameras at .11, .12, ... of that subnet.
inline std::string simRigJson(const std::vector<SimCamera>& cameras, int subnet) {
    const std::string prefix = "192.168." + std::to_string(subnet) + ".";
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const SimCamera& camera = cameras[i];
        nlohmann::json entry = {{"serial", camera.serial},
                                {"model", camera.model},
                                {"adapter", {{"deviceId", 1}, {"port", 0}}},
                                {"ip", prefix + std::to_string(11 + i)},
                                {"sensor", {camera.width, camera.height}},
                                {"pixelFormats", {camera.pixelFormat}},
                                {"pixelFormat", camera.pixelFormat},
                                {"frameRate", camera.frameRate},
                                {"maxFrameRate", 1000}};
        entry.update(camera.extra);
        list.push_back(std::move(entry));
    }
    nlohmann::json rig = {{"ports", {{{"deviceId", 1}, {"port", 0}, {"address", prefix + "1"}}}},
                          {"cameras", std::move(list)}};
    return rig.dump();
}

// A rig description in a file of its own, and the server options that point the simulated SDK at it. The
// file lives as long as this object: keep it beside the server.
class SimRigFile {
public:
    explicit SimRigFile(const std::string& json) { std::ofstream(path()) << json; }

    std::filesystem::path path() const { return dir_.path() / "rig.json"; }
    // The file's folder, for other files the test wants removed with it.
    const std::filesystem::path& dir() const { return dir_.path(); }
    // QUORVANE_SIM_CONFIG naming the file, beside the given environment.
    ServerProcess::Options serverOptions(std::map<std::string, std::string> environment = {}) const {
        environment["QUORVANE_SIM_CONFIG"] = path().string();
        return ServerProcess::Options{.environment = std::move(environment)};
    }

private:
    TempDir dir_;
};

} // namespace testing_support
