#pragma once
// The receiving side of the image packets (live preview, playback, recorded frames): packets are assembled
// strictly by the receiving rule every sender relies on. The client and the tests of every sender use this
// one copy, so a sender that breaks the rule loses its images in a test exactly as it would on the client.

#include "tessel/ImagePackets.h"
#include "tessel/TcpipComm.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessel {

struct ReceivedImage {
    THUMBNAIL_HEADER header{};
    std::vector<uint8_t> pixels;         // the valid payload bytes of every packet, in packet order
    std::vector<uint64_t> packetLengths; // `length` of each data packet
};

// The receiving rule, one packet at a time:
// - a packet of 3 bytes or fewer is ignored;
// - a packet whose first int32 is 170 is a header: it replaces whatever image was in progress (that one is
//   discarded) and starts a new one, complete at once when it announces no packets;
// - any other packet is a data packet, accepted only while an image is in progress, with the header's
//   frame id, the next packet index, exactly 8024 bytes and a length of 1..8000; the packet with the last
//   index completes the image. A data packet that breaks the rule discards the image in progress; until the
//   next header every data packet is ignored.
class ImageAssembler {
public:
    // The completed image when this packet completes one.
    std::optional<ReceivedImage> accept(const void* packet, std::size_t size);

    // Images given up because a packet broke the rule or a new header came before the image was complete.
    int discardedImages() const { return discarded_; }
    // Packets looked at no further: too short, or data packets while no image was in progress.
    int ignoredPackets() const { return ignored_; }
    bool imageInProgress() const { return inProgress_; }

private:
    void discard();

    bool inProgress_ = false;
    ReceivedImage image_;
    int discarded_ = 0;
    int ignored_ = 0;
};

// A UDP socket bound to 127.0.0.1 on a port of its own, with a receive thread that assembles every datagram
// as it arrives (so a burst of packets is drained while the test waits) and queues the completed images.
class UdpImageReceiver {
public:
    UdpImageReceiver();
    ~UdpImageReceiver();
    UdpImageReceiver(const UdpImageReceiver&) = delete;
    UdpImageReceiver& operator=(const UdpImageReceiver&) = delete;

    uint16_t port() const { return port_; }
    // The oldest completed image not taken yet; nothing when none completes within the time-out.
    std::optional<ReceivedImage> waitImage(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when no datagram at all arrives within the time-out.
    bool nothingArrives(std::chrono::milliseconds timeout);

    int discardedImages() const;
    int datagramsReceived() const { return datagrams_.load(); }

private:
    void receiveLoop(std::stop_token stop);

    int socket_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable_any arrived_;
    ImageAssembler assembler_; // guarded by mutex_
    std::deque<ReceivedImage> images_;
    std::atomic<int> datagrams_{0};
    std::jthread thread_;
};

// Reads one image from a stream connection (a header, then the data packets it announces) and assembles it by
// the same rule. Nothing when the connection fails or the packets break the rule. Blocks as the connection's
// receives do: give the connection a receive time-out.
std::optional<ReceivedImage> receiveImageFromStream(CTcpipComm& connection);

} // namespace tessel
