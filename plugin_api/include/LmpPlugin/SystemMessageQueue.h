#pragma once
// A bounded first-in first-out queue of operator messages. The library holds one for plug-ins and for its
// own failed calls, reached through LmpPlugin::LogMessage and LmpPlugin::GetMessages; the server owns a
// second one for its own messages. The client's system-messages request drains the library's first.
//
// Server-side only: it speaks in wire records, which plug-ins never see, so it is not installed.

#include "LmpPlugin/Export.h"
#include "LmpPlugin/LogMessage.h"

#include <tessel/CommonRecords.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace LmpPlugin {

class LMP_API SystemMessageQueue {
public:
    // When full, new messages are dropped (and the drop is logged); the ones queued are kept for the client.
    static constexpr std::size_t kCapacity = 4096;

    enum class LevelPolicy {
        ClampToError, // levels outside Debug..Error are stored as Error (the library's queue)
        KeepGiven,    // levels are stored as given (the server's queue)
    };

    explicit SystemMessageQueue(LevelPolicy policy);
    ~SystemMessageQueue();
    SystemMessageQueue(const SystemMessageQueue&) = delete;
    SystemMessageQueue& operator=(const SystemMessageQueue&) = delete;

    // Writes the message to the process's default logger (Debug, Warning and Error levels only), then
    // queues it with its text cut to 255 characters. Throws std::system_error when the lock fails.
    void LogMessage(LogLevel level, const std::string& message);
    // The same for a zero-terminated text; false instead of a standard exception.
    bool LogMessage(LogLevel level, const char* message);

    // Empties out, then moves up to max of the oldest messages into it in queue order (none for max <= 0);
    // more tells whether messages remain queued.
    void GetMessages(int32_t max, std::vector<tessel::SystemMessage>& out, bool& more);

private:
    LevelPolicy policy_;
    std::mutex mutex_;
    std::deque<tessel::SystemMessage> messages_; // oldest first
};

// Drains the library's queue, as SystemMessageQueue::GetMessages does.
LMP_API void GetMessages(int32_t max, std::vector<tessel::SystemMessage>& out, bool& more);

} // namespace LmpPlugin
