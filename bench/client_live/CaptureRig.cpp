/*
 * Builds the benchmark's capture side and connects it to the client. The constructor starts one
 * test server process per server, each with a rig file from rigJson and a port. connect then adds
 * every process to the client's server list and waits for each server to report it is up. It
 * adopts each server's cameras, with CPU numbers from spreadCpus when a spread is asked for, and
 * finally waits until every adopted camera streams with thumbnails. serialOf and adapterOf give a
 * camera the same serial and port in the rig file and at adoption.
 */
#include "CaptureRig.h"

#include "Adoption.h"
#include "OwnCpus.h"

#include "cameras/Camera.h"
#include "cameras/CameraStatus.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerList.h"
#include "servers/ServerStatus.h"

#include <nlohmann/json.hpp>

#include <QtTest>

#include <algorithm>

namespace livebench {

namespace {

// Eight cameras share one adapter port, so camera 9 sits on port 1 in slot 1.
constexpr int kCamerasPerPort = 8;

// Serial of camera `camera` of server `index`: 5100 0000 + server x 1000 + port x 100 + camera, eight digits.
uint32_t serialOf(int index, int camera) {
    // Example: server 2, camera 11 is port 1, slot 3, giving 51000000 + 2000 + 100 + 3 + 1 =
    // 51002104; the +1 makes slots count from one.
    return static_cast<uint32_t>(51000000 + index * 1000 + (camera / kCamerasPerPort) * 100 +
                                 camera % kCamerasPerPort + 1);
}

QString adapterOf(int camera) {
    // The port index follows the same split as serialOf and rigJson, so adoption names the adapter
    // the rig file gave the camera.
    return QStringLiteral("ZYT 1:%1").arg(camera / kCamerasPerPort);
}

} // namespace

CpuChoice spreadCpus(const std::vector<int>& cpus, int servers, int cpuOffset, int server, int camera) {
    const int count = static_cast<int>(cpus.size());
    // With no usable CPUs both numbers fall back to 0.
    if (count == 0) {
        return {0, 0};
    }
    // As the client's rule on a machine of its own: the cameras on the lower half, their savers above.
    const int half = std::max(1, count / 2);
    // An offset of -1 spreads the servers evenly over the CPUs; the max calls keep the offset at
    // least 1 when there are no servers or fewer CPUs than servers.
    const int offset = cpuOffset < 0 ? std::max(1, count / std::max(1, servers)) : cpuOffset;
    const int first = server * offset;
    const int lower = camera % half;
    // Example: 16 CPUs and 4 servers give half 8 and offset 4; server 1, camera 10 has first 4 and
    // lower 2, so it streams on cpus[6] and saves on cpus[14]. With one CPU the save is not moved
    // by half and shares the stream CPU.
    return {cpus[static_cast<std::size_t>((first + lower) % count)],
            cpus[static_cast<std::size_t>((first + (count >= 2 ? half : 0) + lower) % count)]};
}

std::string rigJson(int index, int cameras) {
    // Subnets 192.168.(60 + 2 x server + port).0/24 keep the servers' simulated addresses apart.
    nlohmann::json ports = nlohmann::json::array();
    // Rounds up so a partial last group still gets a port: 16 cameras give 2 ports, 17 give 3.
    const int portCount = (cameras + kCamerasPerPort - 1) / kCamerasPerPort;
    for (int port = 0; port < portCount; ++port) {
        ports.push_back({{"deviceId", 1},
                         {"port", port},
                         {"address", "192.168." + std::to_string(60 + 2 * index + port) + ".1"}});
    }
    nlohmann::json list = nlohmann::json::array();
    for (int camera = 0; camera < cameras; ++camera) {
        const int port = camera / kCamerasPerPort;
        const int slot = camera % kCamerasPerPort;
        nlohmann::json entry = {
            {"serial", serialOf(index, camera)},
            {"adapter", {{"deviceId", 1}, {"port", port}}},
            {"ip", "192.168." + std::to_string(60 + 2 * index + port) + "." + std::to_string(11 + slot)}};
        // update merges the model's keys into the entry: slots 3 and 7 get the BayerRG8 model,
        // slot 6 the 2048 x 1536 Mono8 one, and the other five the 1920 x 1200 one.
        if (slot == 3 || slot == 7) {
            entry.update({{"model", "QV-5000C"},
                          {"sensor", {2448, 2048}},
                          {"pixelFormats", {"BayerRG8"}},
                          {"pixelFormat", "BayerRG8"},
                          {"frameRate", 25},
                          {"maxFrameRate", 75}});
        } else if (slot == 6) {
            entry.update({{"model", "KV-3300M"},
                          {"sensor", {2048, 1536}},
                          {"pixelFormats", {"Mono8"}},
                          {"pixelFormat", "Mono8"},
                          {"frameRate", 30},
                          {"maxFrameRate", 90}});
        } else {
            entry.update({{"model", "QV-2300M"},
                          {"sensor", {1920, 1200}},
                          {"pixelFormats", {"Mono8"}},
                          {"pixelFormat", "Mono8"},
                          {"frameRate", 30},
                          {"maxFrameRate", 160}});
        }
        list.push_back(std::move(entry));
    }
    return nlohmann::json{{"ports", std::move(ports)}, {"cameras", std::move(list)}}.dump();
}

CaptureRig::CaptureRig(const RigShape& shape) : shape_(shape), cpus_(testing_support::ownCpus()) {
    for (int index = 0; index < shape_.servers; ++index) {
        testing_support::ClientTestServer::Options options;
        options.rigJson = rigJson(index, shape_.camerasPerServer);
        // A basePort of 0 leaves every server on a free port; otherwise server i asks for basePort
        // + i.
        options.port = shape_.basePort == 0 ? uint16_t{0} : static_cast<uint16_t>(shape_.basePort + index);
        if (options.port != 0 && testing_support::isListening(options.port)) {
            // Someone else's server holds it; a free port serves as well.
            options.port = 0;
        }
        // The rig owns each process object, so the servers last as long as the rig does.
        processes_.push_back(std::make_unique<testing_support::ClientTestServer>(std::move(options)));
    }
}

std::vector<pid_t> CaptureRig::serverPids() {
    std::vector<pid_t> pids;
    for (auto& process : processes_) {
        // Follows processes_ order, so pid i belongs to server i.
        pids.push_back(process->process().pid());
    }
    return pids;
}

bool CaptureRig::connect(vela::ServerList* list, int timeoutMs) {
    std::vector<vela::Server*> servers;
    for (std::size_t index = 0; index < processes_.size(); ++index) {
        // A process that never became ready ends connect at once, and no server after it is added.
        if (!processes_[index]->ready()) {
            failure_ = QStringLiteral("capture server %1 did not start").arg(index);
            return false;
        }
        // The list is expected to append the new server. Comparing counts before and after catches
        // an add it refused, and `before` is then the new server's index.
        const int before = list->serverObjects().size();
        list->userAddServer(QStringLiteral("127.0.0.1"), processes_[index]->port());
        if (list->serverObjects().size() != before + 1) {
            failure_ = QStringLiteral("the server list did not take server %1").arg(index);
            return false;
        }
        servers.push_back(list->serverObjects().at(before));
    }
    // Every server is added before any is awaited, so their start-ups overlap. Each wait gets the
    // full timeoutMs, so connect can take up to (servers + 1) x timeoutMs.
    for (std::size_t index = 0; index < servers.size(); ++index) {
        vela::Server* server = servers[index];
        if (!QTest::qWaitFor(
                [server] { return server->status()->serverRunState() == vela::ServerStatus::SystemUp; },
                timeoutMs)) {
            failure_ = QStringLiteral("server %1 did not come up").arg(index);
            return false;
        }
        server->info()->setInitialStreamSetting(vela::Camera::StreamWithThumbnail);
        // A cpuOffset of 0 keeps the client's own CPU rule; any other value, -1 included, spreads.
        const bool spread = shape_.cpuOffset != 0;
        if (spread) {
            // The client then opens each camera on the numbers it holds, set below before its first open.
            server->info()->setAutoConfigureCpus(false);
        }
        for (int camera = 0; camera < shape_.camerasPerServer; ++camera) {
            const uint32_t serial = serialOf(static_cast<int>(index), camera);
            vela::Camera* adopted = vela::test::adoptCamera(server, adapterOf(camera), serial);
            if (adopted == nullptr) {
                failure_ = QStringLiteral("camera %1 was not reported").arg(serial);
                return false;
            }
            if (spread) {
                const CpuChoice cpus =
                    spreadCpus(cpus_, shape_.servers, shape_.cpuOffset, static_cast<int>(index), camera);
                // Stream and preview share one CPU, since CpuChoice carries only two numbers.
                adopted->setCpuAssignment(cpus.stream, cpus.stream, cpus.save);
            }
            // cameras_ keeps adoption order: server by server, camera by camera.
            cameras_ << adopted;
        }
    }
    // Polls until every camera streams with its thumbnail active or timeoutMs passes; one lagging
    // camera fails the whole connect.
    const bool streaming = QTest::qWaitFor(
        [this] {
            for (vela::Camera* camera : std::as_const(cameras_)) {
                if (!camera->status()->isStreaming() || !camera->status()->isThumbnailActive()) {
                    return false;
                }
            }
            return true;
        },
        timeoutMs);
    if (!streaming) {
        failure_ = QStringLiteral("not every camera streams with its thumbnail");
    }
    return streaming;
}

} // namespace livebench
