/*
 * Reads each server's health into one ServerFigures record and folds a list of such records into
 * the system's figures. ServerFigures::of copies the levels and counters from the server's status,
 * takes disk space from its storage devices and counts cameras from its camera list.
 * foldServerFigures walks the records in order and keeps a running worst level, lowest run state,
 * largest offset and sums, then clears PTP offset and temperature afterwards when any server
 * lacked them.
 */
#include "servers/ServerListAggregates.h"

#include "devices/StorageDeviceList.h"
#include "servers/Server.h"

#include <algorithm>
#include <cstdlib>

namespace vela {

namespace {

using Level = StatusSeverityLevel::Level;
constexpr Level kNotAvailable = StatusSeverityLevel::StatusNotAvailable;

} // namespace

ServerFigures ServerFigures::of(const Server& server) {
    const ServerStatus& status = *server.status();
    ServerFigures figures;
    // The storage list reports its own lowest status, which is cast to a Level here.
    figures.diskSpace = static_cast<Level>(server.storageDeviceList()->lowestStorageStatus());
    figures.memoryUsage = status.memoryUsageStatus();
    figures.cpuUsage = status.cpuUsageStatus();
    figures.ptpOffset = status.ptpOffsetStatus();
    figures.temperature = status.temperatureStatus();
    figures.lowestCamera = status.lowestCameraStatus();
    figures.largestPtpOffsetNs = status.largestPtpOffsetNs();
    figures.runState = status.serverRunState();
    // The camera count comes from the server's camera list, while the open and streaming counts
    // come from its status.
    figures.cameras = static_cast<int>(server.cameraList().size());
    figures.openCameras = status.openCameraCount();
    figures.streamingCameras = status.streamingCameraCount();
    figures.droppedFrames = status.droppedFramesTotal();
    figures.missedSaves = status.missedFramesTotal();
    return figures;
}

SystemFigures foldServerFigures(const std::vector<ServerFigures>& servers) {
    SystemFigures system;
    bool ptpMissing = false;
    bool temperatureMissing = false;
    for (const ServerFigures& server : servers) {
        system.diskSpace = StatusSeverityLevel::worse(system.diskSpace, server.diskSpace);
        system.memoryUsage = StatusSeverityLevel::worse(system.memoryUsage, server.memoryUsage);
        system.cpuUsage = StatusSeverityLevel::worse(system.cpuUsage, server.cpuUsage);
        system.lowestCamera = StatusSeverityLevel::worse(system.lowestCamera, server.lowestCamera);
        system.ptpOffset = StatusSeverityLevel::worse(system.ptpOffset, server.ptpOffset);
        system.temperature = StatusSeverityLevel::worse(system.temperature, server.temperature);
        // Missing data is tracked apart from the worse() fold and applied after the loop, so the
        // result does not hang on how worse() ranks kNotAvailable.
        ptpMissing = ptpMissing || server.ptpOffset == kNotAvailable;
        temperatureMissing = temperatureMissing || server.temperature == kNotAvailable;
        // Magnitudes are compared as long long so that abs of the most negative int cannot
        // overflow. The strict > keeps the first of equal magnitudes: offsets 300, -500, 500 give
        // -500.
        if (std::abs(static_cast<long long>(server.largestPtpOffsetNs)) >
            std::abs(static_cast<long long>(system.largestPtpOffsetNs))) {
            system.largestPtpOffsetNs = server.largestPtpOffsetNs;
        }
        // With no servers the loop never runs: the run state stays SystemUp and every count stays
        // 0.
        system.lowestRunState = std::min(system.lowestRunState, server.runState);
        // Only states ranked above SystemConnecting in the enum count as running.
        if (server.runState > ServerStatus::SystemConnecting) {
            ++system.serversRunning;
        }
        system.cameras += server.cameras;
        system.openCameras += server.openCameras;
        system.streamingCameras += server.streamingCameras;
        system.droppedFrames += server.droppedFrames;
        system.missedSaves += server.missedSaves;
    }
    // One server without PTP or temperature data leaves the system's figure without data.
    if (ptpMissing) {
        system.ptpOffset = kNotAvailable;
    }
    if (temperatureMissing) {
        system.temperature = kNotAvailable;
    }
    return system;
}

} // namespace vela
