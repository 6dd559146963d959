#pragma once
// Speaks the request/reply protocol to one server, one request at a time, blocking the calling thread; the
// client, tools, tests and benchmarks share this one copy. One thread uses an instance at a time.

#include "tessel/Framing.h"
#include "tessel/TcpipClient.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessel {

struct Reply {
    ReplyHeader header;
    std::vector<uint8_t> body;

    std::string message() const; // header message up to its first NUL
    template <typename T> const T& as() const { return *reinterpret_cast<const T*>(body.data()); }
};

class ProtocolClient : public CTcpipClient {
public:
    // Connects, retrying until the server accepts or the time runs out; false then.
    bool connect(uint16_t port, const std::string& host = "127.0.0.1",
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();

    // Time-out of every following receive; zero waits for ever (the default of the transport).
    void setReceiveTimeout(std::chrono::milliseconds timeout);

    bool sendRequest(int32_t type, const void* body, int32_t bodySize);
    template <typename T> bool sendRequest(int32_t type, const T& record) {
        return sendRequest(type, &record, static_cast<int32_t>(sizeof(T)));
    }
    // Requests without a record carry one zero byte.
    bool sendEmptyRequest(int32_t type);

    // One reply (header and body); nothing on failure or time-out.
    std::optional<Reply> receiveReply();
    // Exactly n raw bytes that follow a reply.
    std::optional<std::vector<uint8_t>> receiveRaw(std::size_t n);
    // True when the server closed the connection (a receive returns end of stream) within the time-out.
    bool waitPeerClosed(std::chrono::milliseconds timeout);
    // True when no byte arrives within the time-out.
    bool nothingArrives(std::chrono::milliseconds timeout);
};

} // namespace tessel
