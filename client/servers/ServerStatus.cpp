/*
 * Keeps one server's load figures and run state, and turns them into severity levels that QML
 * reads. The setters store the figures from status replies and emit only on a real change. CPU and
 * memory change signals run the matching check slot at once, inside the emit. Each check grades
 * against the settings' thresholds, logs a level only when it worsens, and stores it through
 * setLevel. Temperature grading remembers a level per device identity, so a device that stays hot
 * is logged once, while the camera counts and totals are recomputed from the health source at each
 * read.
 */
#include "servers/ServerStatus.h"

#include "settings/AppSettings.h"

#include <QMetaEnum>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace vela {

namespace {

using Level = StatusSeverityLevel::Level;
// The starting value of every worse() fold and the level given to figures of a server that is not
// connected.
constexpr Level kNotAvailable = StatusSeverityLevel::StatusNotAvailable;

// Only these two levels produce health lines; acceptable and not available never do.
bool isHealthWarning(Level level) {
    return level == StatusSeverityLevel::StatusError || level == StatusSeverityLevel::StatusWarning;
}

QString stateName(ServerStatus::ServerState state) {
    return QString::fromLatin1(QMetaEnum::fromType<ServerStatus::ServerState>().valueToKey(state));
}

// Grades the temperature of each device that `counts` admits and remembers it per device, so a device that
// stays hot is reported once. Devices that left the server are forgotten; with no devices at all the
// remembered levels stay as they are. `report` receives each device whose level fell to warning or error,
// with that level.
template <typename Device, typename Counts, typename Report>
Level gradeTemperatures(const std::vector<Device>& devices, QHash<const void*, Level>& remembered,
                        const ThresholdPair& thresholds, Counts counts, Report report) {
    Level result = kNotAvailable;
    if (devices.empty()) {
        return result;
    }
    // Devices are matched by their identity pointer, not by name.
    std::unordered_set<const void*> present;
    for (const auto& device : devices) {
        present.insert(device.identity);
    }
    for (auto it = remembered.begin(); it != remembered.end();) {
        // erase() returns the next iterator, which keeps the walk valid while entries are removed.
        it = present.count(it.key()) != 0 ? std::next(it) : remembered.erase(it);
    }
    for (const auto& device : devices) {
        // A device that is not counted keeps its remembered level and has no part in the result.
        if (!counts(device)) {
            continue;
        }
        // A device that does not measure reports 0 or less: not available rather than cold.
        const Level level =
            device.temperature <= 0.0
                ? kNotAvailable
                : StatusSeverityLevel::grade(device.temperature, thresholds.warning, thresholds.error);
        // Lower levels are worse here. A device seen for the first time is compared with not
        // available, so a first warning is reported. A device remembered at warning is reported
        // again only if it drops further, to error.
        if (isHealthWarning(level) && level < remembered.value(device.identity, kNotAvailable)) {
            report(device, level);
        }
        // The level is stored even when it improves, so error, then acceptable, then error again
        // gives two log lines.
        remembered.insert(device.identity, level);
        // The result is the worst level over the counted devices, or not available when none was
        // counted.
        result = StatusSeverityLevel::worse(result, level);
    }
    return result;
}

} // namespace

ServerStatus::ServerStatus(const ApplicationContext& context, ServerHealthSource& server, QObject* parent)
    : QObject(parent), context_(context), server_(server) {
    // A direct connection runs the check before the setter returns, so the stored level already
    // follows the new figure.
    connect(this, &ServerStatus::cpuUsageChanged, this, &ServerStatus::checkCpuUsage, Qt::DirectConnection);
    connect(this, &ServerStatus::memoryUsageChanged, this, &ServerStatus::checkMemoryUsage,
            Qt::DirectConnection);
}

int ServerStatus::memoryUsage() const {
    // Guards the division below, and a reset to 0/0 reads as 0%.
    if (totalMemoryMB_ == 0) {
        return 0;
    }
    // A reply with more free than total memory reads as nothing in use, not as a wrapped-around figure.
    const uint64_t used = totalMemoryMB_ > freeMemoryMB_ ? totalMemoryMB_ - freeMemoryMB_ : 0;
    // Integer percent, truncated: a total of 16000 MB with 4000 MB free gives 12000 * 100 / 16000
    // = 75.
    return static_cast<int>(used * 100 / totalMemoryMB_);
}

int ServerStatus::openCameraCount() const {
    const auto cameras = server_.camerasForHealth();
    return static_cast<int>(
        std::count_if(cameras.begin(), cameras.end(), [](const auto& c) { return c.isOpen; }));
}

int ServerStatus::droppedFramesTotal() const {
    int total = 0;
    for (const auto& camera : server_.camerasForHealth()) {
        total += camera.droppedFrameCount;
    }
    return total;
}

