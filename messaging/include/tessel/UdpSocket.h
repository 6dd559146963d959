#pragma once
// The datagram socket images travel on: sends from an ephemeral local port to one fixed destination, in
// practice the client's address as seen on the request connection and a port the client named.

#include "tessel/Protocol.h"

#include <cstdint>
#include <netinet/in.h>
#include <sys/time.h>

namespace tessel {

// One thread at a time (the sender thread that embeds it); no lock. Closed again on destruction.
class CUdpComm {
public:
    static constexpr int kInvalidSocket = -1;

    CUdpComm() = default;
    ~CUdpComm();

    CUdpComm(const CUdpComm&) = delete;
    CUdpComm& operator=(const CUdpComm&) = delete;

    // host: dotted-decimal IPv4 text, never resolved as a name. Binds to any local address and a port the
    // system picks (localPort). INVALID without a host or with a text that is no IPv4 address, CREATE when
    // the socket cannot be set up; the object is closed after every failure. An open object is closed first.
    // receiveBufferSize: bytes, 0 keeps the system's default.
    Error open(const char* host, uint16_t port, int32_t receiveBufferSize);
    // One datagram of exactly n bytes to the destination: 0, or UDP_SEND (closed socket, n too large for one
    // datagram, network error). Nothing is split or retried; a failure leaves the socket open.
    int32_t send(const void* bytes, int32_t n);
    // Waits at most `timeout` for one datagram and reads it into buffer, at most size bytes (a longer
    // datagram is cut to size). The byte count, or -1 on time-out, on a socket error and while closed. The
    // sender's address is not kept.
    int32_t receive(void* buffer, int32_t size, timeval timeout);
    // The receive buffer the system granted (Linux caps a request at net.core.rmem_max and reports twice the
    // size it keeps for its own bookkeeping); -1 while closed.
    int32_t receiveBufferSize() const;
    // Closing a closed object does nothing.
    void close();

    bool isOpen() const { return socket_ != kInvalidSocket; }
    int socketHandle() const { return socket_; }
    // Host order; 0 while closed.
    uint16_t localPort() const { return localPort_; }
    const sockaddr_in& destination() const { return destination_; }

private:
    int socket_ = kInvalidSocket;
    sockaddr_in destination_{};
    uint16_t localPort_ = 0;
    // The socket's receive time-out as last set; none until the first receive that waits.
    timeval receiveTimeout_{};
};

} // namespace tessel
