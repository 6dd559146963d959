#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

LoopbackListener::LoopbackListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The backlog is 1, which is enough for peers that serve one client at a time.
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket_, 1) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The socket is closed here because no destructor runs for an object whose constructor
        // throws.
        if (socket_ >= 0) {
            ::close(socket_);
        }
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    ::close(socket_);
}

int LoopbackListener::acceptOne(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd fd{socket_, POLLIN, 0};
        // A failed accept is retried on the next poll and does not end the wait.
        if (::poll(&fd, 1, 20) == 1) {
            const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                return client;
            }
        }
    }
    return -1;
}

bool receiveExactly(int s, void* out, std::size_t n, const std::stop_token& stop) {
    auto* bytes = static_cast<uint8_t*>(out);
    std::size_t got = 0;
    while (got < n) {
        if (stop.stop_requested()) {
            return false;
        }
        pollfd fd{s, POLLIN, 0};
        // A timeout or a poll error just goes round the loop again, so the stop token is checked
        // at least every 20 ms.
        if (::poll(&fd, 1, 20) != 1) {
            continue;
        }
        const ssize_t r = ::recv(s, bytes + got, n - got, 0);
        // A receive of 0 bytes means the peer closed the connection.
        if (r <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

} // namespace testing_support
