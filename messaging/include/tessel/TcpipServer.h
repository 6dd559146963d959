#pragma once

#include "tessel/TcpipComm.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessel {

// Listening side of the request/reply connection: accepts exactly one client, once.
class CTcpipServer : public CTcpipComm {
public:
    CTcpipServer() = default;
    ~CTcpipServer() override;

    // Listens on the port of every IPv4 interface (backlog 1), accepts one client and closes the listening
    // socket again. Returns an error text when the socket could not be set up; nothing on success.
    // `listening`, when given, runs once the socket listens and before the wait for the client: only then is
    // it true to say where the server listens.
    std::optional<std::string> waitForClient(uint16_t port, const std::function<void()>& listening = {});
    // The same on one IPv4 address only, in dotted decimal ("127.0.0.1": reachable from this machine alone).
    // Text that is no such address is an error, and nothing listens.
    std::optional<std::string> waitForClient(uint16_t port, const std::string& address,
                                             const std::function<void()>& listening = {});

    // Dotted-decimal IPv4 address of the accepted client, without port.
    const char* peerAddress() const { return peerAddress_; }

private:
    // The address in network byte order.
    std::optional<std::string> listenAndAccept(uint16_t port, uint32_t address,
                                               const std::function<void()>& listening);

    char peerAddress_[22] = {};
    int listenSocket_ = kInvalidSocket;
};

// Text of the calling thread's last socket error: "<message> : <code>".
std::string socketErrorText();

} // namespace tessel
