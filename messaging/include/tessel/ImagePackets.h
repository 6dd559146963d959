#pragma once
// Packets in which images travel from the server to the client: one header, then as many data packets of
// at most 8000 image bytes as the image needs. On UDP each packet is one datagram; on the request
// connection the packets follow each other.

#include "tessel/CommonRecords.h"

#include <cstddef>
#include <cstdint>

namespace tessel {

inline constexpr int32_t kThumbnailHeaderMagic = 170;
inline constexpr int32_t kThumbnailDataMagic = 187;
inline constexpr std::size_t kThumbnailPayloadBytes = 8000;
inline constexpr std::size_t kMaxOverlayEntries = 10;

} // namespace tessel

// Defined by the server's media library (server/media/ImagePacket.h): a header with the data packets that
// carry its image, and the geometry of an image.
class ImagePacket;
struct ThumbnailImageInfo;

// One labelled box drawn over the image, in pixels of the full camera image.
struct THUMBNAIL_OVERLAY_ENTRY {
    char label[256] = {};
    uint32_t colour = 0x00FFFFFF; // 0x00RRGGBB
    uint8_t lineWidth = 1;        // screen pixels
    uint8_t pad0[3] = {};
    int32_t x = 0;
    int32_t y = 0;
    int32_t boxWidth = 0;
    int32_t boxHeight = 0;
};
static_assert(sizeof(THUMBNAIL_OVERLAY_ENTRY) == 280);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, colour) == 256);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, lineWidth) == 260);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, x) == 264);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, y) == 268);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, boxWidth) == 272);
static_assert(offsetof(THUMBNAIL_OVERLAY_ENTRY, boxHeight) == 276);
static_assert(tessel::isWireRecord<THUMBNAIL_OVERLAY_ENTRY> &&
              tessel::hasNoHiddenPadding<THUMBNAIL_OVERLAY_ENTRY>);

// Boxes to draw over an image. Byte for byte the plug-in interface's bounding-box list, so a plug-in's
// output is passed on without conversion.
struct THUMBNAIL_OVERLAY {
    THUMBNAIL_OVERLAY_ENTRY entries[tessel::kMaxOverlayEntries];
    uint32_t count = 0; // valid leading entries
};
static_assert(sizeof(THUMBNAIL_OVERLAY) == 2804 && alignof(THUMBNAIL_OVERLAY) == 4);
static_assert(offsetof(THUMBNAIL_OVERLAY, count) == 2800);
static_assert(tessel::isWireRecord<THUMBNAIL_OVERLAY> && tessel::hasNoHiddenPadding<THUMBNAIL_OVERLAY>);

// The header packet of one image.
struct THUMBNAIL_HEADER {
    int32_t magic = tessel::kThumbnailHeaderMagic;
    int32_t sessionId = 0;  // live preview 1, playback its session, recorded frames 0
    int32_t sequenceId = 0; // sender's running number of sent images
    int32_t frameId = 0;
    uint64_t timestamp = 0; // playback: recorded timestamp in us
    uint64_t elapsedMs = 0; // playback: since the recording's first frame
    uint8_t reserved[8] = {};
    uint32_t width = 0; // of the image carried, after decimation
    uint32_t height = 0;
    int32_t decimation = 0; // reduced by 2^decimation in each direction
    uint32_t pixelFormat = 0;
    uint64_t imageBytes = 0;
    uint32_t packetCount = 0; // data packets that follow
    THUMBNAIL_OVERLAY overlay;

    // Writers of an image to send, defined by the server's media library. The packets live beside the header
    // in ImagePacket, never inside this record, which stays a plain wire record.
    //
    // Sets magic and allocates packets for images of up to maxImageBytes (none for 0), each marked as a data
    // packet; an earlier allocation is released.
    static void allocatePackets(ImagePacket& packet, uint64_t maxImageBytes);
    // Describes the image (ids, times, geometry, exponent, byte size of info), copies the overlay, or the
    // default overlay when there is none or it has no boxes, and splits the image into the packets.
    // sessionId and sequenceId are the caller's. Throws TarnException (INVALID) for an image larger than the
    // allocation, before anything is written. image: info.byteSize() bytes, borrowed for the call.
    static void fill(ImagePacket& packet, const void* image, const ThumbnailImageInfo& info,
                     int32_t decimation, int32_t frameId, uint64_t timestampUs, uint64_t elapsedMs,
                     const THUMBNAIL_OVERLAY* overlay);
    // A header that announces no image: the given geometry, no bytes, no packets, the default overlay. The
    // packets stay as they are.
    static void fillEmpty(ImagePacket& packet, const ThumbnailImageInfo& info, int32_t frameId,
                          uint64_t timestampUs, uint64_t elapsedMs);
    static void freePackets(ImagePacket& packet);
};
static_assert(sizeof(THUMBNAIL_HEADER) == 2872 && alignof(THUMBNAIL_HEADER) == 8);
static_assert(offsetof(THUMBNAIL_HEADER, sessionId) == 4);
static_assert(offsetof(THUMBNAIL_HEADER, sequenceId) == 8);
static_assert(offsetof(THUMBNAIL_HEADER, frameId) == 12);
static_assert(offsetof(THUMBNAIL_HEADER, timestamp) == 16);
static_assert(offsetof(THUMBNAIL_HEADER, elapsedMs) == 24);
static_assert(offsetof(THUMBNAIL_HEADER, width) == 40);
static_assert(offsetof(THUMBNAIL_HEADER, height) == 44);
static_assert(offsetof(THUMBNAIL_HEADER, decimation) == 48);
static_assert(offsetof(THUMBNAIL_HEADER, pixelFormat) == 52);
static_assert(offsetof(THUMBNAIL_HEADER, imageBytes) == 56);
static_assert(offsetof(THUMBNAIL_HEADER, packetCount) == 64);
static_assert(offsetof(THUMBNAIL_HEADER, overlay) == 68);
static_assert(tessel::isWireRecord<THUMBNAIL_HEADER> && tessel::hasNoHiddenPadding<THUMBNAIL_HEADER>);

// One data packet; always sent whole, the last one too.
struct THUMBNAIL_DATA_PACKET {
    int32_t magic = tessel::kThumbnailDataMagic;
    uint8_t reserved[4] = {};
    int32_t frameId = 0;     // the header's
    int32_t packetIndex = 0; // 0 for the first data packet of an image
    uint64_t length = 0;     // valid payload bytes: 8000, or the remainder in the last packet
    uint8_t payload[tessel::kThumbnailPayloadBytes] = {};
};
static_assert(sizeof(THUMBNAIL_DATA_PACKET) == 8024 && alignof(THUMBNAIL_DATA_PACKET) == 8);
static_assert(offsetof(THUMBNAIL_DATA_PACKET, frameId) == 8);
static_assert(offsetof(THUMBNAIL_DATA_PACKET, packetIndex) == 12);
static_assert(offsetof(THUMBNAIL_DATA_PACKET, length) == 16);
static_assert(offsetof(THUMBNAIL_DATA_PACKET, payload) == 24);
static_assert(tessel::isWireRecord<THUMBNAIL_DATA_PACKET> &&
              tessel::hasNoHiddenPadding<THUMBNAIL_DATA_PACKET>);
