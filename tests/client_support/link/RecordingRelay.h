#pragma once
// A relay on 127.0.0.1 between one client and a server, keeping every byte that passes each way, so a test
// sees exactly what the client sent and what it was answered.

#include "LoopbackListener.h"
#include "tessel/Framing.h"

#include <atomic>
#include <cstdint>
#include <mutex>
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
    std::vector<uint8_t> clientBytes() const; // client -> server
    std::vector<uint8_t> serverBytes() const; // server -> client

private:
    void run(std::stop_token stop);

    uint16_t serverPort_;
    LoopbackListener listener_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> fromClient_;
    std::vector<uint8_t> fromServer_;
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
