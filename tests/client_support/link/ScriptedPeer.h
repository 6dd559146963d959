#pragma once
// A stand-in server on 127.0.0.1 for replies the real server never sends (oversize or negative bodies, a
// dropped connection): it accepts one client and answers each request with the next scripted bytes. Used
// only for those cases; everything else goes to the real server.

#include "LoopbackListener.h"
#include "tessel/Framing.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedPeer {
public:
    // After the last step the peer closes the connection.
    explicit ScriptedPeer(std::vector<std::vector<uint8_t>> answers);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    uint16_t port() const { return listener_.port(); }
    // Bytes of every request received so far (header and body).
    std::vector<uint8_t> received() const;

    // A loopback port where nobody listens (at the time of the call).
    static uint16_t closedPort();
    // A reply header with this error and body size, then the given body bytes.
    static std::vector<uint8_t> reply(int32_t error, int32_t bodySize, const std::vector<uint8_t>& body);

private:
    void run(std::stop_token stop);

    std::vector<std::vector<uint8_t>> answers_;
    LoopbackListener listener_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> received_;
    std::jthread thread_;
};

} // namespace testing_support
