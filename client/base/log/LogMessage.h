#pragma once
// One application log entry: level, text and the local time it was made. A value type, copied freely
// (also across threads in queued signals).

#include "log/LogLevel.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <string>

namespace vela {

class LogMessage {
public:
    LogMessage() = default; // for the meta-type system
    LogMessage(LogLevel level, const std::string& message);
    LogMessage(LogLevel level, const QString& message);

    LogLevel level() const { return level_; }
    QString message() const { return message_; }
    QDateTime time() const { return time_; }
    // "[yyyy-MM-dd hh:mm:ss.zzz] [level name] text", UTF-8.
    std::string toLine() const;

private:
    QString message_;
    LogLevel level_ = LogLevel::Info;
    QDateTime time_;
};

} // namespace vela

Q_DECLARE_METATYPE(vela::LogMessage)