int ServerStatus::missedFramesTotal() const {
    int total = 0;
    for (const auto& camera : server_.camerasForHealth()) {
        total += camera.missedSaveCount;
    }
    return total;
}

int ServerStatus::streamingCameraCount() const {
    const auto cameras = server_.camerasForHealth();
    return static_cast<int>(
        std::count_if(cameras.begin(), cameras.end(), [](const auto& c) { return c.isStreaming; }));
}

ServerStatus::Level ServerStatus::runStateStatus() const {
    switch (runState_) {
    case SystemDown:
        return StatusSeverityLevel::StatusError;
    case SystemConnecting:
    case SystemUpdating:
        return StatusSeverityLevel::StatusWarning;
    case SystemUp:
        return StatusSeverityLevel::StatusAcceptable;
    }
    // Reached only for a value outside the four enumerators.
    return StatusSeverityLevel::StatusError;
}

QString ServerStatus::description() const {
    return stateName(runState_);
}

void ServerStatus::setServerRunState(ServerState state) {
    // An unchanged state logs nothing and emits nothing.
    if (state == runState_) {
        return;
    }
    // The message is built before the assignment below, so it can still name the old state.
    server_.logServerLine(LogLevel::Debug,
                          QString::fromStdString(fmt::format("server state change from {} to {}",
                                                             stateName(runState_).toStdString(),
                                                             stateName(state).toStdString())));
    // This is set before the resets below. The checks that setCpuUsage and setMemory trigger then
    // see a server that is not connected and grade not available.
    runState_ = state;
    // Covers SystemDown and SystemConnecting, values 0 and 1.
    if (state <= SystemConnecting) {
        // The figures of a server that is not connected mean nothing; the checks grade them not available.
        setCpuUsage(0);
        setMemory(0, 0);
        setLargestPtpOffsetNs(0);
        // These levels are set explicitly because a setter whose figure is already 0 skips its
        // emit, and then its check never runs. The temperature and streaming levels have no setter
        // that would reset them.
        setLevel(memoryUsageStatus_, kNotAvailable, &ServerStatus::memoryUsageStatusChanged);
        setLevel(cpuUsageStatus_, kNotAvailable, &ServerStatus::cpuUsageStatusChanged);
        setLevel(ptpOffsetStatus_, kNotAvailable, &ServerStatus::ptpOffsetStatusChanged);
        setLevel(temperatureStatus_, kNotAvailable, &ServerStatus::temperatureStatusChanged);
        setLevel(lowestCameraStatus_, kNotAvailable, &ServerStatus::streamingStatusChanged);
    }
    // Listeners get runStateChanged after the resets. Only Down and Up add a signal of their own;
    // Connecting and Updating emit nothing more.
    emit runStateChanged();
    if (state == SystemDown) {
        emit serverDisconnected();
    } else if (state == SystemUp) {
        emit serverFullyUp();
    }
}

void ServerStatus::setCpuUsage(int percent) {
    if (percent == cpuUsage_) {
        return;
    }
    cpuUsage_ = percent;
    emit cpuUsageChanged();
}

void ServerStatus::setMemory(uint64_t freeMB, uint64_t totalMB) {
    // Both figures must match for the update to be skipped.
    if (freeMB == freeMemoryMB_ && totalMB == totalMemoryMB_) {
        return;
    }
    freeMemoryMB_ = freeMB;
    totalMemoryMB_ = totalMB;
    emit memoryUsageChanged();
}

void ServerStatus::setThumbnailBandwidthKbps(int kbps) {
    thumbnailBandwidthKbps_ = kbps;
    emit thumbnailBandwidthKbpsChanged();
}

void ServerStatus::checkCpuUsage() {
    const Level level =
        !isConnected() ? kNotAvailable
                       : StatusSeverityLevel::grade(cpuUsage_ / 100.0, context_.settings->cpuPercent.warning,
                                                    context_.settings->cpuPercent.error);
    // The log step compares against the level still stored, so it must come before setLevel.
    logWorsening(cpuUsageStatus_, level, QString::fromStdString(fmt::format("Cpu usage = {}%", cpuUsage_)));
    setLevel(cpuUsageStatus_, level, &ServerStatus::cpuUsageStatusChanged);
}

void ServerStatus::checkMemoryUsage() {
    Level level = kNotAvailable;
    // The figures are whole MB; as 32-bit numbers they hold any machine's memory.
    const auto totalMB = static_cast<int32_t>(totalMemoryMB_);
    const auto freeMB = static_cast<int32_t>(freeMemoryMB_);
    if (isConnected()) {
        // A connected server that reports no total is graded acceptable, not as a division by
        // zero.
        level = totalMB == 0 ? StatusSeverityLevel::StatusAcceptable
                             : StatusSeverityLevel::grade(static_cast<double>(totalMB - freeMB) / totalMB,
                                                          context_.settings->memoryPercent.warning,
                                                          context_.settings->memoryPercent.error);
    }
    if (totalMB != 0) {
        // Example: a total of 65536 MB with 16384 MB free logs "Memory usage = 48/64 GB (75.00%)".
        // The GB figures are truncated integer divisions by 1024.
        logWorsening(
            memoryUsageStatus_, level,
            QString::fromStdString(fmt::format("Memory usage = {}/{} GB ({:.2f}%)", (totalMB - freeMB) / 1024,
                                               totalMB / 1024, (totalMB - freeMB) * 100.0 / totalMB)));
    }
    setLevel(memoryUsageStatus_, level, &ServerStatus::memoryUsageStatusChanged);
}

