#pragma once
// The capture side of the live-view benchmark: real LumoraProServer processes on loopback ports, each with a
// rig file of simulated cameras, added to the client's server list as the operator adds them, their cameras
// adopted (into the first display group) and streaming with thumbnails.

#include "ClientTestServer.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vela {
class Camera;
class Server;
class ServerList;
} // namespace vela

namespace livebench {

struct RigShape {
    int servers = 4;
    int camerasPerServer = 16; // split over two adapter ports
    uint16_t basePort = 6765;  // server i listens on basePort + i (a free port when taken); 0: free ports
    // The bench's servers share one machine where an operator's rig has one server per machine. The client
    // pins camera i of every server to CPU i % (cores / 2) (its save thread to the upper half), so on one
    // machine all servers' cameras would crowd the same CPUs. With a spread, server s gets that rule on the
    // CPUs this process may use, turned by s x cpuOffset places: -1 spreads them evenly (usable CPUs /
    // servers), 0 leaves the client's own rule (every server on the same CPUs, all of the machine's).
    int cpuOffset = -1;
};

// Stream (and preview) CPU and save CPU of camera `camera` of server `server` in a spread rig, from `cpus`
// (the CPUs the bench may use, in order) and the offset between servers (-1: cpus / servers).
struct CpuChoice {
    int stream;
    int save;
};
CpuChoice spreadCpus(const std::vector<int>& cpus, int servers, int cpuOffset, int server, int camera);

// The rig file of server `index`: a realistic mix per eight cameras of one port: five 1920 x 1200 Mono8 at
// 30 fps, two 2448 x 2048 BayerRG8 at 25 fps and one 2048 x 1536 Mono8 at 30 fps.
std::string rigJson(int index, int cameras);

class CaptureRig {
public:
    // Starts the servers (they live until the rig goes: destroy it after the list's server objects).
    explicit CaptureRig(const RigShape& shape);

    // Adds every server to `list` (which owns the server objects) and adopts its cameras; waits until every
    // camera streams with its thumbnail on. False, with failure() saying why, when something did not come.
    bool connect(vela::ServerList* list, int timeoutMs);

    const QString& failure() const { return failure_; }
    const QList<vela::Camera*>& cameras() const { return cameras_; }
    std::vector<pid_t> serverPids();

private:
    RigShape shape_;
    std::vector<int> cpus_; // the CPUs the bench may use, for a spread rig
    std::vector<std::unique_ptr<testing_support::ClientTestServer>> processes_;
    QList<vela::Camera*> cameras_; // owned by their servers
    QString failure_;
};

} // namespace livebench
