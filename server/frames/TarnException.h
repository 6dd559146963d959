#pragma once
// The server's own error: a runtime error that also carries a protocol result code.

#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown by frame handlers, previews, senders, the encoder and the GPU helpers. Request handlers catch it and
// put `code` and `what()` into the reply's status, so the client sees a protocol code instead of a general
// failure. Catchers of std::exception see only the text.
class TarnException : public std::runtime_error {
public:
    // code: as a rule a tessel::Error value; the message is formatted by the thrower.
    TarnException(const std::string& message, int32_t errorCode)
        : std::runtime_error(message), code(errorCode) {}

    // Read directly by the catcher; copies (rethrow across threads, stored exceptions) keep it.
    int32_t code;
};
