#pragma once
// Severity of an application log entry; a lower value is more severe.

#include <QMetaType>
#include <QString>

namespace vela {

enum class LogLevel : int {
    Fatal = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Debug = 4,
};

// "fatal" ... "debug"; empty for a value outside the enumeration.
QString logLevelName(LogLevel level);

// Health grades (StatusError 0, StatusWarning 1, better grades above) as log levels: an error grade gives
// Error, a warning grade Warning, anything else the fallback. Taking the grade as an integer keeps the log
// free of the server model that defines the grades.
LogLevel severityToLogLevel(int severity, LogLevel fallback);
template <typename Severity> LogLevel severityToLogLevel(Severity severity, LogLevel fallback) {
    return severityToLogLevel(static_cast<int>(severity), fallback);
}

} // namespace vela

Q_DECLARE_METATYPE(vela::LogLevel)
