/*
 * A TCP relay between one test client and the real server that records both byte streams for later
 * checks. run accepts a single client, connects to the server and moves bytes both ways. Client
 * bytes are forwarded only as whole requests, so that a START_PLAYBACK request can have its UDP
 * port rewritten to the relay's own frame socket. Frames arriving on that socket are kept in
 * heldFrames_, and they are passed on to the client's port only when holding_ is false. The
 * recorded streams and held frames are shared with the test thread under mutex_. splitRequests and
 * splitReplies later cut a recorded stream into typed messages.
 */
#include "RecordingRelay.h"

#include "PollUntil.h"

#include "tessel/ImagePackets.h"
#include "tessel/Protocol.h"
#include "tessel/Records.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// This returns a connected socket or -1, and on failure it closes the socket it made.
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

// Receives what is waiting on `from` into `chunk` and appends it to `kept`; the byte count, or 0 when `from`
// ended or failed, with `why` saying which.
size_t receiveKept(int from, uint8_t (&chunk)[65536], std::vector<uint8_t>& kept, std::mutex& mutex,
                   std::string& why) {
    // A receive interrupted by a signal is retried rather than taken as a failure.
    ssize_t got = 0;
    do {
        got = ::recv(from, chunk, sizeof(chunk), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        why = got == 0 ? "closed" : std::string("receive failed: ") + std::strerror(errno);
        return 0;
    }
    // Only the append is locked, because clientBytes and serverBytes read these vectors from the
    // test thread.
    std::lock_guard lock(mutex);
    kept.insert(kept.end(), chunk, chunk + got);
    return static_cast<size_t>(got);
}

// Moves what is waiting on `from` to `to` and keeps a copy; false when `from` ended or `to` failed, with
// `why` saying which.
bool pass(int from, int to, std::vector<uint8_t>& kept, std::mutex& mutex, std::string& why) {
    // Each call receives once, into a buffer of 64 KiB on the stack. Anything more waits for the
    // next poll of the loop in run.
    uint8_t chunk[65536];
    const size_t got = receiveKept(from, chunk, kept, mutex, why);
    if (got == 0) {
        return false;
    }
    size_t sent = 0;
    while (sent < got) {
        // Partial sends are continued and interrupted ones are retried. Any other failure ends the
        // relay.
        const ssize_t n = ::send(to, chunk + sent, got - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = std::string("passing on failed: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Moves what is waiting on `from` to the end of `kept` and of `pending`; false when `from` ended, with `why`.
bool receiveInto(int from, std::vector<uint8_t>& kept, std::vector<uint8_t>& pending, std::mutex& mutex,
                 std::string& why) {
    uint8_t chunk[65536];
    const size_t got = receiveKept(from, chunk, kept, mutex, why);
    // When nothing was received, got is 0 and pending stays unchanged.
    pending.insert(pending.end(), chunk, chunk + got);
    return got != 0;
}

bool sendAll(int to, const uint8_t* bytes, std::size_t size, std::string& why) {
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(to, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = std::string("passing on failed: ") + std::strerror(errno);
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A UDP socket on 127.0.0.1 and a port the system picked, with room for a burst of frames; -1 on failure.
int openFrameSocket(uint16_t& port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return -1;
    }
    // An 8 MiB receive buffer is asked for, and the result is not checked. The kernel may grant
    // less.
    const int bufferBytes = 8 * 1024 * 1024;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 in the zeroed address lets the kernel choose the port, which getsockname reads back.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(s);
        return -1;
    }
    port = ntohs(address.sin_port);
    return s;
}

// Datagrams held at most (64 MiB of them): the oldest go first, so a step asked for during a long hold
// keeps its frames.
constexpr std::size_t kMaxHeldPackets = 8192;
// Released frames go on in bursts of this many datagrams, each once the client's socket has taken the one
// before, so that a release overflows no receive buffer.
constexpr std::size_t kReleaseBurst = 16;

// Bytes waiting in the receive queue of the UDP socket bound to `port` (/proc/net/udp's rx_queue), 0 when
// there is none.
std::size_t udpReceiveQueueBytes(uint16_t port) {
    // Each row of the table has a local address written as hexadecimal IP:port and a
    // tx_queue:rx_queue pair, also in hexadecimal. For example, a local address ending in ":A1B2"
    // is port 41394, and queues "00000000:00000340" give 832 waiting bytes. A file that cannot be
    // opened yields no rows, so the result is 0.
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state, queues;
        columns >> slot >> local >> remote >> state >> queues;
        const auto colon = local.rfind(':');
        const auto queueColon = queues.find(':');
        if (colon != std::string::npos && queueColon != std::string::npos &&
            std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
            return std::stoul(queues.substr(queueColon + 1), nullptr, 16);
        }
    }
    return 0;
}

// The frame number a playback datagram carries; -1 for anything else.
int32_t frameOf(const std::vector<uint8_t>& datagram) {
    // Two kinds of datagram carry a frame number: a thumbnail header and a thumbnail data packet.
    // Each is recognised by the magic value in its first four bytes. The size checks make sure
    // frameId lies inside the datagram before it is read.
    int32_t magic = 0;
    int32_t frame = -1;
    if (datagram.size() >= sizeof(THUMBNAIL_HEADER)) {
        std::memcpy(&magic, datagram.data(), sizeof(magic));
        if (magic == tessel::kThumbnailHeaderMagic) {
            std::memcpy(&frame, datagram.data() + offsetof(THUMBNAIL_HEADER, frameId), sizeof(frame));
            return frame;
        }
    }
    if (datagram.size() >= offsetof(THUMBNAIL_DATA_PACKET, payload)) {
        std::memcpy(&magic, datagram.data(), sizeof(magic));
        if (magic == tessel::kThumbnailDataMagic) {
            std::memcpy(&frame, datagram.data() + offsetof(THUMBNAIL_DATA_PACKET, frameId), sizeof(frame));
            return frame;
        }
    }
    return -1;
}

// memcpy copies into the value without needing the bytes to be aligned. Callers must make sure
// that offset plus sizeof(T) lies within bytes, because nothing is checked here.
template <class T> T readAt(const std::vector<uint8_t>& bytes, std::size_t offset) {
    T value{};
    std::memcpy(static_cast<void*>(&value), bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

RecordingRelay::RecordingRelay(uint16_t serverPort) : serverPort_(serverPort) {
    // The thread starts at once, and port() can be used as soon as the listener exists.
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

RecordingRelay::~RecordingRelay() {
    // The stop ends the accept wait or the relay loop within about 20 ms, and the join waits until
    // run is done with the members.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void RecordingRelay::run(std::stop_token stop) {
    // The client is accepted only once, so after this connection ends the relay serves no more
    // clients.
    const int client = listener_.acceptOne(stop);
    // The server is contacted only after a client arrives, so the server sees a new connection at
    // the same moment as the client does.
    const int server = client >= 0 ? connectTo(serverPort_) : -1;
    if (client >= 0 && server < 0) {
        std::fprintf(stderr, "relay %u: the server on port %u could not be reached: %s\n", port(),
                     serverPort_, std::strerror(errno));
    }
    uint16_t framePort = 0;
    // The frame socket exists only when the server was reached.
    const int udp = server >= 0 ? openFrameSocket(framePort) : -1;
    framePort_ = framePort;
    std::string why;
    while (!stop.stop_requested() && server >= 0) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {udp, POLLIN, 0}};
        // Only two sockets are polled when there is no frame socket. The 20 ms timeout lets stops
        // be seen, and it lets held frames go out soon after holding ends even when no traffic
        // arrives.
        if (::poll(fds, udp >= 0 ? 3 : 2, 20) > 0) {
            // Client bytes are recorded and queued first. passRequests then forwards only the
            // requests that are complete.
            if (fds[0].revents != 0 && (!receiveInto(client, fromClient_, pendingClient_, mutex_, why) ||
                                        !passRequests(server, why))) {
                why = "client side: " + why;
                break;
            }
            // Server bytes are forwarded unchanged, in the same pieces they were received in.
            if (fds[1].revents != 0 && !pass(server, client, fromServer_, mutex_, why)) {
                why = "server side: " + why;
                break;
            }
            if (udp >= 0 && fds[2].revents != 0) {
                receiveFrames(udp);
            }
        }
        if (udp >= 0) {
            sendFrames(udp);
        }
    }
    if (udp >= 0) {
        ::close(udp);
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

bool RecordingRelay::passRequests(int server, std::string& why) {
    std::size_t at = 0;
    // This walks the whole requests at the front of pendingClient_, and at marks the end of the
    // last complete one.
    while (at + sizeof(tessel::RequestHeader) <= pendingClient_.size()) {
        const auto header = readAt<tessel::RequestHeader>(pendingClient_, at);
        // From a negative body size on, the stream is not cut into requests any more, and all
        // pending bytes are forwarded.
        if (header.bodySize < 0) {
            // Not a request stream this relay can cut: the rest goes on as it is.
            at = pendingClient_.size();
            break;
        }
        const std::size_t bodyAt = at + sizeof(tessel::RequestHeader);
        std::size_t end = bodyAt + static_cast<std::size_t>(header.bodySize);
        // An incomplete request stays pending until more bytes arrive.
        if (end > pendingClient_.size()) {
            break;
        }
        // A file transfer is followed by the number of file bytes given in its FileTransferInfo.
        // The request and its file go on together, so a file's bytes are never parsed as requests.
        // For example, a size of 1000 puts end 1000 bytes past the request body.
        if (header.type == TRANSFER_FILE &&
            static_cast<std::size_t>(header.bodySize) >= sizeof(FileTransferInfo)) {
            end += static_cast<std::size_t>(readAt<FileTransferInfo>(pendingClient_, bodyAt).size);
            if (end > pendingClient_.size()) {
                break;
            }
        }
        // The client's UDP port is remembered and replaced in the buffer before sending. The
        // server then sends frames to the relay, which passes them on to that remembered port.
        if (header.type == START_PLAYBACK && carryFrames_ && framePort_ != 0 &&
            static_cast<std::size_t>(header.bodySize) >= sizeof(StartPlaybackRequestInfo)) {
            auto request = readAt<StartPlaybackRequestInfo>(pendingClient_, bodyAt);
            clientFramePort_ = request.udpPort;
            request.udpPort = framePort_;
            std::memcpy(pendingClient_.data() + bodyAt, &request, sizeof(request));
        }
        at = end;
    }
    // No complete request means there is nothing to send yet.
    if (at == 0) {
        return true;
    }
    const bool sent = sendAll(server, pendingClient_.data(), at, why);
    // The forwarded bytes are removed even when sending failed, and in that case run ends the
    // relay.
    pendingClient_.erase(pendingClient_.begin(), pendingClient_.begin() + static_cast<std::ptrdiff_t>(at));
    return sent;
}

void RecordingRelay::receiveFrames(int udp) {
    // The 64 KiB buffer holds any UDP datagram whole.
    std::vector<uint8_t> datagram(65536);
    for (;;) {
        // The socket is drained without blocking, and a negative result means it is empty for now.
        const ssize_t got = ::recv(udp, datagram.data(), datagram.size(), MSG_DONTWAIT);
        if (got < 0) {
            return;
        }
        ++carried_;
        std::lock_guard lock(mutex_);
        // At 8192 datagrams, the oldest is dropped to make room for the new one.
        if (heldFrames_.size() >= kMaxHeldPackets) {
            heldFrames_.pop_front();
        }
        heldFrames_.emplace_back(datagram.begin(), datagram.begin() + got);
    }
}

void RecordingRelay::sendFrames(int udp) {
    // Frames stay held while holding_ is set, and also until a START_PLAYBACK request has given
    // the client's port.
    if (holding_ || clientFramePort_ == 0) {
        return;
    }
    std::deque<std::vector<uint8_t>> frames;
    {
        std::lock_guard lock(mutex_);
        // The frames are swapped out under the lock and sent outside it, so a test reading held
        // counts does not wait for the pacing.
        frames.swap(heldFrames_);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(clientFramePort_);
    bool paced = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A client that takes nothing for a second gets the rest at once: the test then sees what it lost.
        if (paced && i > 0 && i % kReleaseBurst == 0) {
            paced = testing_support::pollUntil([&] { return udpReceiveQueueBytes(clientFramePort_) == 0; },
                                               std::chrono::seconds(1), std::chrono::microseconds(200));
        }
        ::sendto(udp, frames[i].data(), frames[i].size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
}

std::size_t RecordingRelay::framePacketsHeld() const {
    std::lock_guard lock(mutex_);
    // While frames are not being held, this reports 0, because any frames present are only waiting
    // for the next sendFrames.
    return holding_ ? heldFrames_.size() : 0;
}

std::size_t RecordingRelay::heldPacketsOf(int32_t frameId) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(heldFrames_.begin(), heldFrames_.end(),
                      [&](const auto& datagram) { return frameOf(datagram) == frameId; }));
}

void RecordingRelay::dropHeldPacketsOf(int32_t frameId) {
    std::lock_guard lock(mutex_);
    // Removing all datagrams of one frame lets a test make that frame arrive incomplete or not at
    // all.
    std::erase_if(heldFrames_, [&](const auto& datagram) { return frameOf(datagram) == frameId; });
}

std::vector<uint8_t> RecordingRelay::clientBytes() const {
    std::lock_guard lock(mutex_);
    // A copy is returned, taken under the lock, because the relay thread may still be appending.
    return fromClient_;
}

std::vector<uint8_t> RecordingRelay::serverBytes() const {
    std::lock_guard lock(mutex_);
    return fromServer_;
}

// This cuts a recorded client stream into requests and stops at the first request that is not
// complete. The file bytes that follow a transfer request go into raw instead of being taken as
// the next request.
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
        // The transfer is dropped from the result if its file bytes were not all recorded.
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

// The nth reply is matched to the nth request, and the request's type decides how many raw bytes
// follow the reply. Parsing stops at the first reply whose body or raw data is not complete.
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
        // A reply with no matching request gets type 0, so no raw data is read for it.
        const int32_t type = replies.size() < requests.size() ? requests[replies.size()].type : 0;
        if (type == GET_PARAMETER_LIST && reply.body.size() >= 4) {
            // The first four bytes of the body give the number of parameters. For example, a count
            // of 3 means 3 times sizeof(CAMERA_PARAMETER) raw bytes follow.
            raw = readAt<uint32_t>(reply.body, 0) * sizeof(tessel::CAMERA_PARAMETER);
        } else if (type == GET_RECORD_FRAMES && reply.header.error == tessel::SUCCESS &&
                   end + sizeof(THUMBNAIL_HEADER) <= bytes.size()) {
            // A successful record-frames reply is followed by one thumbnail header and then
            // packetCount data packets.
            raw = sizeof(THUMBNAIL_HEADER) +
                  readAt<THUMBNAIL_HEADER>(bytes, end).packetCount * sizeof(THUMBNAIL_DATA_PACKET);
        }
        // When the raw data is incomplete, parsing stops and the reply is not added.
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
