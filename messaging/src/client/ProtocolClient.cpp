#include "tessel/ProtocolClient.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tessel {

std::string Reply::message() const {
    return std::string(header.message, strnlen(header.message, 256));
}

bool ProtocolClient::connect(uint16_t port, const std::string& host, std::chrono::milliseconds timeout) {
    close();
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (connectToServer(host.c_str(), port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ProtocolClient::close() {
    disconnect();
}

void ProtocolClient::setReceiveTimeout(std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
}

bool ProtocolClient::sendRequest(int32_t type, const void* body, int32_t bodySize) {
    RequestHeader header{type, bodySize};
    std::vector<uint8_t> message(sizeof(header) + static_cast<std::size_t>(bodySize > 0 ? bodySize : 0));
    std::memcpy(message.data(), &header, sizeof(header));
    if (bodySize > 0 && body != nullptr) {
        std::memcpy(message.data() + sizeof(header), body, static_cast<std::size_t>(bodySize));
    }
    return sendBytes(message.data(), static_cast<int32_t>(message.size())) == 0;
}

bool ProtocolClient::sendEmptyRequest(int32_t type) {
    const uint8_t zero = 0;
    return sendRequest(type, &zero, 1);
}

std::optional<Reply> ProtocolClient::receiveReply() {
    Reply reply{};
    if (receiveReplyHeader(*this, reply.header) != ReplyHeaderReceipt::Ready) {
        return std::nullopt;
    }
    reply.body.resize(static_cast<std::size_t>(reply.header.bodySize));
    if (!reply.body.empty() && receiveBytes(reply.body.data(), reply.header.bodySize) != 0) {
        return std::nullopt;
    }
    return reply;
}

std::optional<std::vector<uint8_t>> ProtocolClient::receiveRaw(std::size_t n) {
    std::vector<uint8_t> data(n);
    if (n > 0 && receiveBytes(data.data(), static_cast<int32_t>(n)) != 0) {
        return std::nullopt;
    }
    return data;
}

bool ProtocolClient::waitPeerClosed(std::chrono::milliseconds timeout) {
    pollfd fd{socket_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char byte = 0;
        const ssize_t got = ::recv(socket_, &byte, 1, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

bool ProtocolClient::nothingArrives(std::chrono::milliseconds timeout) {
    pollfd fd{socket_, POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(timeout.count())) == 0;
}

} // namespace tessel
