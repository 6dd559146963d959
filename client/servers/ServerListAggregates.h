#pragma once
// The system-wide health figures of the global status bar, folded from the figures of each server in list
// order. Kept apart from the server list so that the folding rules can be read (and checked) on their own.

#include "devices/StatusSeverityLevel.h"
#include "servers/ServerStatus.h"

#include <vector>

namespace vela {

class Server;

// The health levels and counts that a server has and the system sums up.
struct HealthFigures {
    using Level = StatusSeverityLevel::Level;
    Level diskSpace = StatusSeverityLevel::StatusNotAvailable;
    Level memoryUsage = StatusSeverityLevel::StatusNotAvailable;
    Level cpuUsage = StatusSeverityLevel::StatusNotAvailable;
    Level ptpOffset = StatusSeverityLevel::StatusNotAvailable;
    Level temperature = StatusSeverityLevel::StatusNotAvailable;
    Level lowestCamera = StatusSeverityLevel::StatusNotAvailable;
    int largestPtpOffsetNs = 0;
    int cameras = 0;
    int openCameras = 0;
    int streamingCameras = 0;
    int droppedFrames = 0;
    int missedSaves = 0;
};

// What one server contributes, read from it at the moment of the fold.
struct ServerFigures : HealthFigures {
    ServerStatus::ServerState runState = ServerStatus::SystemDown;

    static ServerFigures of(const Server& server);
};

struct SystemFigures : HealthFigures {
    ServerStatus::ServerState lowestRunState = ServerStatus::SystemUp;
    int serversRunning = 0;
};

// Levels: the worst server wins, from not available; PTP offset and temperature are not available as soon as
// one server's are. Run state: the lowest, from SystemUp. Largest PTP offset: the first of greatest
// magnitude, sign kept. Running: servers above SystemConnecting. Counts: sums.
SystemFigures foldServerFigures(const std::vector<ServerFigures>& servers);

} // namespace vela
