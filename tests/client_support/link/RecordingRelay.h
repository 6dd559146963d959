#pragma once
// A relay on 127.0.0.1 between one client and a server, keeping every byte that passes each way, so a test
// sees exactly what the client sent and what it was answered. Asked to, it also carries the server's
// playback frames (UDP) to the client, and can hold them back as a loaded machine or network would.

#include "LoopbackListener.h"
#include "tessel/Framing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RecordingRelay {
public:
    // Listens at once; connects to 127.0.0.1:serverPort when the client arrives.
    explicit RecordingRelay(uint16_t serverPort);
    ~RecordingRelay();
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    uint16_t port() const { return listener_.port(); }
    std::vector<uint8_t> clientBytes() const; // client -> server, as the client sent them
    std::vector<uint8_t> serverBytes() const; // server -> client

    // While set, a playback started names the relay's UDP port to the server, and the relay passes the
    // frames it gets there on to the client's port; a playback started while unset goes straight.
    void setCarryFrames(bool carry) { carryFrames_ = carry; }
    // Frames carried from now on are kept from the client until releaseFrames, which passes them on in the
    // order they came. Past a bound the oldest kept go: unheard, the server streams on, and a paused
    // stream's end frame comes again on every pass.
    void holdFrames() { holding_ = true; }
    void releaseFrames() { holding_ = false; }
    // Datagrams carried so far (passed or held), and those held now.
    std::size_t framePacketsCarried() const { return carried_.load(); }
    std::size_t framePacketsHeld() const;
    // Held datagrams (header or data) of frames numbered `frameId`; dropping them loses those frames, as a
    // receive buffer that overflowed would.
    std::size_t heldPacketsOf(int32_t frameId) const;
    void dropHeldPacketsOf(int32_t frameId);

private:
    void run(std::stop_token stop);
    // Passes on every complete request of `pendingClient_`, rewriting a carried playback's port.
    bool passRequests(int server, std::string& why);
    void receiveFrames(int udp);
    void sendFrames(int udp);

    uint16_t serverPort_;
    LoopbackListener listener_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> fromClient_;
    std::vector<uint8_t> fromServer_;
    std::vector<uint8_t> pendingClient_; // relay thread only: the client's bytes not passed on yet
    std::atomic<bool> carryFrames_{false};
    std::atomic<bool> holding_{false};
    std::atomic<std::size_t> carried_{0};
    std::atomic<uint16_t> framePort_{0};
    uint16_t clientFramePort_ = 0;                // relay thread only
    std::deque<std::vector<uint8_t>> heldFrames_; // under mutex_
    std::jthread thread_;
};

// One request as it went over the wire.
struct RecordedRequest {
    int32_t type = 0;
    std::vector<uint8_t> body;
    std::vector<uint8_t> raw; // TRANSFER_FILE's file bytes
};
// One reply: header and body, and the raw data that followed it (GET_PARAMETER_LIST's parameter records,
// GET_RECORD_FRAMES' image).
struct RecordedReply {
    tessel::ReplyHeader header;
    std::vector<uint8_t> body;
    std::vector<uint8_t> raw;
};

// The request stream cut into requests; an incomplete tail is left out.
std::vector<RecordedRequest> splitRequests(const std::vector<uint8_t>& bytes);
// The reply stream cut into replies, given the requests they answer in order. Replies beyond the requests
// are cut as plain replies, so an extra reply shows in the count; an incomplete tail is left out.
std::vector<RecordedReply> splitReplies(const std::vector<uint8_t>& bytes,
                                        const std::vector<RecordedRequest>& requests);

} // namespace testing_support
