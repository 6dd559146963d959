#include "tessel/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

CUdpComm::~CUdpComm() {
    close();
}

Error CUdpComm::open(const char* host, uint16_t port, int32_t receiveBufferSize) {
    close();
    if (host == nullptr || *host == '\0') {
        return INVALID;
    }
    // A text that is not an address would leave the destination at 0.0.0.0, which Linux delivers to this
    // machine: images would go to the wrong place while open reported success.
    in_addr address{};
    if (::inet_pton(AF_INET, host, &address) != 1) {
        return INVALID;
    }

    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) {
        return CREATE;
    }
    const auto fail = [s] {
        ::close(s);
        return CREATE;
    };
    if (receiveBufferSize != 0 &&
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof(receiveBufferSize)) != 0) {
        return fail();
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        return fail();
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof(bound);
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        return fail();
    }

    socket_ = s;
    localPort_ = ntohs(bound.sin_port);
    destination_ = {};
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(port);
    destination_.sin_addr = address;
    return SUCCESS;
}

int32_t CUdpComm::send(const void* bytes, int32_t n) {
    if (socket_ == kInvalidSocket || n < 0 || (bytes == nullptr && n > 0)) {
        return UDP_SEND;
    }
    ssize_t sent = 0;
    do {
        sent = ::sendto(socket_, bytes, static_cast<size_t>(n), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&destination_), sizeof(destination_));
    } while (sent < 0 && errno == EINTR); // interrupted before anything went out
    return sent == n ? 0 : UDP_SEND;
}

int32_t CUdpComm::receive(void* buffer, int32_t size, timeval timeout) {
    if (socket_ == kInvalidSocket || buffer == nullptr || size < 0) {
        return -1;
    }
    // An image comes as a burst of datagrams, each one received as it comes: the socket's own time-out lets
    // the wait and the read be one system call, where a poll before each read made them two. The time-out
    // is set again only when it changes; none at all (which the socket would take as "wait for ever") reads
    // without waiting.
    const bool wait = timeout.tv_sec > 0 || timeout.tv_usec > 0;
    if (wait && (timeout.tv_sec != receiveTimeout_.tv_sec || timeout.tv_usec != receiveTimeout_.tv_usec)) {
        if (::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
            return -1;
        }
        receiveTimeout_ = timeout;
    }
    sockaddr_in sender{};
    socklen_t senderLength = sizeof(sender);
    const ssize_t got = ::recvfrom(socket_, buffer, static_cast<size_t>(size), wait ? 0 : MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t CUdpComm::receiveBufferSize() const {
    int granted = 0;
    socklen_t length = sizeof(granted);
    if (socket_ == kInvalidSocket || ::getsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
        return -1;
    }
    return granted;
}

void CUdpComm::close() {
    if (socket_ != kInvalidSocket) {
        ::close(socket_);
    }
    socket_ = kInvalidSocket;
    localPort_ = 0;
    receiveTimeout_ = {};
}

} // namespace tessel
