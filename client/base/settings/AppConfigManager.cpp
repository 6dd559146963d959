/*
 * Owns the application log list and its view models, loads the application settings and the
 * disabled-parameter lists at construction, and saves the settings at destruction. The constructor
 * connects the list to its model, routes outside log lines to it, loads the files, and opens the
 * log file last. A settings file that could not be read in full sets keepSettingsFile_, and
 * saveSettings then leaves that file alone. The setters change settings_, which saveSettings
 * writes; groupsLocked_ lives outside settings_ and is not written.
 */
#include "settings/AppConfigManager.h"

#include "files/ClientFiles.h"
#include "log/LogFileSetup.h"
#include "log/LogForwarding.h"
#include "settings/AppSettingsFile.h"

#include <QFile>
#include <QLoggingCategory>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace vela {

namespace {

// A "lumora." category, so its information and worse lines are forwarded into the log list; its
// debug lines are not.
Q_LOGGING_CATEGORY(lc, "lumora.settings")

QByteArray readWholeFile(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        // Each loader below catches this as std::exception and turns it into a log entry.
        throw std::runtime_error(fmt::format("Error reading in file {}", path.string()));
    }
    return file.readAll();
}

bool contains(const std::vector<std::string>& list, const QString& name) {
    // Compared as exact, case-sensitive UTF-8 text.
    const std::string utf8 = name.toStdString();
    return std::find(list.begin(), list.end(), utf8) != list.end();
}

// Stores the value and says whether it changed, for setters that signal only a change.
template <typename T> bool assignIfChanged(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

void setPair(ThresholdPair& pair, double warning, double error) {
    pair.warning = warning;
    pair.error = error;
}

} // namespace

AppConfigManager::AppConfigManager(QObject* parent)
    : QObject(parent), logList_(new LogMessageList(this)), context_{&settings_, logList_},
      listModel_(new LogMessageListModel(this)), proxyModel_(new LogMessageLevelFilterProxyModel(this)) {
    listModel_->setMessageList(logList_);
    // Forwarding starts before loading, so lines of the client's categories written while loading
    // reach the list.
    forwardLogTo(*logList_);
    proxyModel_->setSourceModel(listModel_);
    loadSettings();
    loadDisabledParameters();
    // The log file comes last: entries made while loading are in the view, not in the file.
    setUpLogFile(*logList_);
}

AppConfigManager::~AppConfigManager() {
    saveSettings();
    // This must come before the list is destroyed; as a child of this object, the list goes only
    // after this destructor body.
    stopForwardingLogTo(*logList_);
}

void AppConfigManager::loadSettings() {
    const std::filesystem::path path = appSettingsFilePath();
    try {
        // A missing file keeps the defaults and leaves keepSettingsFile_ unset, so the destructor
        // writes a new file if the folder exists.
        if (!std::filesystem::exists(path)) {
            return;
        }
        const QByteArray text = readWholeFile(path);
        std::vector<std::string> misfits;
        // Assigned even when misfits are reported: the mistyped parts come in empty and the rest
        // as read.
        settings_ = appSettingsFromJson(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &misfits);
        if (!misfits.empty()) {
            // Written back, the parts read as empty would lose what the operator put there.
            keepSettingsFile_ = true;
            logList_->addLog(LogLevel::Error,
                             fmt::format("Application settings file '{}' has parts of the wrong type ({}): "
                                         "they are read as empty and the file will not be overwritten.",
                                         path.string(), fmt::join(misfits, "; ")));
            return;
        }
        qCDebug(lc).noquote() << "Application settings initialized from " +
                                     QString::fromStdString(path.string());
    } catch (const std::exception& error) {
        // Starting on the defaults beats not starting; the file stays as the operator left it.
        keepSettingsFile_ = true;
        logList_->addLog(
            LogLevel::Error,
            fmt::format("Failed to load application settings from '{}': {}. Running with the default "
                        "settings; the file will not be overwritten.",
                        path.string(), error.what()));
    }
}

void AppConfigManager::loadDisabledParameters() {
    const std::filesystem::path path = configDirPath() / "disabledParameters.json";
    try {
        if (!std::filesystem::exists(path)) {
            return;
        }
        const QByteArray text = readWholeFile(path);
        // Parse errors throw nlohmann exceptions here, as do missing keys and non-string entries
        // below; all are caught as std::exception.
        const nlohmann::json root = nlohmann::json::parse(text.constData(), text.constData() + text.size());
        // In this order; the lists read before an error keep their names.
        const std::pair<const char*, std::vector<std::string>*> lists[] = {
            {"always", &disabledAlways_},
            {"streaming", &disabledStreaming_},
            {"streamingPtp", &disabledStreamingPtp_},
            {"recording", &disabledRecording_},
        };
        // A list after the failing one keeps what it held, which at construction is empty, so none
        // of its parameters are disabled.
        for (const auto& [key, list] : lists) {
            *list = root.at(key).at("parameterList").get<std::vector<std::string>>();
        }
    } catch (const std::exception& error) {
        logList_->addLog(LogLevel::Error,
                         fmt::format("Failed to load disabled parameters configuration from '{}': {}",
                                     path.string(), error.what()));
    }
}

