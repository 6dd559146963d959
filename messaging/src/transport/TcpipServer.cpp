/*
 * Server side of a single TCP connection. listenAndAccept creates a listening socket, accepts one
 * client into socket_, and closes the listening socket again on every path. Errors come back as
 * text built by socketErrorText from errno, and an empty result means the setup ran to the end.
 */
#include "tessel/TcpipServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

std::string socketErrorText() {
    // errno is saved first, since formatting can change it.
    const int code = errno;
    char buffer[1024] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof(buffer));
    if (text == nullptr || *text == '\0') {
        return fmt::format("Error trying to retrieve appropriate error message for socket operations. Format "
                           "message failed: {}. Socket error code: {}",
                           errno, code);
    }
    return fmt::format("{} : {}", text, code);
}

CTcpipServer::~CTcpipServer() {
    if (listenSocket_ != kInvalidSocket) {
        ::close(listenSocket_);
    }
}

// Listens on all interfaces.
std::optional<std::string> CTcpipServer::waitForClient(uint16_t port,
                                                       const std::function<void()>& listening) {
    return listenAndAccept(port, htonl(INADDR_ANY), listening);
}

std::optional<std::string> CTcpipServer::waitForClient(uint16_t port, const std::string& address,
                                                       const std::function<void()>& listening) {
    in_addr parsed{};
    // inet_pton takes only the four dotted decimals: no host names, no shortened or octal forms.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        return fmt::format("listen address \"{}\" is no IPv4 address", address);
    }
    return listenAndAccept(port, parsed.s_addr, listening);
}

// Stops at the first failing step and records its message, skipping the later steps. The backlog
// of 1 queues at most one pending client.
std::optional<std::string> CTcpipServer::listenAndAccept(uint16_t port, uint32_t address,
                                                         const std::function<void()>& listening) {
    std::optional<std::string> error;
    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenSocket_ == kInvalidSocket) {
        error = fmt::format("socket creation failed. {}", socketErrorText());
    } else {
        const int reuse = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = address;
        local.sin_port = htons(port);
        // SO_REUSEADDR lets the port be bound again while earlier connections on it are still in
        // TIME_WAIT.
        if (::setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
            error = fmt::format("socket setsockopt SO_REUSEADDR failed. {}", socketErrorText());
        } else if (::bind(listenSocket_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            error = fmt::format("socket-port bind failed. {}", socketErrorText());
        } else if (::listen(listenSocket_, 1) != 0) {
            error = fmt::format("Listen failed. {}", socketErrorText());
        } else {
            // The callback runs once listen has succeeded, so a client connecting from it is
            // queued rather than refused.
            if (listening) {
                listening();
            }
            sockaddr_in peer{};
            socklen_t peerLength = sizeof(peer);
            int accepted = -1;
            // accept is retried when a signal interrupts it.
            do {
                accepted =
                    ::accept4(listenSocket_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
            } while (accepted < 0 && errno == EINTR);
            // A failed accept leaves the connection invalid; the first reception then ends the server.
            socket_ = accepted;
            // The peer address text is filled only for an accepted connection.
            if (accepted >= 0) {
                ::inet_ntop(AF_INET, &peer.sin_addr, peerAddress_, sizeof(peerAddress_));
            }
        }
    }
    // With the listening socket closed here, later clients are refused; a second client needs
    // another call.
    if (listenSocket_ != kInvalidSocket) {
        ::close(listenSocket_);
        listenSocket_ = kInvalidSocket;
    }
    return error;
}

} // namespace tessel
