#pragma once
// The --port option of the developer programs.

#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tools {

// A TCP port from its decimal text: 1..65535, the whole text a number. Anything else throws with a message
// naming the text, so a mistyped port is never wrapped onto another server's port.
inline uint16_t parsePortArgument(const std::string& text) {
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < 1 || value > 65535) {
        throw std::runtime_error("--port takes a number from 1 to 65535, not \"" + text + "\"");
    }
    return static_cast<uint16_t>(value);
}

} // namespace tools
