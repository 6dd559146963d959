/*
 * Rebuilds images sent as one header followed by numbered data packets, over UDP or a TCP stream.
 * ImageAssembler holds the image being built and asks judgePacket how each packet relates to it.
 * UdpImageReceiver runs a thread that feeds loopback datagrams to its assembler under a mutex and
 * queues finished images for waitImage. receiveImageFromStream drives a fresh assembler over
 * fixed-size records read from a connection. Images that break off count as discarded, and packets
 * belonging to no image count as ignored.
 */
#include "tessel/ImagePacketReceiver.h"

#include "tessel/ImagePacketRule.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr std::size_t kHeaderBytes = sizeof(THUMBNAIL_HEADER);
constexpr std::size_t kPacketBytes = sizeof(THUMBNAIL_DATA_PACKET);
constexpr int kPollMs = 20;

} // namespace

std::optional<ReceivedImage> ImageAssembler::accept(const void* packet, std::size_t size) {
    // The expected index is the number of packets already kept, so the first data packet must
    // carry index 0.
    const PacketProgress progress{inProgress_, image_.header.frameId, image_.header.packetCount,
                                  static_cast<int32_t>(image_.packetLengths.size())};
    switch (judgePacket(packet, static_cast<int64_t>(size), progress)) {
    case PacketVerdict::TooShort:
        ++ignored_;
        return std::nullopt;
    case PacketVerdict::Header:
        // A new header abandons an unfinished image, which counts as discarded.
        if (inProgress_) {
            discard();
        }
        image_ = ReceivedImage{};
        // A short header leaves the remaining fields at their reset zero values.
        std::memcpy(static_cast<void*>(&image_.header), packet, std::min(size, kHeaderBytes));
        // A header announcing no packets is a complete image by itself.
        if (image_.header.packetCount == 0) {
            return std::move(image_);
        }
        inProgress_ = true;
        return std::nullopt;
    case PacketVerdict::Stray:
        // A packet of another frame breaks the image in progress; with nothing in progress it is
        // just ignored.
        if (inProgress_) {
            discard();
        } else {
            ++ignored_;
        }
        return std::nullopt;
    case PacketVerdict::Next:
    case PacketVerdict::Last: {
        const uint64_t length = packetHead(packet, static_cast<int64_t>(size)).length;
        const auto* payload = static_cast<const uint8_t*>(packet) + offsetof(THUMBNAIL_DATA_PACKET, payload);
        image_.pixels.insert(image_.pixels.end(), payload, payload + length);
        image_.packetLengths.push_back(length);
        // Completion is judged by the kept count reaching packetCount, for example the third
        // packet of a three-packet image.
        if (image_.packetLengths.size() == image_.header.packetCount) {
            inProgress_ = false;
            return std::move(image_);
        }
        return std::nullopt;
    }
    case PacketVerdict::ShortPacket:
    case PacketVerdict::BadLength:
    case PacketVerdict::FirstMissing:
    case PacketVerdict::OutOfOrder:
        break;
    }
    discard();
    return std::nullopt;
}

void ImageAssembler::discard() {
    inProgress_ = false;
    image_ = ReceivedImage{};
    ++discarded_;
}

UdpImageReceiver::UdpImageReceiver() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        throw std::runtime_error("UdpImageReceiver: no socket");
    }
    // Room for a few large images, so that a burst is not lost while the thread is not scheduled.
    const int bufferBytes = 4 * 1024 * 1024;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
    // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname then reads
    // into port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket_);
        throw std::runtime_error("UdpImageReceiver: cannot bind 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the socket is bound and port_ is set.
    thread_ = std::jthread([this](std::stop_token stop) { receiveLoop(stop); });
}

UdpImageReceiver::~UdpImageReceiver() {
    // The loop checks the stop request after each poll of at most 20 ms, so the join returns soon.
    // The socket is closed only after the thread has ended.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(socket_);
}

void UdpImageReceiver::receiveLoop(std::stop_token stop) {
    // 65536 bytes holds any UDP datagram, so none is truncated.
    std::vector<uint8_t> datagram(65536);
    while (!stop.stop_requested()) {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, kPollMs) != 1) {
            continue;
        }
        const ssize_t n = ::recv(socket_, datagram.data(), datagram.size(), 0);
        if (n < 0) {
            continue;
        }
        // Counts every datagram received, including ones the assembler later ignores, and
        // nothingArrives compares against this count.
        ++datagrams_;
        std::lock_guard lock(mutex_);
        if (auto image = assembler_.accept(datagram.data(), static_cast<std::size_t>(n))) {
            images_.push_back(std::move(*image));
            arrived_.notify_all();
        }
    }
}

std::optional<ReceivedImage> UdpImageReceiver::waitImage(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate returns at once when images are already queued and guards against spurious
    // wakeups. Images are handed out oldest first.
    if (!arrived_.wait_for(lock, timeout, [this] { return !images_.empty(); })) {
        return std::nullopt;
    }
    ReceivedImage image = std::move(images_.front());
    images_.pop_front();
    return image;
}

bool UdpImageReceiver::nothingArrives(std::chrono::milliseconds timeout) {
    const int before = datagrams_.load();
    std::this_thread::sleep_for(timeout);
    return datagrams_.load() == before;
}

int UdpImageReceiver::discardedImages() const {
    std::lock_guard lock(mutex_);
    return assembler_.discardedImages();
}

// Reads a header record, then exactly packetCount records of full packet size. The first failed
// read, or any verdict that stops the image, ends with no image.
std::optional<ReceivedImage> receiveImageFromStream(CTcpipComm& connection) {
    ImageAssembler assembler;
    std::vector<uint8_t> bytes(kHeaderBytes);
    if (connection.receiveBytes(bytes.data(), static_cast<int32_t>(kHeaderBytes)) != 0) {
        return std::nullopt;
    }
    if (auto image = assembler.accept(bytes.data(), bytes.size())) {
        return image;
    }
    if (!assembler.imageInProgress()) {
        return std::nullopt; // not a header
    }
    THUMBNAIL_HEADER header;
    std::memcpy(static_cast<void*>(&header), bytes.data(), kHeaderBytes);
    bytes.resize(kPacketBytes);
    for (uint32_t i = 0; i < header.packetCount; ++i) {
        if (connection.receiveBytes(bytes.data(), static_cast<int32_t>(kPacketBytes)) != 0) {
            return std::nullopt;
        }
        if (auto image = assembler.accept(bytes.data(), bytes.size())) {
            return image;
        }
        if (!assembler.imageInProgress()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace tessel
