/*
 * Receives requests into the fixed request buffer and implements the reply forms that are not
 * inline in the header. Each form builds its body in place through prepareReplyRecord, which also
 * writes the header, then sends header and body with one sendPreparedReply. Every send answers 0
 * or CONNECTION_RESET.
 */
#include "control/RequestReplyServer.h"

#include "tessel/Protocol.h"

#include <algorithm>

CRequestReplyServer::CRequestReplyServer() {
    // The error starts as GENERAL until the first prepareReplyRecord writes a real result.
    reply_.header.error = tessel::GENERAL;
}

int32_t CRequestReplyServer::receiveRequest() {
    // The header comes first because its bodySize says how many more bytes make up the request.
    if (receiveBytes(&request_.header, sizeof(request_.header)) != 0) {
        return tessel::CONNECTION_RESET;
    }
    const int32_t size = request_.header.bodySize;
    // An oversized or negative body is not drained: the connection is given up.
    if (size < 0 || size > tessel::kMaxBodySize) {
        return tessel::CONNECTION_RESET;
    }
    if (size > 0 && receiveBytes(request_.body, size) != 0) {
        return tessel::CONNECTION_RESET;
    }
    // A body shorter than its record must not be completed with an earlier request's bytes.
    if (requestHighWater_ > size) {
        // request_ starts all zero, so bytes at or past requestHighWater_ are always zero and only
        // the gap up to it needs clearing. Example: a 40-byte request followed by a 12-byte one
        // clears bytes 12 to 39, and the high-water mark becomes 12. requestRecord copies
        // sizeof(T) whatever the body size, so these zeros are what a short body's missing fields
        // read as.
        std::memset(request_.body + size, 0, static_cast<std::size_t>(requestHighWater_ - size));
    }
    requestHighWater_ = size;
    return 0;
}

void CRequestReplyServer::setHeader(int32_t error, const char* message) {
    // The message is copied into the header's fixed-size message field.
    reply_.header.error = error;
    GeneralUtility::CopyStringToCharArray(message, reply_.header.message);
}

int32_t CRequestReplyServer::sendPreparedReply() {
    // bodySize was set to sizeof(T) by prepareReplyRecord. The header and body are contiguous (see
    // the offsetof asserts), so header size plus body size is one send from &reply_.
    const int32_t total = static_cast<int32_t>(sizeof(reply_.header)) + reply_.header.bodySize;
    return sendBytes(&reply_, total) == 0 ? 0 : tessel::CONNECTION_RESET;
}

int32_t CRequestReplyServer::sendStatusReply(tessel::Error error) {
    // A status reply carries a single zero byte as its body, so it is the header plus one byte.
    // failWith<uint8_t> sends the same shape.
    prepareReplyRecord<uint8_t>(tessel::Result(error, "")) = 0;
    return sendPreparedReply();
}

int32_t CRequestReplyServer::sendResultReply(const tessel::Result& result) {
    prepareReplyRecord<uint8_t>(result) = 0;
    return sendPreparedReply();
}

int32_t CRequestReplyServer::sendValueReply(tessel::Error error, int32_t value) {
    // The int32 body is the value the client reads next to the header's error.
    prepareReplyRecord<int32_t>(tessel::Result(error, "")) = value;
    return sendPreparedReply();
}

int32_t CRequestReplyServer::sendAppVersionReply(std::string_view version) {
    struct VersionText {
        char text[16];
    };
    // 16 characters, the same VersionText layout the request table's failWith<VersionText> sends,
    // so success and failure replies have one size.
    auto& body = prepareReplyRecord<VersionText>(tessel::Result(tessel::SUCCESS, ""));
    GeneralUtility::CopyStringToCharArray(version, body.text);
    return sendPreparedReply();
}

int32_t CRequestReplyServer::sendTransferFileReply(tessel::Error error, std::string_view path) {
    struct PathText {
        char text[256];
    };
    auto& body = prepareReplyRecord<PathText>(tessel::Result(error, ""));
    GeneralUtility::CopyStringToCharArray(path, body.text);
    return sendPreparedReply();
}

// The header carries result's error and message. The body holds the messages and a flag telling
// the client more messages remain to be fetched.
int32_t CRequestReplyServer::sendSystemMessagesReply(const tessel::Result& result,
                                                     std::span<const tessel::SystemMessage> messages,
                                                     bool moreAvailable) {
    auto& body = prepareReplyRecord<SystemMessageResponseInfo>(result);
    body.messages.assign(messages);
    body.moreAvailable = moreAvailable;
    return sendPreparedReply();
}
