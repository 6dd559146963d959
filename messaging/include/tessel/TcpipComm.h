#pragma once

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

} // namespace tessel
