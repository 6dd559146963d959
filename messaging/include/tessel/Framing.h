#pragma once
// Frame of every request and reply on the request/reply connection.

#include <cstddef>
#include <cstdint>

namespace tessel {

// Largest body a request or reply may carry; a larger (or negative) announced size ends the connection.
inline constexpr int32_t kMaxBodySize = 1024 * 1024;

struct RequestHeader {
    int32_t type = 0;     // RequestType
    int32_t bodySize = 0; // bytes of request record that follow
};
static_assert(sizeof(RequestHeader) == 8);

struct ReplyHeader {
    int32_t error = 0x7FFFFFFF; // tessel::Error; laid out as tessel::Result
    char message[256] = {};
    int32_t bodySize = 0;
};
static_assert(sizeof(ReplyHeader) == 264);
static_assert(offsetof(ReplyHeader, message) == 4);
static_assert(offsetof(ReplyHeader, bodySize) == 260);

} // namespace tessel
