#pragma once
// The server's end of the request/reply connection: one request buffer, one reply buffer, built in place.

#include "tessel/Framing.h"
#include "tessel/TcpipServer.h"

#include <cstdint>

class CRequestReplyServer : public tessel::CTcpipServer {
public:
    CRequestReplyServer();
    ~CRequestReplyServer() override = default;

    // Receives one whole request: 0, or CONNECTION_RESET on any failure or a malformed body size.
    int32_t receiveRequest();

    int32_t requestType() const { return request_.header.type; }
    int32_t requestBodySize() const { return request_.header.bodySize; }
    const uint8_t* requestBody() const { return request_.body; }

    // Placeholder of the request loop until the dispatcher answers requests.
    void discardRequest() {}

private:
    // Header and body lie next to each other so that each side is one receive / one send.
    struct Request {
        tessel::RequestHeader header;
        uint8_t body[tessel::kMaxBodySize];
    };
    struct Reply {
        tessel::ReplyHeader header;
        uint8_t body[tessel::kMaxBodySize];
    };
    static_assert(sizeof(Request) == 8 + tessel::kMaxBodySize);
    static_assert(sizeof(Reply) == 264 + tessel::kMaxBodySize);

    Request request_{};
    Reply reply_{};
};
