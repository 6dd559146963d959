#pragma once
// Bounded text copies into caller buffers, shared by the SDK libraries.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace Quorvane::detail {

// Copies at most size - 1 characters and always terminates; nothing happens for a null or empty buffer.
inline void copyText(const std::string& value, char* text, size_t size) {
    if (text == nullptr || size == 0) {
        return;
    }
    const size_t n = std::min(value.size(), size - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
}

// Entries joined by ","; an entry that would not fit into a buffer of bufferSize bytes (terminator included)
// ends the list, so a reader never sees half an entry.
inline std::string joinEntries(const std::vector<std::string>& entries, size_t bufferSize) {
    std::string joined;
    for (const auto& entry : entries) {
        const size_t grown = joined.size() + (joined.empty() ? 0 : 1) + entry.size();
        if (bufferSize != SIZE_MAX && grown + 1 > bufferSize) {
            break;
        }
        if (!joined.empty()) {
            joined += ',';
        }
        joined += entry;
    }
    return joined;
}

} // namespace Quorvane::detail
