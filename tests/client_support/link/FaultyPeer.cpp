/*
 * A scripted fake server for tests. The constructor starts one jthread, and run accepts clients
 * one after another through LoopbackListener. For each client, serve reads framed requests,
 * records each type, and then answers, drops the connection or stalls, as the script says. Only
 * one connection is served at a time, so the next client is accepted after the current one ends.
 * The connection count, the list of request types and the stall flag are shared with the test
 * thread under mutex_. Every wait polls in steps of 20 ms, so the stop sent by the destructor ends
 * the thread promptly.
 */
#include "FaultyPeer.h"

#include "tessel/Framing.h"
#include "tessel/Protocol.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Send may take only part of the buffer, so it is called again until everything has gone.
// MSG_NOSIGNAL makes a client that has left cause an error instead of a SIGPIPE that would kill
// the test process.
bool sendAll(int s, const std::vector<uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The wire layout is a ReplyHeader, with SUCCESS and the body size, followed directly by the body
// bytes.
std::vector<uint8_t> reply(const void* body, std::size_t size) {
    tessel::ReplyHeader header;
    header.error = tessel::SUCCESS;
    header.bodySize = static_cast<int32_t>(size);
    std::vector<uint8_t> bytes(sizeof(header) + size);
    std::memcpy(bytes.data(), &header, sizeof(header));
    std::memcpy(bytes.data() + sizeof(header), body, size);
    return bytes;
}

} // namespace

FaultyPeer::FaultyPeer(std::string version, Script script, std::chrono::milliseconds stallLimit)
    : version_(std::move(version)), script_(std::move(script)), stallLimit_(stallLimit) {
    // Every member the thread uses is built before this line runs, and listener_ is already
    // listening, so port() is valid as soon as construction returns.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

FaultyPeer::~FaultyPeer() {
    // The stop makes acceptOne, receiveExactly and the stall loop return within about 20 ms. The
    // join waits until run no longer touches any member.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

int FaultyPeer::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<int32_t> FaultyPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FaultyPeer::stalled() const {
    std::lock_guard lock(mutex_);
    return stalled_;
}

void FaultyPeer::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // The result is negative only when a stop was requested, and that ends the thread.
        const int client = listener_.acceptOne(stop);
        if (client < 0) {
            return;
        }
        int connection = 0;
        {
            std::lock_guard lock(mutex_);
            // Connections are numbered from 0 in the order they were accepted, and that number is
            // passed to the script.
            connection = connections_++;
        }
        serve(client, connection, stop);
        {
            std::lock_guard lock(mutex_);
            // The flag is cleared when each connection ends, so stalled() describes only the
            // connection being served now.
            stalled_ = false;
        }
        ::close(client);
    }
}

void FaultyPeer::serve(int client, int connection, const std::stop_token& stop) {
    std::vector<uint8_t> body;
    for (;;) {
        tessel::RequestHeader header;
        // A header that cannot be read, or that has a negative or oversized body, ends the
        // connection as if the client had left.
        if (!receiveExactly(client, &header, sizeof(header), stop) || header.bodySize < 0 ||
            header.bodySize > tessel::kMaxBodySize) {
            return;
        }
        body.resize(static_cast<std::size_t>(header.bodySize));
        if (!receiveExactly(client, body.data(), body.size(), stop)) {
            return;
        }
        // A file's bytes would follow a transfer request and be read as requests: tests send no file here.
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(header.type);
        }
        // The type was recorded before the script is asked, so requests() also lists requests that
        // were closed on or stalled.
        switch (script_(connection, header.type)) {
        case Action::Close:
            return;
        case Action::Stall: {
            {
                std::lock_guard lock(mutex_);
                stalled_ = true;
            }
            // Takes whatever else comes, answers nothing, and notices the client leaving.
            const auto until = std::chrono::steady_clock::now() + stallLimit_;
            uint8_t sink[4096];
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < until) {
                pollfd fd{client, POLLIN, 0};
                // This waits 20 ms at a time. A receive of 0 bytes means the client closed, and a
                // negative one means an error. Both end the stall early, and any bytes received
                // are thrown away.
                if (::poll(&fd, 1, 20) == 1 && ::recv(client, sink, sizeof(sink), 0) <= 0) {
                    return;
                }
            }
            return;
        }
        case Action::Answer:
            break;
        }
        std::vector<uint8_t> answer;
        if (header.type == GET_TARN_APP_VERSION) {
            // The version goes in a zero-filled field of 16 bytes. At most 15 characters are
            // copied, so the last byte stays 0 and a longer version is cut short.
            char text[16] = {};
            std::strncpy(text, version_.c_str(), sizeof(text) - 1);
            answer = reply(text, sizeof(text));
        } else {
            const uint8_t nothing = 0;
            // Every other request gets a body of one zero byte.
            answer = reply(&nothing, 1);
        }
        if (!sendAll(client, answer)) {
            return;
        }
    }
}

} // namespace testing_support
