/*
 * Classifies one received packet against the image in progress, given as a PacketProgress, without
 * changing any state.
 */
#include "tessel/ImagePacketRule.h"

#include <algorithm>
#include <cstring>

namespace tessel {

namespace {
constexpr int64_t kPacketBytes = sizeof(THUMBNAIL_DATA_PACKET);
constexpr int64_t kHeadBytes = offsetof(THUMBNAIL_DATA_PACKET, payload);
} // namespace

// Copies only the fields before the payload, and only as many bytes as arrived; fields beyond a
// short datagram stay 0.
THUMBNAIL_DATA_PACKET packetHead(const void* datagram, int64_t received) {
    THUMBNAIL_DATA_PACKET head;
    head.magic = 0;
    head.frameId = 0;
    head.packetIndex = 0;
    head.length = 0;
    if (received > 0) {
        std::memcpy(static_cast<void*>(&head), datagram,
                    static_cast<std::size_t>(std::min(received, kHeadBytes)));
    }
    return head;
}

// Checks run in a fixed order: a header magic wins regardless of progress, then come the frame,
// the index, the full size and the length. For example, with packetCount 3 and expectedIndex 2, a
// valid packet is Last.
PacketVerdict judgePacket(const void* datagram, int64_t received, const PacketProgress& progress) {
    if (received < 4) {
        return PacketVerdict::TooShort;
    }
    const THUMBNAIL_DATA_PACKET head = packetHead(datagram, received);
    if (head.magic == kThumbnailHeaderMagic) {
        return PacketVerdict::Header;
    }
    if (!progress.inProgress || head.frameId != progress.frameId) {
        return PacketVerdict::Stray;
    }
    if (head.packetIndex != progress.expectedIndex) {
        // Index 1 while 0 is expected means the first packet was lost.
        return head.packetIndex == 1 && progress.expectedIndex == 0 ? PacketVerdict::FirstMissing
                                                                    : PacketVerdict::OutOfOrder;
    }
    if (received != kPacketBytes) {
        return PacketVerdict::ShortPacket;
    }
    // The length comes from the network: the payload holds 8000 bytes, and every packet carries some.
    if (head.length == 0 || head.length > kThumbnailPayloadBytes) {
        return PacketVerdict::BadLength;
    }
    return static_cast<uint64_t>(progress.expectedIndex) + 1 == progress.packetCount ? PacketVerdict::Last
                                                                                     : PacketVerdict::Next;
}

} // namespace tessel
