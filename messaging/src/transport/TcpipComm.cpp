/*
 * Blocking transfer of exact byte counts over the connection's socket, plus the check of a reply
 * header. Both transfers return 0 on success and kTransportFailure otherwise.
 */
#include "tessel/TcpipComm.h"

#include "tessel/Protocol.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

CTcpipComm::~CTcpipComm() {
    if (socket_ != kInvalidSocket) {
        ::close(socket_);
    }
}

// A count of 0 succeeds without reading; a negative count or a closed connection fails.
int32_t CTcpipComm::receiveBytes(void* buffer, int32_t n) {
    if (n < 0 || socket_ == kInvalidSocket) {
        return kTransportFailure;
    }
    auto* out = static_cast<char*>(buffer);
    int32_t received = 0;
    while (received < n) {
        // MSG_WAITALL asks for the whole rest, but a signal can still end it early, so the loop
        // asks again for what is missing.
        const ssize_t got = ::recv(socket_, out + received, static_cast<size_t>(n - received), MSG_WAITALL);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return kTransportFailure; // peer closed or socket error
        }
        received += static_cast<int32_t>(got);
    }
    return 0;
}

int32_t CTcpipComm::sendBytes(const void* buffer, int32_t n) {
    if (n < 0 || socket_ == kInvalidSocket) {
        return kTransportFailure;
    }
    const auto* in = static_cast<const char*>(buffer);
    int32_t sent = 0;
    // A blocking send normally takes everything at once; a signal can still cut it short, so finish the rest.
    while (sent < n) {
        const ssize_t put = ::send(socket_, in + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return kTransportFailure;
        }
        sent += static_cast<int32_t>(put);
    }
    return 0;
}

// Sizes above kMaxBodySize are rejected before negative ones. A size of 0 is Ready, with no body
// to follow.
ReplyHeaderReceipt receiveReplyHeader(CTcpipComm& connection, ReplyHeader& header) {
    if (connection.receiveBytes(&header, sizeof(header)) != 0) {
        return ReplyHeaderReceipt::Failed;
    }
    if (header.bodySize > kMaxBodySize) {
        return ReplyHeaderReceipt::BodyTooLarge;
    }
    return header.bodySize < 0 ? ReplyHeaderReceipt::BodyNegative : ReplyHeaderReceipt::Ready;
}

} // namespace tessel
