/*
 * Client side of a request/reply protocol over a TCP connection held by the transport base. A
 * request is a header of type and announced body size followed by the body, sent in one gathered
 * sendmsg loop. A reply is a header checked by receiveReplyHeader, then a body written to a
 * destination the caller supplies through a callback. connect must succeed first, since sending
 * fails on an invalid socket. waitPeerClosed and nothingArrives only watch the socket through
 * poll.
 */
#include "tessel/ProtocolClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace tessel {

// Reads up to the first NUL, or 256 characters when the field is not terminated.
std::string Reply::message() const {
    return std::string(header.message, strnlen(header.message, 256));
}

// Only a dotted IPv4 literal is accepted, so a host name fails at once. Attempts repeat every 20
// ms, and the deadline is checked only between them, so a slow connect can run past it. A zero
// timeout makes no attempt at all.
bool ProtocolClient::connect(uint16_t port, const std::string& host, std::chrono::milliseconds timeout) {
    close();
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (connectToServer(host.c_str(), port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ProtocolClient::close() {
    disconnect();
}

// Splits the milliseconds for SO_RCVTIMEO: 1500 ms becomes 1 s and 500000 µs. Zero means receives
// block without limit, and a failing setsockopt goes unreported.
void ProtocolClient::setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

bool ProtocolClient::sendRequest(int32_t type, const void* body, int32_t bodySize) {
    if (socket_ == kInvalidSocket) {
        return false;
    }
    RequestHeader header{type, bodySize};
    // A negative announced size is still written into the header, but no body bytes follow it.
    const std::size_t bodyBytes = bodySize > 0 ? static_cast<std::size_t>(bodySize) : 0;
    std::vector<uint8_t> zeros; // only for a size announced without a body, which tests of the server send
    if (bodyBytes > 0 && body == nullptr) {
        zeros.resize(bodyBytes);
        body = zeros.data();
    }
    // One send of header and body straight from where they are: the records can be a mebibyte.
    iovec parts[2] = {{&header, sizeof(header)}, {const_cast<void*>(body), bodyBytes}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = bodyBytes > 0 ? 2 : 1;
    std::size_t left = sizeof(header) + bodyBytes;
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t put = ::sendmsg(socket_, &message, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        // A signal can cut a blocking send short: go on from where it stopped.
        left -= static_cast<std::size_t>(put);
        auto sent = static_cast<std::size_t>(put);
        // Drops each part that went out whole and moves into the first unfinished one. If a call
        // took the header and 10 body bytes, the header entry is dropped and the body entry starts
        // 10 bytes further on.
        while (sent > 0 && sent >= message.msg_iov->iov_len) {
            sent -= message.msg_iov->iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (sent > 0) {
            message.msg_iov->iov_base = static_cast<uint8_t*>(message.msg_iov->iov_base) + sent;
            message.msg_iov->iov_len -= sent;
        }
    }
    return true;
}

// The body is one zero byte, so the header announces a size of 1, not 0.
bool ProtocolClient::sendEmptyRequest(int32_t type) {
    const uint8_t zero = 0;
    return sendRequest(type, &zero, 1);
}

// The body is read only after the header passed its checks. bodyFor is called once with the exact
// size and must return that many writable bytes; it is not called for a zero size. A failed body
// read leaves the destination partly filled.
ReplyReceipt ProtocolClient::receiveReplyInto(ReplyHeader& header,
                                              const std::function<void*(std::size_t)>& bodyFor) {
    switch (receiveReplyHeader(*this, header)) {
    case ReplyHeaderReceipt::Failed:
        return ReplyReceipt::HeaderFailed;
    case ReplyHeaderReceipt::BodyTooLarge:
        return ReplyReceipt::BodyTooLarge;
    case ReplyHeaderReceipt::BodyNegative:
        return ReplyReceipt::BodyNegative;
    case ReplyHeaderReceipt::Ready:
        break;
    }
    if (header.bodySize > 0 &&
        receiveBytes(bodyFor(static_cast<std::size_t>(header.bodySize)), header.bodySize) != 0) {
        return ReplyReceipt::BodyFailed;
    }
    return ReplyReceipt::Ready;
}

// The body vector is sized to the announced length inside the callback, and any outcome other than
// Ready becomes an empty optional.
std::optional<Reply> ProtocolClient::receiveReply() {
    Reply reply{};
    const ReplyReceipt receipt = receiveReplyInto(reply.header, [&reply](std::size_t n) -> void* {
        reply.body.resize(n);
        return reply.body.data();
    });
    if (receipt != ReplyReceipt::Ready) {
        return std::nullopt;
    }
    return reply;
}

// A zero count returns an empty vector without touching the socket.
std::optional<std::vector<uint8_t>> ProtocolClient::receiveRaw(std::size_t n) {
    std::vector<uint8_t> data(n);
    if (n > 0 && receiveBytes(data.data(), static_cast<int32_t>(n)) != 0) {
        return std::nullopt;
    }
    return data;
}

// Each readable wake-up reads one byte without blocking. An orderly close (0) or a hard error
// counts as closed; a data byte is thrown away and waiting goes on, so pending reply data is lost.
// A poll timeout or error gives false.
bool ProtocolClient::waitPeerClosed(std::chrono::milliseconds timeout) {
    pollfd fd{socket_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char byte = 0;
        const ssize_t got = ::recv(socket_, &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

// True only when poll times out; a closed peer makes the socket readable, so it gives false.
bool ProtocolClient::nothingArrives(std::chrono::milliseconds timeout) {
    pollfd fd{socket_, POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(timeout.count())) == 0;
}

} // namespace tessel
