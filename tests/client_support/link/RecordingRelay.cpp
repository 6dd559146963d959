#include "RecordingRelay.h"

#include "tessel/ImagePackets.h"
#include "tessel/Protocol.h"
#include "tessel/Records.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

int connectTo(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        return s;
    }
    if (s >= 0) {
        ::close(s);
    }
    return -1;
}

// Moves what is waiting on `from` to `to` and keeps a copy; false when `from` ended or `to` failed, with
// `why` saying which.
bool pass(int from, int to, std::vector<uint8_t>& kept, std::mutex& mutex, std::string& why) {
    uint8_t chunk[65536];
    ssize_t got = 0;
    do {
        got = ::recv(from, chunk, sizeof(chunk), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        why = got == 0 ? "closed" : std::string("receive failed: ") + std::strerror(errno);
        return false;
    }
    {
        std::lock_guard lock(mutex);
        kept.insert(kept.end(), chunk, chunk + got);
    }
    ssize_t sent = 0;
    while (sent < got) {
        const ssize_t n = ::send(to, chunk + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = std::string("passing on failed: ") + std::strerror(errno);
            return false;
        }
        sent += n;
    }
    return true;
}

template <class T> T readAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(static_cast<void*>(&value), bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

RecordingRelay::RecordingRelay(uint16_t serverPort) : serverPort_(serverPort) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

RecordingRelay::~RecordingRelay() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RecordingRelay::run(std::stop_token stop) {
    const int client = listener_.acceptOne(stop);
    const int server = client >= 0 ? connectTo(serverPort_) : -1;
    if (client >= 0 && server < 0) {
        std::fprintf(stderr, "relay %u: the server on port %u could not be reached: %s\n", port(),
                     serverPort_, std::strerror(errno));
    }
    std::string why;
    while (!stop.stop_requested() && server >= 0) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, 20) <= 0) {
            continue;
        }
        if (fds[0].revents != 0 && !pass(client, server, fromClient_, mutex_, why)) {
            why = "client side: " + why;
            break;
        }
        if (fds[1].revents != 0 && !pass(server, client, fromServer_, mutex_, why)) {
            why = "server side: " + why;
            break;
        }
    }
    // A connection the client did not close is said, so a test that fails on it shows who cut it.
    if (!why.empty() && why != "client side: closed" && !stop.stop_requested()) {
        std::fprintf(stderr, "relay %u to server port %u ended: %s\n", port(), serverPort_, why.c_str());
    }
    // Either side ending ends the other, as a direct connection would.
    for (const int s : {client, server}) {
        if (s >= 0) {
            ::close(s);
        }
    }
}

std::vector<uint8_t> RecordingRelay::clientBytes() const {
    std::lock_guard lock(mutex_);
    return fromClient_;
}

std::vector<uint8_t> RecordingRelay::serverBytes() const {
    std::lock_guard lock(mutex_);
    return fromServer_;
}

std::vector<RecordedRequest> splitRequests(const std::vector<uint8_t>& bytes) {
    std::vector<RecordedRequest> requests;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const auto header = readAt<tessel::RequestHeader>(bytes, at);
        if (header.bodySize < 0 || at + 8 + static_cast<std::size_t>(header.bodySize) > bytes.size()) {
            break;
        }
        RecordedRequest request;
        request.type = header.type;
        request.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + header.bodySize));
        at += 8 + static_cast<std::size_t>(header.bodySize);
        if (header.type == TRANSFER_FILE && request.body.size() >= sizeof(FileTransferInfo)) {
            const auto size = static_cast<std::size_t>(readAt<FileTransferInfo>(request.body, 0).size);
            if (at + size > bytes.size()) {
                break;
            }
            request.raw.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
            at += size;
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<RecordedReply> splitReplies(const std::vector<uint8_t>& bytes,
                                        const std::vector<RecordedRequest>& requests) {
    std::vector<RecordedReply> replies;
    std::size_t at = 0;
    while (at + sizeof(tessel::ReplyHeader) <= bytes.size()) {
        RecordedReply reply;
        reply.header = readAt<tessel::ReplyHeader>(bytes, at);
        const std::size_t bodyAt = at + sizeof(tessel::ReplyHeader);
        if (reply.header.bodySize < 0 ||
            bodyAt + static_cast<std::size_t>(reply.header.bodySize) > bytes.size()) {
            break;
        }
        std::size_t end = bodyAt + static_cast<std::size_t>(reply.header.bodySize);
        reply.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(bodyAt),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end));
        // Raw data that follows particular replies on the same connection.
        std::size_t raw = 0;
        const int32_t type = replies.size() < requests.size() ? requests[replies.size()].type : 0;
        if (type == GET_PARAMETER_LIST && reply.body.size() >= 4) {
            raw = readAt<uint32_t>(reply.body, 0) * sizeof(tessel::CAMERA_PARAMETER);
        } else if (type == GET_RECORD_FRAMES && reply.header.error == tessel::SUCCESS &&
                   end + sizeof(THUMBNAIL_HEADER) <= bytes.size()) {
            raw = sizeof(THUMBNAIL_HEADER) +
                  readAt<THUMBNAIL_HEADER>(bytes, end).packetCount * sizeof(THUMBNAIL_DATA_PACKET);
        }
        if (end + raw > bytes.size()) {
            break;
        }
        reply.raw.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end + raw));
        at = end + raw;
        replies.push_back(std::move(reply));
    }
    return replies;
}

} // namespace testing_support
