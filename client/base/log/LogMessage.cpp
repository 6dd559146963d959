/*
 * Builds entries stamped with the local time of construction and formats them as file lines.
 */
#include "log/LogMessage.h"

#include <fmt/format.h>

namespace vela {

// The std::string text is taken as UTF-8.
LogMessage::LogMessage(LogLevel level, const std::string& message)
    : LogMessage(level, QString::fromStdString(message)) {}

LogMessage::LogMessage(LogLevel level, const QString& message)
    : message_(message), level_(level), time_(QDateTime::currentDateTime()) {}

std::string LogMessage::toLine() const {
    // The milliseconds in the stamp tell apart entries made within one second.
    return fmt::format("[{}] [{}] {}",
                       time_.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toStdString(),
                       logLevelName(level_).toStdString(), message_.toStdString());
}

} // namespace vela
