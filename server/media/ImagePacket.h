#pragma once
// An image ready to send: its header and the data packets that carry its bytes. The packets are allocated
// once for the largest image the sender will carry (THUMBNAIL_HEADER::allocatePackets) and refilled in place
// for every image (THUMBNAIL_HEADER::fill), so sending allocates nothing per image.

#include "tessel/ImagePackets.h"

#include <cstdint>
#include <memory>
#include <span>

// Owned by its sender (preview, playback, a recorded-frame reply) and used by one thread at a time.
class ImagePacket {
public:
    ImagePacket() = default;
    ImagePacket(ImagePacket&&) noexcept = default;
    ImagePacket& operator=(ImagePacket&&) noexcept = default;

    // The caller writes sessionId and sequenceId here; the rest comes from the fill operations.
    THUMBNAIL_HEADER& header() { return header_; }
    const THUMBNAIL_HEADER& header() const { return header_; }

    // Every allocated packet.
    std::span<const THUMBNAIL_DATA_PACKET> packets() const { return {packets_.get(), packetCapacity_}; }
    // The packets the current image fills; empty when the header's count exceeds the allocation.
    std::span<const THUMBNAIL_DATA_PACKET> usedPackets() const;
    uint32_t packetCapacity() const { return packetCapacity_; }
    uint64_t capacityBytes() const { return uint64_t{packetCapacity_} * tessel::kThumbnailPayloadBytes; }

private:
    friend struct THUMBNAIL_HEADER;

    THUMBNAIL_HEADER header_{};
    std::unique_ptr<THUMBNAIL_DATA_PACKET[]> packets_;
    uint32_t packetCapacity_ = 0;
};
