#pragma once
// Messages for the operator. Each one is written to the process's log at once and queued for the client,
// which shows it in its application log. Safe to call from any thread.

#include "LmpPlugin/Export.h"

#include <cstdint>
#include <string>

namespace LmpPlugin {

enum class LogLevel : int32_t {
    Debug = 0,
    Warning = 1,
    Error = 2,
};

// Queues the message; a level outside Debug..Error writes no log line and is queued as Error.
LMP_API void LogMessage(LogLevel level, const std::string& message);

// The same for a zero-terminated text: the form for plug-ins. False when the message could not be taken
// (no text, no memory, the queue's lock failed) instead of throwing.
LMP_API bool LogMessage(LogLevel level, const char* message);

} // namespace LmpPlugin
