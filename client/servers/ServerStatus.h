#pragma once
// How one capture server is doing: its run state as the server session drives it, the CPU and memory load
// and thumbnail bandwidth of its status replies, and health levels graded against the thresholds of the
// application settings. A health line goes to the log only when a level falls to warning or error, never
// when it improves. QML reads it as a server's `status`. Lives on the GUI thread.
//
// The cameras' status objects relay their changes here (stateChanged to openCameraCountChanged, dropped and
// missed-save counts to the totals' signals, streamingStatusChanged to findStreamingStatus), and the session
// connects its camerasRemovedFromSystem to findStreamingStatus.

#include "devices/StatusSeverityLevel.h"
#include "servers/ServerHealthSource.h"
#include "settings/ApplicationContext.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

namespace vela {

class ServerStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(int cpuUsage READ cpuUsage NOTIFY cpuUsageChanged)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level cpuUsageStatus READ cpuUsageStatus NOTIFY cpuUsageStatusChanged)
    Q_PROPERTY(int totalMemoryMB READ totalMemoryMB NOTIFY memoryUsageChanged)
    Q_PROPERTY(int freeMemoryMB READ freeMemoryMB NOTIFY memoryUsageChanged)
    Q_PROPERTY(int memoryUsage READ memoryUsage NOTIFY memoryUsageChanged)
    Q_PROPERTY(int thumbnailBandwidthKbps READ thumbnailBandwidthKbps NOTIFY thumbnailBandwidthKbpsChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level memoryUsageStatus READ memoryUsageStatus NOTIFY
                   memoryUsageStatusChanged)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level ptpOffsetStatus READ ptpOffsetStatus NOTIFY ptpOffsetStatusChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level temperatureStatus READ temperatureStatus NOTIFY
                   temperatureStatusChanged)
    Q_PROPERTY(int largestPtpOffsetNs READ largestPtpOffsetNs NOTIFY largestPtpOffsetChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level lowestCameraStatus READ lowestCameraStatus NOTIFY
                   streamingStatusChanged)
    Q_PROPERTY(int openCameraCount READ openCameraCount NOTIFY openCameraCountChanged)
    Q_PROPERTY(int droppedFramesTotal READ droppedFramesTotal NOTIFY droppedFramesTotalChanged)
    Q_PROPERTY(int missedFramesTotal READ missedFramesTotal NOTIFY missedSaveTotalChanged)
    Q_PROPERTY(vela::ServerStatus::ServerState serverRunState READ serverRunState NOTIFY runStateChanged)
    Q_PROPERTY(vela::StatusSeverityLevel::Level runStateStatus READ runStateStatus NOTIFY runStateChanged)
    Q_PROPERTY(QString description READ description NOTIFY runStateChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY runStateChanged)
    Q_PROPERTY(bool isConfigurable READ isConfigurable NOTIFY runStateChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY runStateChanged)
    Q_PROPERTY(bool isConnectedButNotUpdating READ isConnectedButNotUpdating NOTIFY runStateChanged)
    Q_PROPERTY(bool dataValid READ dataValid NOTIFY runStateChanged)

public:
    using Level = StatusSeverityLevel::Level;

    enum ServerState {
        SystemDown = 0,
        SystemConnecting = 1,
        SystemUpdating = 2,
        SystemUp = 3,
    };
    Q_ENUM(ServerState)

    // Reads the thresholds from context.settings and examines `server`, which must outlive this object.
    ServerStatus(const ApplicationContext& context, ServerHealthSource& server, QObject* parent = nullptr);

    int cpuUsage() const { return cpuUsage_; }
    Level cpuUsageStatus() const { return cpuUsageStatus_; }
    int totalMemoryMB() const { return static_cast<int>(totalMemoryMB_); }
    int freeMemoryMB() const { return static_cast<int>(freeMemoryMB_); }
    // Used memory in whole percent; 0 without a total.
    int memoryUsage() const;
    int thumbnailBandwidthKbps() const { return thumbnailBandwidthKbps_; }
    Level memoryUsageStatus() const { return memoryUsageStatus_; }
    Level ptpOffsetStatus() const { return ptpOffsetStatus_; }
    Level temperatureStatus() const { return temperatureStatus_; }
    int largestPtpOffsetNs() const { return largestPtpOffsetNs_; }
    Level lowestCameraStatus() const { return lowestCameraStatus_; }

    // Counted from the server's cameras at each read.
    int openCameraCount() const;
    int droppedFramesTotal() const;
    int missedFramesTotal() const;
    int streamingCameraCount() const;

    ServerState serverRunState() const { return runState_; }
    Level runStateStatus() const;
    QString description() const; // the run state's enumerator name
    bool isConnected() const { return runState_ >= SystemUpdating; }
    bool isConfigurable() const { return runState_ >= SystemUpdating; }
    bool isUpdating() const { return runState_ == SystemUpdating; }
    bool isConnectedButNotUpdating() const { return runState_ == SystemUp; }
    bool dataValid() const { return runState_ >= SystemUpdating; }

    // At SystemConnecting and below every figure returns to 0 and every level to not available.
    void setServerRunState(ServerState state);
    void setCpuUsage(int percent);
    void setMemory(uint64_t freeMB, uint64_t totalMB);
    // Emits every time: the views redraw the bandwidth at each status reply.
    void setThumbnailBandwidthKbps(int kbps);
    // PTP level and the offset of largest magnitude over the cameras; never logged.
    void checkPtpOffsets();
    // The worse of the cameras' and the adapters' temperature levels.
    void updateTemperatureStatus();

signals:
    void runStateChanged();
    void serverDisconnected();
    void serverFullyUp();
    void memoryUsageChanged();
    void memoryUsageStatusChanged();
    void cpuUsageChanged();
    void cpuUsageStatusChanged();
    void thumbnailBandwidthKbpsChanged();
    void largestPtpOffsetChanged();
    void ptpOffsetStatusChanged();
    void temperatureStatusChanged();
    void streamingStatusChanged();
    void openCameraCountChanged();
    void droppedFramesTotalChanged();
    void missedSaveTotalChanged();

public slots:
    void findStreamingStatus();
    void checkCpuUsage();
    void checkMemoryUsage();

private:
    void setLevel(Level& member, Level level, void (ServerStatus::*notify)());
    void setLargestPtpOffsetNs(int32_t offsetNs);
    // A health line for a level that fell to warning or error; nothing for any other change.
    void logWorsening(Level before, Level after, const QString& message);
    Level cameraTemperatureLevel();
    Level nicTemperatureLevel();

    ApplicationContext context_;
    ServerHealthSource& server_;
    Level cpuUsageStatus_ = StatusSeverityLevel::StatusNotAvailable;
    Level memoryUsageStatus_ = StatusSeverityLevel::StatusNotAvailable;
    int32_t cpuUsage_ = 0;
    uint64_t freeMemoryMB_ = 0;
    uint64_t totalMemoryMB_ = 0;
    int32_t thumbnailBandwidthKbps_ = 0;
    ServerState runState_ = SystemDown;
    Level ptpOffsetStatus_ = StatusSeverityLevel::StatusNotAvailable;
    int32_t largestPtpOffsetNs_ = 0;
    Level temperatureStatus_ = StatusSeverityLevel::StatusNotAvailable;
    QHash<const void*, Level> cameraTemperatureLevels_;
    QHash<const void*, Level> nicTemperatureLevels_;
    Level lowestCameraStatus_ = StatusSeverityLevel::StatusNotAvailable;
};

} // namespace vela
