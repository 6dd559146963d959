#pragma once

#include "tessel/Framing.h"

#include <cstdint>

namespace tessel {

// One connected TCP socket. Failures are reported (kTransportFailure), never raised, and never close the
// socket: the owner decides what a broken connection means.
class CTcpipComm {
public:
    static constexpr int kInvalidSocket = -1;

    CTcpipComm() = default;
    explicit CTcpipComm(int connectedSocket) : socket_(connectedSocket) {}
    virtual ~CTcpipComm();

    CTcpipComm(const CTcpipComm&) = delete;
    CTcpipComm& operator=(const CTcpipComm&) = delete;

    // Waits until all n bytes have arrived. 0 on success, kTransportFailure on a short read or socket error.
    int32_t receiveBytes(void* buffer, int32_t n);
    // Sends all n bytes. 0 on success, kTransportFailure otherwise. Never raises SIGPIPE.
    int32_t sendBytes(const void* buffer, int32_t n);

    int socketHandle() const { return socket_; }
    bool isConnected() const { return socket_ != kInvalidSocket; }

protected:
    int socket_ = kInvalidSocket;
};

// How the header of a reply turned out; every reader of replies judges them by this one rule.
enum class ReplyHeaderReceipt {
    Ready,        // bodySize bytes of body follow (0 to kMaxBodySize)
    Failed,       // the connection broke before the whole header arrived
    BodyTooLarge, // the announced body exceeds kMaxBodySize
    BodyNegative, // a negative body size: nothing sensible follows
};

// Waits for the 264-byte header of one reply.
ReplyHeaderReceipt receiveReplyHeader(CTcpipComm& connection, ReplyHeader& header);

} // namespace tessel
