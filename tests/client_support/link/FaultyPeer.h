#pragma once
// A stand-in capture server on 127.0.0.1 that fails the way real ones do in the field: it accepts client
// after client, answers the handshake as a server of this client's version, answers every other request with
// an empty success, and, as the test decides per connection and request, drops the connection or stops
// answering (a hung process or a host that lost power, as seen from the client). Used where the real server
// cannot be made to fail that way.

#include "LoopbackListener.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class FaultyPeer {
public:
    enum class Action {
        Answer, // the reply a server gives (the version for the version request, else an empty success)
        Close,  // the connection is dropped without a reply
        Stall,  // no reply, to this request or any after it on this connection
    };
    // connection: 0 for the first accepted client; type: the request's type.
    using Script = std::function<Action(int connection, int32_t type)>;

    // A stalled connection is dropped after stallLimit at the latest, so that a client that would wait for
    // ever makes a test fail rather than hang.
    FaultyPeer(std::string version, Script script,
               std::chrono::milliseconds stallLimit = std::chrono::seconds(20));
    ~FaultyPeer();
    FaultyPeer(const FaultyPeer&) = delete;
    FaultyPeer& operator=(const FaultyPeer&) = delete;

    uint16_t port() const { return listener_.port(); }
    int connections() const;
    // The types of the requests received so far, on every connection.
    std::vector<int32_t> requests() const;
    // Whether a stalled request waits on the current connection.
    bool stalled() const;

private:
    void run(std::stop_token stop);
    void serve(int client, int connection, const std::stop_token& stop);

    std::string version_;
    Script script_;
    std::chrono::milliseconds stallLimit_;
    LoopbackListener listener_;
    mutable std::mutex mutex_;
    int connections_ = 0;
    std::vector<int32_t> requests_;
    bool stalled_ = false;
    std::jthread thread_;
};

} // namespace testing_support