void ServerStatus::checkPtpOffsets() {
    const auto cameras = server_.camerasForHealth();
    // A single closed camera, or one without an offset, makes the whole level not available and
    // leaves the largest offset at 0.
    const bool unavailable =
        cameras.empty() || std::any_of(cameras.begin(), cameras.end(), [](const auto& c) {
            return !c.isOpen || c.ptpNsOffset == CameraHealth::kNoPtpOffsetNs;
        });
    Level level = kNotAvailable;
    int32_t largest = 0;
    if (!unavailable) {
        // Among equal magnitudes the first camera wins; the sign stays.
        for (const auto& camera : cameras) {
            // The strict comparison is what lets the first camera win. For offsets of -1500, 900
            // and 1500 ns, the largest is -1500.
            if (std::llabs(camera.ptpNsOffset) > std::llabs(largest)) {
                largest = camera.ptpNsOffset;
            }
        }
        // Nanoseconds divided by 1000 give microseconds: -1500 ns is graded as 1.5.
        level = StatusSeverityLevel::grade(std::abs(largest / 1000.0), context_.settings->ptpOffset.warning,
                                           context_.settings->ptpOffset.error);
    }
    setLevel(ptpOffsetStatus_, level, &ServerStatus::ptpOffsetStatusChanged);
    setLargestPtpOffsetNs(largest);
}

void ServerStatus::updateTemperatureStatus() {
    // Cameras first, so their lines come before the adapters' lines.
    const Level cameras = cameraTemperatureLevel();
    const Level nics = nicTemperatureLevel();
    // Not available only when neither cameras nor adapters gave a level.
    setLevel(temperatureStatus_, StatusSeverityLevel::worse(cameras, nics),
             &ServerStatus::temperatureStatusChanged);
}

void ServerStatus::findStreamingStatus() {
    Level lowest = kNotAvailable;
    for (const auto& camera : server_.camerasForHealth()) {
        // The worst streaming level over all cameras; with no cameras it stays not available.
        lowest = StatusSeverityLevel::worse(lowest, camera.streamingStatus);
    }
    setLevel(lowestCameraStatus_, lowest, &ServerStatus::streamingStatusChanged);
}

ServerStatus::Level ServerStatus::cameraTemperatureLevel() {
    // Closed cameras report no temperature and keep the level they had.
    return gradeTemperatures(
        server_.camerasForHealth(), cameraTemperatureLevels_, context_.settings->camTemperature,
        [](const CameraHealth& camera) { return camera.isOpen; },
        [this](const CameraHealth& camera, Level level) {
            server_.logServerLine(
                severityToLogLevel(level, LogLevel::Info),
                QString::fromStdString(fmt::format("Camera {} temperature: {}°C",
                                                   camera.screenName.toStdString(), camera.temperature)));
        });
}

ServerStatus::Level ServerStatus::nicTemperatureLevel() {
    return gradeTemperatures(
        server_.nicsForHealth(), nicTemperatureLevels_, context_.settings->nicTemperature,
        [](const NicHealth&) { return true; },
        [this](const NicHealth& nic, Level level) {
            server_.logServerLine(
                severityToLogLevel(level, LogLevel::Info),
                QString::fromStdString(
                    fmt::format("Interface {} temperature: {}°C", nic.name.toStdString(), nic.temperature)));
        });
}

void ServerStatus::setLevel(Level& member, Level level, void (ServerStatus::*notify)()) {
    if (member == level) {
        return;
    }
    member = level;
    // The notify signal is called through a member-function pointer, so one helper serves every
    // level.
    emit(this->*notify)();
}

void ServerStatus::setLargestPtpOffsetNs(int32_t offsetNs) {
    if (offsetNs == largestPtpOffsetNs_) {
        return;
    }
    largestPtpOffsetNs_ = offsetNs;
    emit largestPtpOffsetChanged();
}

void ServerStatus::logWorsening(Level before, Level after, const QString& message) {
    // Example: acceptable to warning logs, while error to warning, or warning to warning, logs
    // nothing.
    if (isHealthWarning(after) && after < before) {
        server_.logServerLine(severityToLogLevel(after, LogLevel::Info), message);
    }
}

} // namespace vela
