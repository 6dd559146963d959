/*
 * Turns an image into fixed-size payload packets. allocatePackets sizes the array once by ceiling
 * division, and fill copies each chunk with its index and length before it stores the packet count
 * in the header. fillEmpty writes a header with no packets and leaves the allocation alone.
 * usedPackets returns nothing when the header's count exceeds the allocation, for instance after
 * freePackets while the header still holds an earlier count.
 */
#include "media/ImagePacket.h"

#include "frames/TarnException.h"
#include "media/Thumbnail.h"
#include "tessel/Protocol.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace {

constexpr uint64_t kPayload = tessel::kThumbnailPayloadBytes;

uint64_t packetsFor(uint64_t imageBytes) {
    // Ceiling division without adding the payload size first, so it cannot overflow. With payload
    // P, 2P bytes need 2 packets and 2P + 1 need 3.
    return imageBytes / kPayload + (imageBytes % kPayload != 0 ? 1 : 0);
}

} // namespace

std::span<const THUMBNAIL_DATA_PACKET> ImagePacket::usedPackets() const {
    if (header_.packetCount > packetCapacity_) {
        return {};
    }
    return {packets_.get(), header_.packetCount};
}

void THUMBNAIL_HEADER::allocatePackets(ImagePacket& packet, uint64_t maxImageBytes) {
    // Frees first, so a rejected count leaves no packets and a capacity of 0 rather than the old
    // array.
    freePackets(packet);
    packet.header_.magic = tessel::kThumbnailHeaderMagic;
    const uint64_t count = packetsFor(maxImageBytes);
    // A maximum of 0 bytes allocates nothing; fill then accepts only empty images.
    if (count == 0) {
        return;
    }
    // The count must fit the 32-bit capacity and the header's packetCount.
    if (count > UINT32_MAX) {
        throw TarnException(fmt::format("Cannot allocate image packets for {} bytes", maxImageBytes),
                            tessel::INVALID);
    }
    // Value-initialised: magic 187, zero ids, index and length, zero payload.
    packet.packets_ = std::make_unique<THUMBNAIL_DATA_PACKET[]>(count);
    packet.packetCapacity_ = static_cast<uint32_t>(count);
}

void THUMBNAIL_HEADER::fill(ImagePacket& packet, const void* image, const ThumbnailImageInfo& info,
                            int32_t decimation, int32_t frameId, uint64_t timestampUs, uint64_t elapsedMs,
                            const THUMBNAIL_OVERLAY* overlay) {
    const uint64_t imageBytes = info.byteSize();
    // Checked before any header field is written, so a rejected image leaves the previous header
    // as it was.
    if (imageBytes > packet.capacityBytes()) {
        throw TarnException(fmt::format("An image of {} bytes does not fit the {} bytes of its packets",
                                        imageBytes, packet.capacityBytes()),
                            tessel::INVALID);
    }
    // A null image is allowed only for 0 bytes; the count is then 0 and nothing is copied.
    if (imageBytes > 0 && image == nullptr) {
        throw TarnException("No image to fill the packets with", tessel::INVALID);
    }

    THUMBNAIL_HEADER& header = packet.header_;
    header.frameId = frameId;
    header.timestamp = timestampUs;
    header.elapsedMs = elapsedMs;
    header.width = info.width;
    header.height = info.height;
    header.decimation = decimation;
    header.pixelFormat = info.pixelFormat;
    header.imageBytes = imageBytes;
    // An overlay with no boxes is replaced by a zeroed one, so an earlier image's boxes do not
    // remain.
    header.overlay = (overlay != nullptr && overlay->count > 0) ? *overlay : THUMBNAIL_OVERLAY{};

    const auto* bytes = static_cast<const uint8_t*>(image);
    const uint64_t count = packetsFor(imageBytes);
    for (uint64_t index = 0; index < count; ++index) {
        THUMBNAIL_DATA_PACKET& data = packet.packets_[index];
        const uint64_t offset = index * kPayload;
        // The last packet takes the remainder: 2P + 10 bytes give lengths P, P and 10. Packets
        // past the count keep their old contents; usedPackets stops at the count.
        const uint64_t length = std::min(kPayload, imageBytes - offset);
        data.frameId = frameId;
        data.packetIndex = static_cast<int32_t>(index);
        data.length = length;
        std::memcpy(data.payload, bytes + offset, length);
    }
    // Written only after every payload is copied.
    header.packetCount = static_cast<uint32_t>(count);
}

void THUMBNAIL_HEADER::fillEmpty(ImagePacket& packet, const ThumbnailImageInfo& info, int32_t frameId,
                                 uint64_t timestampUs, uint64_t elapsedMs) {
    THUMBNAIL_HEADER& header = packet.header_;
    header.frameId = frameId;
    header.timestamp = timestampUs;
    header.elapsedMs = elapsedMs;
    header.width = info.width;
    header.height = info.height;
    // A decimation of 0 and no image bytes mark a header that carries no image; the packets are
    // not touched.
    header.decimation = 0;
    header.pixelFormat = info.pixelFormat;
    header.imageBytes = 0;
    header.packetCount = 0;
    header.overlay = THUMBNAIL_OVERLAY{};
}

void THUMBNAIL_HEADER::freePackets(ImagePacket& packet) {
    packet.packets_.reset();
    packet.packetCapacity_ = 0;
}
