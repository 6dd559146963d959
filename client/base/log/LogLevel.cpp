/*
 * Names of the log levels, and the mapping of integer health grades onto them.
 */
#include "log/LogLevel.h"

namespace vela {

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Fatal:
        return QStringLiteral("fatal");
    case LogLevel::Error:
        return QStringLiteral("error");
    case LogLevel::Warning:
        return QStringLiteral("warning");
    case LogLevel::Info:
        return QStringLiteral("info");
    case LogLevel::Debug:
        return QStringLiteral("debug");
    }
    // Reached only for a value cast into the enumeration outside its five names.
    return {};
}

LogLevel severityToLogLevel(int severity, LogLevel fallback) {
    constexpr int kStatusError = 0;
    constexpr int kStatusWarning = 1;
    switch (severity) {
    case kStatusError:
        return LogLevel::Error;
    case kStatusWarning:
        return LogLevel::Warning;
    // E.g. grade 2 or -1 gives the fallback unchanged.
    default:
        return fallback;
    }
}

} // namespace vela
