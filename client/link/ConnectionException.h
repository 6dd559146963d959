/*
 * An exception for a broken request connection, whose what() puts "Connection error: " before the
 * cause. It also holds fixed cause texts, one for each step of a request or reply that can fail.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace vela {

// A broken request connection: what() is "Connection error: " and the cause.
class ConnectionException : public std::runtime_error {
public:
    explicit ConnectionException(const std::string& cause)
        : std::runtime_error("Connection error: " + cause) {}

    // These are meant as the constructor's cause; for example, kReceiveHeader gives the message
    // "Connection error: Problem receiving reply header".
    static constexpr const char* kSendRequest = "Problem sending request";
    static constexpr const char* kSendRawData = "Problem sending raw data";
    static constexpr const char* kReceiveHeader = "Problem receiving reply header";
    static constexpr const char* kBodyTooLarge = "Request body size exceeds max";
    static constexpr const char* kReceiveBody = "Problem receiving reply body";
    static constexpr const char* kReceiveRawData = "Problem receiving raw data";
};

} // namespace vela
