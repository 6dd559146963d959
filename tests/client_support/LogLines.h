#pragma once
// The application log list as the tests compare it: one "level text" line per entry.

#include "log/LogMessageList.h"

#include <QStringList>

namespace vela::test {

inline QStringList logLines(const LogMessageList& log) {
    QStringList lines;
    for (const auto& entry : log.items()) {
        lines << logLevelName(entry.level()) + QLatin1Char(' ') + entry.message();
    }
    return lines;
}

// The lines written since the last call: read, then cleared.
inline QStringList takeLogLines(LogMessageList& log) {
    QStringList lines = logLines(log);
    log.clearLog();
    return lines;
}

} // namespace vela::test
