#include "LmpPlugin/SystemMessageQueue.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>

// The library writes to spdlog's default logger, and that logger must be the server's: spdlog keeps its
// registry in its own shared library, so the server, this library and every plug-in linked against that
// shared library see one default logger. A header-only or static spdlog would give this library a registry
// of its own whose lines never reach the server's console and log file.
#if !defined(SPDLOG_COMPILED_LIB) || !defined(SPDLOG_SHARED_LIB)
#error "LmpPluginApi must link the shared spdlog library so that it shares the server's default logger"
#endif

namespace LmpPlugin {

namespace {

std::optional<spdlog::level::level_enum> logLevelOf(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    }
    return std::nullopt;
}

void writeLogLine(spdlog::level::level_enum level, std::string_view text) {
    if (spdlog::logger* logger = spdlog::default_logger_raw(); logger != nullptr) {
        logger->log(level, text);
    }
}

// The library's queue for plug-ins and for its own failed calls; it lives as long as the library is loaded
// and what is still queued at unloading is discarded.
SystemMessageQueue g_msgs{SystemMessageQueue::LevelPolicy::ClampToError};

} // namespace

SystemMessageQueue::SystemMessageQueue(LevelPolicy policy) : policy_(policy) {}

SystemMessageQueue::~SystemMessageQueue() = default;

void SystemMessageQueue::LogMessage(LogLevel level, const std::string& message) {
    const std::optional<spdlog::level::level_enum> logLevel = logLevelOf(level);
    if (logLevel) {
        writeLogLine(*logLevel, message);
    }

    // Only the library clamps: a plug-in's stray level must not reach the client as a level it cannot show,
    // while the server's own callers pass levels it knows.
    const auto storedLevel = static_cast<tessel::LogLevel>(policy_ == LevelPolicy::ClampToError && !logLevel
                                                               ? static_cast<int32_t>(LogLevel::Error)
                                                               : static_cast<int32_t>(level));

    const std::lock_guard lock{mutex_};
    if (messages_.size() >= kCapacity) {
        writeLogLine(spdlog::level::err, "Log message queue full. Skipping log.");
        return;
    }
    messages_.emplace_back(message, storedLevel);
}

bool SystemMessageQueue::LogMessage(LogLevel level, const char* message) {
    if (message == nullptr) {
        return false;
    }
    try {
        LogMessage(level, std::string{message});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void SystemMessageQueue::GetMessages(int32_t max, std::vector<tessel::SystemMessage>& out, bool& more) {
    const std::lock_guard lock{mutex_};
    out.clear();
    const std::size_t taken = max > 0 ? std::min(messages_.size(), static_cast<std::size_t>(max)) : 0;
    out.reserve(taken);
    const auto end = messages_.begin() + static_cast<std::ptrdiff_t>(taken);
    std::copy(messages_.begin(), end, std::back_inserter(out));
    messages_.erase(messages_.begin(), end);
    more = !messages_.empty();
}

void LogMessage(LogLevel level, const std::string& message) {
    g_msgs.LogMessage(level, message);
}

bool LogMessage(LogLevel level, const char* message) {
    return g_msgs.LogMessage(level, message);
}

void GetMessages(int32_t max, std::vector<tessel::SystemMessage>& out, bool& more) {
    g_msgs.GetMessages(max, out, more);
}

} // namespace LmpPlugin
