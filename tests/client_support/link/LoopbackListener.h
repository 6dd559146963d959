#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace testing_support {

// A listening TCP socket on 127.0.0.1 and a port the system picked, for one peer of a test.
class LoopbackListener {
public:
    LoopbackListener(); // throws std::runtime_error when it cannot listen
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t port() const { return port_; }
    // The connected socket of the next client (the caller closes it), or -1 once a stop is requested first.
    int acceptOne(const std::stop_token& stop);

private:
    int socket_ = -1;
    uint16_t port_ = 0;
};

// Reads exactly `n` bytes of socket `s` into `out`; false when a stop is requested first or the client left.
bool receiveExactly(int s, void* out, std::size_t n, const std::stop_token& stop);

} // namespace testing_support
