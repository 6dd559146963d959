/*
 * Finds the application data folder, trims old log files in the log subfolder or creates that
 * folder, then opens a new time-stamped file in the log list. Each failure on the way becomes an
 * entry of the list, and the client goes on without a file.
 */
#include "log/LogFileSetup.h"

#include "log/LogMessageList.h"
#include "platform/os/Paths.h"

#include <QDateTime>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace vela {

namespace {

constexpr const char* kLogFileSuffix = "_LumoraPro.log";

// Which variable gave the application data folder, for the log line that names the folder.
const char* applicationDataSource() {
    if (!platform::os::environmentVariable("APPDATA").empty()) {
        return "APPDATA";
    }
    if (!platform::os::environmentVariable("XDG_DATA_HOME").empty()) {
        return "XDG_DATA_HOME";
    }
    return "HOME";
}

} // namespace

void pruneLogFiles(const std::filesystem::path& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> logFiles;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // is_regular_file follows links, so the is_symlink test is what keeps a link to a matching
        // file out of the list.
        if (entry.is_regular_file() && !entry.is_symlink() && name.ends_with(kLogFileSuffix)) {
            logFiles.emplace_back(entry.last_write_time(), entry.path());
        }
    }
    // With the file about to be made, the folder then holds kKeptOldLogFiles + 1.
    if (logFiles.size() <= kKeptOldLogFiles + 1) {
        return;
    }
    // Newest first; the time-stamped names break ties of equal write times.
    std::sort(logFiles.begin(), logFiles.end(), [](const auto& a, const auto& b) { return a > b; });
    // At 16 files or fewer nothing is removed. Above that, e.g. 18 files sort newest first and
    // lose the three at indices 15 to 17, leaving 15.
    for (std::size_t i = kKeptOldLogFiles; i < logFiles.size(); ++i) {
        // Each removal can throw filesystem_error, which leaves the remaining old files in place
        // and reaches the caller.
        std::filesystem::remove(logFiles[i].second);
    }
}

std::filesystem::path setUpLogFile(LogMessageList& logList) {
    const std::filesystem::path base = platform::os::applicationDataFolder();
    if (base.empty()) {
        logList.addLog(
            LogLevel::Warning,
            fmt::format("The environment variable {} failed to return ANY Path. Log failed to initialize.",
                        "APPDATA"));
        return {};
    }
    const std::filesystem::path folder = base / "ZYT" / "LumoraPro" / "logs" / "vela";
    try {
        // An existing folder is trimmed before the new file joins it; a newly created one has
        // nothing to trim.
        if (std::filesystem::exists(folder)) {
            pruneLogFiles(folder);
        } else {
            std::filesystem::create_directories(folder);
        }
    } catch (const std::filesystem::filesystem_error& error) {
        // A failed clean-up should not cost this start its log; a missing folder shows when opening fails.
        logList.addLog(LogLevel::Error,
                       fmt::format("Preparing the log folder {} failed: {}", folder.string(), error.what()));
    }
    // Named from the local time to the second, so two starts in the same second get one name and,
    // since the list opens files for appending, share one file.
    const std::string name =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")).toStdString() +
        kLogFileSuffix;
    const std::filesystem::path file = folder / name;
    if (!logList.openLogFile(file)) {
        logList.addLog(LogLevel::Warning,
                       fmt::format("The log file {} could not be opened; this run logs to the view only.",
                                   file.string()));
        return {};
    }
    logList.addLog(LogLevel::Info, fmt::format("Logging to {} (application data folder from {})",
                                               file.string(), applicationDataSource()));
    return file;
}

} // namespace vela
