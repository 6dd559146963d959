/*
 * Serves one client on a background thread: it accepts on the loopback listener, then reads one
 * request per scripted answer, header first and then the body of the size the header gives. Each
 * request's bytes are appended to `received_` under the mutex, so `received()` can copy them from
 * the test's thread. The matching answer is then sent whole. The loop ends at the last answer, a
 * bad size or a failed read, and the connection is closed.
 */
#include "ScriptedPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

ScriptedPeer::ScriptedPeer(std::vector<std::vector<uint8_t>> answers) : answers_(std::move(answers)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ScriptedPeer::~ScriptedPeer() {
    // Stopping first lets the blocking accept and reads return, so the join cannot wait forever.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::vector<uint8_t> ScriptedPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

uint16_t ScriptedPeer::closedPort() {
    const LoopbackListener listener;
    return listener.port(); // closed again on return
}

std::vector<uint8_t> ScriptedPeer::reply(int32_t error, int32_t bodySize, const std::vector<uint8_t>& body) {
    tessel::ReplyHeader header;
    header.error = error;
    header.bodySize = bodySize;
    // `bodySize` need not match `body.size()`, so a script can claim 100 body bytes and send none.
    std::vector<uint8_t> bytes(sizeof(header) + body.size());
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::copy(body.begin(), body.end(), bytes.begin() + sizeof(header));
    return bytes;
}

void ScriptedPeer::run(std::stop_token stop) {
    const int client = listener_.acceptOne(stop);
    for (const auto& answer : answers_) {
        tessel::RequestHeader header;
        if (!receiveExactly(client, &header, sizeof(header), stop) || header.bodySize < 0 ||
            header.bodySize > tessel::kMaxBodySize) {
            break;
        }
        std::vector<uint8_t> body(static_cast<std::size_t>(header.bodySize));
        if (!receiveExactly(client, body.data(), body.size(), stop)) {
            break;
        }
        {
            std::lock_guard lock(mutex_);
            const auto* head = reinterpret_cast<const uint8_t*>(&header);
            received_.insert(received_.end(), head, head + sizeof(header));
            received_.insert(received_.end(), body.begin(), body.end());
        }
        std::size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE; a failed send leaves
            // the answer's rest unsent.
            const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
    }
    if (client >= 0) {
        ::close(client);
    }
}

} // namespace testing_support
