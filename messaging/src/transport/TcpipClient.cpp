/*
 * Opens and closes the client side of a TCP connection held in socket_.
 */
#include "tessel/TcpipClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

bool CTcpipClient::connectToServer(const char* address, uint16_t port) {
    // Any previous connection is closed first, so a failed attempt leaves the client disconnected.
    disconnect();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (address == nullptr || ::inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
        return false;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return false;
    }
    if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) != 0) {
        ::close(s);
        return false;
    }
    // Requests are small and answered one at a time: Nagle's delay would only add latency.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    socket_ = s;
    return true;
}

// Returns 0 when already closed, else the result of close. socket_ is reset either way, so a
// second call cannot close the descriptor again.
int CTcpipClient::disconnect() {
    if (socket_ == kInvalidSocket) {
        return 0;
    }
    const int result = ::close(socket_);
    socket_ = kInvalidSocket;
    return result;
}

} // namespace tessel