void AppConfigManager::saveSettings() {
    const std::filesystem::path path = appSettingsFilePath();
    // The warning is in the lumora.settings category, so it also reaches the log list, which is
    // still forwarding when the destructor calls this.
    if (keepSettingsFile_) {
        qCWarning(lc).noquote() << "Application settings not saved: " +
                                       QString::fromStdString(path.string()) +
                                       " could not be read at start and is kept as it is.";
        return;
    }
    // Nothing escapes: this runs from the destructor, where a thrown exception would end the
    // process.
    try {
        // The data folder is not made here: without it the settings are simply not kept.
        if (!std::filesystem::is_directory(path.parent_path())) {
            return;
        }
        const std::string text = appSettingsToJson(settings_);
        // A false result and a thrown exception each give an Error entry.
        if (!writeFileAtomically(path, QByteArray::fromStdString(text))) {
            logList_->addLog(LogLevel::Error,
                             fmt::format("Application settings could not be saved to {}", path.string()));
        }
    } catch (const std::exception& error) {
        logList_->addLog(LogLevel::Error, fmt::format("Application settings could not be saved to {}: {}",
                                                      path.string(), error.what()));
    }
}

void AppConfigManager::setGroupsLocked(bool locked) {
    // groupsLocked_ is not part of settings_, so the change is signalled but never saved.
    if (assignIfChanged(groupsLocked_, locked)) {
        emit groupsLockedChanged();
    }
}

void AppConfigManager::setPtpGateTimeOffset(int seconds) {
    // Signals only on a change; setting the current offset again emits nothing.
    if (assignIfChanged(settings_.ptpGateTimeOffset, seconds)) {
        emit ptpGateTimeOffsetChanged();
    }
}

void AppConfigManager::setDiskUsageThreshold(double warningLevel, double errorLevel) {
    // The threshold setters overwrite both levels without comparing them and emit no signal.
    setPair(settings_.diskPercent, warningLevel, errorLevel);
}

void AppConfigManager::setMemoryUsageThreshold(double warningLevel, double errorLevel) {
    setPair(settings_.memoryPercent, warningLevel, errorLevel);
}

void AppConfigManager::setCpuUsageThreshold(double warningLevel, double errorLevel) {
    setPair(settings_.cpuPercent, warningLevel, errorLevel);
}

void AppConfigManager::setPtpUsOffsetThreshold(double warningLevel, double errorLevel) {
    setPair(settings_.ptpOffset, warningLevel, errorLevel);
}

void AppConfigManager::setCamTemperatureThreshold(double warningLevel, double errorLevel) {
    setPair(settings_.camTemperature, warningLevel, errorLevel);
}

void AppConfigManager::setNicTemperatureThreshold(double warningLevel, double errorLevel) {
    setPair(settings_.nicTemperature, warningLevel, errorLevel);
}

void AppConfigManager::setThumbnailDisplayFrameRate(int displayFrameRate) {
    // Stored in the display settings, so it is saved with the rest.
    if (assignIfChanged(settings_.displaySettings.liveDisplayRate, displayFrameRate)) {
        emit thumbnailDisplayFrameRateChanged();
    }
}

void AppConfigManager::setPlaybackDisplayFrameRate(int playbackDisplayFrameRate) {
    if (assignIfChanged(settings_.displaySettings.playbackDisplayRate, playbackDisplayFrameRate)) {
        emit playbackDisplayFrameRateChanged();
    }
}

void AppConfigManager::setPlaybackImageFactor(int imageFactor) {
    if (assignIfChanged(settings_.displaySettings.playbackImageFactor, imageFactor)) {
        emit playbackImageFactorChanged();
    }
}

void AppConfigManager::setVisibleGenICamSettings(std::vector<std::string> visibleSettings) {
    // Replaces the whole list; no signal follows.
    settings_.visibleGenICamSettings = std::move(visibleSettings);
}

bool AppConfigManager::shouldDisableParamAlways(QString paramName) const {
    // Gives false for every name when the file was missing or failed before this list was read.
    return contains(disabledAlways_, paramName);
}

bool AppConfigManager::shouldDisableParamDuringStream(QString paramName) const {
    return contains(disabledStreaming_, paramName);
}

bool AppConfigManager::shouldDisableParamDuringStreamPtp(QString paramName) const {
    return contains(disabledStreamingPtp_, paramName);
}

bool AppConfigManager::shouldDisableParamDuringRecord(QString paramName) const {
    return contains(disabledRecording_, paramName);
}

} // namespace vela
