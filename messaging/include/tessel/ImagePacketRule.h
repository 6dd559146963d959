#pragma once
// The one rule by which every receiver of image packets (the client's frame-assembly buffer, the tools' and
// tests' assembler) judges a datagram against the image it is collecting.

#include "tessel/ImagePackets.h"

#include <cstdint>

namespace tessel {

enum class PacketVerdict {
    TooShort, // fewer than 4 bytes: not looked at
    Header,   // an image header: starts a new image, abandoning one in progress
    Stray,    // a data packet while no image is in progress, or of another frame: drops the one in progress
    Next,     // the expected data packet; more follow
    Last,     // the expected data packet, and the image is complete
    ShortPacket,  // the expected index, but not a full 8024-byte datagram
    BadLength,    // the expected index, but a payload length of 0 or above 8000 bytes
    FirstMissing, // index 1 arrived while 0 was expected
    OutOfOrder,   // any other index than the expected one
};

// The image being collected, as far as the rule looks at it.
struct PacketProgress {
    bool inProgress = false;
    int32_t frameId = 0;
    uint32_t packetCount = 0;
    int32_t expectedIndex = 0;
};

// datagram: the received bytes, at least min(received, 24) of them readable; received is the byte count the
// receive returned (negative on time-out or error).
PacketVerdict judgePacket(const void* datagram, int64_t received, const PacketProgress& progress);

// The data-packet fields the rule reads (frame id, index, payload length); zero where the datagram is
// shorter.
THUMBNAIL_DATA_PACKET packetHead(const void* datagram, int64_t received);

} // namespace tessel
