#include "control/RequestReplyServer.h"

#include "tessel/Protocol.h"

CRequestReplyServer::CRequestReplyServer() { reply_.header.error = tessel::GENERAL; }

int32_t CRequestReplyServer::receiveRequest() {
    if (receiveBytes(&request_.header, sizeof(request_.header)) != 0) {
        return tessel::CONNECTION_RESET;
    }
    const int32_t size = request_.header.bodySize;
    if (size == 0) {
        return 0;
    }
    // An oversized or negative body is not drained: the connection is given up.
    if (size < 0 || size > tessel::kMaxBodySize) {
        return tessel::CONNECTION_RESET;
    }
    if (receiveBytes(request_.body, size) != 0) {
        return tessel::CONNECTION_RESET;
    }
    return 0;
}
