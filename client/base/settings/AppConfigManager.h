#pragma once
// The client's single settings object: the persistent application settings (read from appSettings.json at
// construction, written back at destruction), the lists of camera parameters whose editors are disabled
// (disabledParameters.json in the configuration folder), the application log with its two models and the
// per-start log file, and the ApplicationContext handed to every model.
//
// GUI thread only. Created first and deleted last by the back end, since models keep a pointer to its
// context.

#include "log/LogMessageLevelFilterProxyModel.h"
#include "log/LogMessageList.h"
#include "log/LogMessageListModel.h"
#include "settings/AppSettings.h"
#include "settings/ApplicationContext.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace vela {

class AppConfigManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        int thumbnailDisplayFrameRate READ thumbnailDisplayFrameRate NOTIFY thumbnailDisplayFrameRateChanged)
    Q_PROPERTY(
        int playbackDisplayFrameRate READ playbackDisplayFrameRate NOTIFY playbackDisplayFrameRateChanged)
    Q_PROPERTY(vela::LogMessageList* logList READ logList CONSTANT)
    Q_PROPERTY(vela::LogMessageLevelFilterProxyModel* logListProxyModel READ logListProxyModel CONSTANT)
    Q_PROPERTY(bool groupsLocked READ groupsLocked WRITE setGroupsLocked NOTIFY groupsLockedChanged)
    Q_PROPERTY(int ptpGateTimeOffset READ ptpGateTimeOffset WRITE setPtpGateTimeOffset NOTIFY
                   ptpGateTimeOffsetChanged)

public:
    explicit AppConfigManager(QObject* parent = nullptr);
    ~AppConfigManager() override;

    // Borrowed by the models for the manager's lifetime.
    ApplicationContext& applicationContext() { return context_; }

    int thumbnailDisplayFrameRate() const { return settings_.displaySettings.liveDisplayRate; }
    int playbackDisplayFrameRate() const { return settings_.displaySettings.playbackDisplayRate; }
    LogMessageList* logList() const { return logList_; }
    LogMessageLevelFilterProxyModel* logListProxyModel() const { return proxyModel_; }
    bool groupsLocked() const { return groupsLocked_; }
    void setGroupsLocked(bool locked);
    int ptpGateTimeOffset() const { return settings_.ptpGateTimeOffset; }
    void setPtpGateTimeOffset(int seconds);

    // The thresholds are stored as given: no order or range is imposed, and nothing is signalled.
    Q_INVOKABLE void setDiskUsageThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getDiskUsageWarningThreshold() const { return settings_.diskPercent.warning; }
    Q_INVOKABLE double getDiskUsageErrorThreshold() const { return settings_.diskPercent.error; }
    Q_INVOKABLE void setMemoryUsageThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getMemoryUsageWarningThreshold() const { return settings_.memoryPercent.warning; }
    Q_INVOKABLE double getMemoryUsageErrorThreshold() const { return settings_.memoryPercent.error; }
    Q_INVOKABLE void setCpuUsageThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getCpuUsageWarningThreshold() const { return settings_.cpuPercent.warning; }
    Q_INVOKABLE double getCpuUsageErrorThreshold() const { return settings_.cpuPercent.error; }
    Q_INVOKABLE void setPtpUsOffsetThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getPtpUsOffsetWarningThreshold() const { return settings_.ptpOffset.warning; }
    Q_INVOKABLE double getPtpUsOffsetErrorThreshold() const { return settings_.ptpOffset.error; }
    Q_INVOKABLE void setCamTemperatureThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getCamTemperatureWarningThreshold() const { return settings_.camTemperature.warning; }
    Q_INVOKABLE double getCamTemperatureErrorThreshold() const { return settings_.camTemperature.error; }
    Q_INVOKABLE void setNicTemperatureThreshold(double warningLevel, double errorLevel);
    Q_INVOKABLE double getNicTemperatureWarningThreshold() const { return settings_.nicTemperature.warning; }
    Q_INVOKABLE double getNicTemperatureErrorThreshold() const { return settings_.nicTemperature.error; }

    Q_INVOKABLE void setThumbnailDisplayFrameRate(int displayFrameRate);
    Q_INVOKABLE void setPlaybackDisplayFrameRate(int playbackDisplayFrameRate);
    Q_INVOKABLE int getPlaybackImageFactor() const { return settings_.displaySettings.playbackImageFactor; }
    Q_INVOKABLE void setPlaybackImageFactor(int imageFactor);
    Q_INVOKABLE void setVisibleGenICamSettings(std::vector<std::string> visibleSettings);

    // Whole-name, case-sensitive membership in the lists of disabledParameters.json.
    Q_INVOKABLE bool shouldDisableParamAlways(QString paramName) const;
    Q_INVOKABLE bool shouldDisableParamDuringStream(QString paramName) const;
    Q_INVOKABLE bool shouldDisableParamDuringStreamPtp(QString paramName) const;
    Q_INVOKABLE bool shouldDisableParamDuringRecord(QString paramName) const;

signals:
    void thumbnailDisplayFrameRateChanged();
    void playbackDisplayFrameRateChanged();
    void playbackImageFactorChanged();
    void groupsLockedChanged();
    void ptpGateTimeOffsetChanged();

private:
    void loadSettings();
    void loadDisabledParameters();
    void saveSettings();

    AppSettings settings_;
    LogMessageList* logList_ = nullptr; // child
    ApplicationContext context_;
    LogMessageListModel* listModel_ = nullptr;              // child
    LogMessageLevelFilterProxyModel* proxyModel_ = nullptr; // child
    std::vector<std::string> disabledAlways_;
    std::vector<std::string> disabledStreaming_;
    std::vector<std::string> disabledStreamingPtp_;
    std::vector<std::string> disabledRecording_;
    bool groupsLocked_ = true; // true at every start, never stored
    // Set when appSettings.json exists but could not be read: the operator's file is kept, not replaced by
    // the defaults this run falls back to.
    bool keepSettingsFile_ = false;
};

} // namespace vela
