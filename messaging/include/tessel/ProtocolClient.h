#pragma once
// Speaks the request/reply protocol to one server, one request at a time, blocking the calling thread; the
// client, tools, tests and benchmarks share this one copy of the framing and of the judgement of replies.
// One thread uses an instance at a time.

#include "tessel/Framing.h"
#include "tessel/TcpipClient.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace tessel {

// Copies a reply body into its record. Bytes of the record that the body does not carry are zero, never
// what the memory held before; bytes of the body beyond the record are left out.
template <typename T> void copyReplyRecord(T& record, const void* body, std::size_t carried) {
    static_assert(std::is_trivially_copyable_v<T>, "reply records are copied byte for byte");
    const std::size_t n = std::min(carried, sizeof(T));
    auto* bytes = static_cast<unsigned char*>(static_cast<void*>(std::addressof(record)));
    if (n > 0) {
        std::memcpy(bytes, body, n);
    }
    std::memset(bytes + n, 0, sizeof(T) - n);
}

struct Reply {
    ReplyHeader header;
    std::vector<uint8_t> body;

    std::string message() const; // header message up to its first NUL
    // The body read as a T (copied, see copyReplyRecord). The reply keeps the copy, one per type asked for,
    // so the reference stays valid as long as the reply. Like the client, one thread at a time.
    template <typename T> const T& as() const {
        for (const auto& [type, record] : records_) {
            if (type == typeid(T)) {
                return static_cast<const Holder<T>*>(record.get())->value;
            }
        }
        auto holder = std::make_shared<Holder<T>>();
        copyReplyRecord(holder->value, body.data(), body.size());
        const T& value = holder->value;
        records_.emplace_back(typeid(T), std::move(holder));
        return value;
    }

private:
    // Records can be arrays and hundreds of kilobytes: each lives on the heap, inside a holder.
    template <typename T> struct Holder { T value{}; };
    mutable std::vector<std::pair<std::type_index, std::shared_ptr<const void>>> records_;
};

// How the receipt of one reply turned out.
enum class ReplyReceipt {
    Ready,        // header and body (bodySize bytes) have arrived
    HeaderFailed, // the connection broke or timed out before the whole header arrived
    BodyTooLarge, // the announced body exceeds kMaxBodySize; nothing of it was read
    BodyNegative, // a negative body size; nothing was read
    BodyFailed,   // the connection broke or timed out within the body
};

class ProtocolClient : public CTcpipClient {
public:
    // Connects, retrying until the server accepts or the time runs out; false then.
    bool connect(uint16_t port, const std::string& host = "127.0.0.1",
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();

    // Time-out of every following receive; zero waits for ever (the default of the transport).
    void setReceiveTimeout(std::chrono::milliseconds timeout);

    // The header (type, bodySize) and bodySize bytes of body in one send, without copying the body. A null
    // body sends bodySize zero bytes; a negative size sends the header alone. False unless every byte went.
    bool sendRequest(int32_t type, const void* body, int32_t bodySize);
    template <typename T> bool sendRequest(int32_t type, const T& record) {
        return sendRequest(type, &record, static_cast<int32_t>(sizeof(T)));
    }
    // Requests without a record carry one zero byte.
    bool sendEmptyRequest(int32_t type);

    // Reads one reply: the header into `header`, then the body into the storage bodyFor returns for its size
    // (called only for a body of 1 to kMaxBodySize bytes; the storage holds at least that many). On a failed
    // receive errno still tells why (a time-out gives EAGAIN).
    ReplyReceipt receiveReplyInto(ReplyHeader& header, const std::function<void*(std::size_t)>& bodyFor);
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
