#pragma once

#include "tessel/TcpipComm.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessel {

// Listening side of the request/reply connection: accepts exactly one client, once.
class CTcpipServer : public CTcpipComm {
public:
    CTcpipServer() = default;
    ~CTcpipServer() override;

    // Listens on the port (backlog 1), accepts one client and closes the listening socket again.
    // Returns an error text when the socket could not be set up; nothing on success.
    std::optional<std::string> waitForClient(uint16_t port);

    // Dotted-decimal IPv4 address of the accepted client, without port.
    const char* peerAddress() const { return peerAddress_; }

private:
    char peerAddress_[22] = {};
    int listenSocket_ = kInvalidSocket;
};

// Text of the calling thread's last socket error: "<message> : <code>".
std::string socketErrorText();

} // namespace tessel
