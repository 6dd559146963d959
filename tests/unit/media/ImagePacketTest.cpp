// Filling image packets: how an image is split, what the header says, and the overlay it carries.

#include "media/ImagePacket.h"
#include "frames/TarnException.h"
#include "media/Thumbnail.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// The i / 256 term shifts the pattern in each 256-byte block, so blocks that i * 13 alone would
// make identical differ. A packet joined in the wrong place then shows up.
std::vector<uint8_t> imageOf(std::size_t bytes) {
    std::vector<uint8_t> image(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        image[i] = static_cast<uint8_t>(i * 13 + i / 256);
    }
    return image;
}

// A one-row Mono8 image: its byte size is its width.
ThumbnailImageInfo rowOf(uint32_t bytes) {
    // The info is {height, width, format}. Zero bytes gives a 0 x 0 image rather than 1 x 0.
    return {bytes == 0 ? 0u : 1u, bytes, GVSP_PIX_MONO8};
}

// The state an overlay is reset to whenever a fill has no boxes to carry. The whole entry array is
// checked, not only the first count entries.
void expectDefaultOverlay(const THUMBNAIL_OVERLAY& overlay) {
    EXPECT_EQ(overlay.count, 0u);
    for (const auto& entry : overlay.entries) {
        EXPECT_EQ(entry.label[0], '\0');
        EXPECT_EQ(entry.colour, 0x00FFFFFFu);
        EXPECT_EQ(entry.lineWidth, 1);
        EXPECT_EQ(entry.x, 0);
        EXPECT_EQ(entry.y, 0);
        EXPECT_EQ(entry.boxWidth, 0);
        EXPECT_EQ(entry.boxHeight, 0);
    }
}

// allocatePackets makes ceil(maxBytes / 8000) data packets, for example 16001 → 3 and 0 → none. It
// writes the header magic and a magic into every packet, with bytes 8 to 23 of each packet zero.
TEST(ImagePacket, AllocationMarksEveryPacketAndNoneForAnEmptyImage) {
    struct Case {
        uint64_t maxBytes;
        uint32_t packets;
    };
    for (const Case c :
         {Case{0, 0}, Case{1, 1}, Case{8000, 1}, Case{8001, 2}, Case{16000, 2}, Case{16001, 3}}) {
        ImagePacket packet;
        // Cleared first, so the 170 seen afterwards was written by allocatePackets itself.
        packet.header().magic = 0;
        THUMBNAIL_HEADER::allocatePackets(packet, c.maxBytes);
        EXPECT_EQ(packet.header().magic, 170) << c.maxBytes;
        ASSERT_EQ(packet.packetCapacity(), c.packets) << c.maxBytes;
        for (const auto& data : packet.packets()) {
            uint8_t head[24];
            // The first 24 bytes are copied out raw so the check covers bytes that have no named
            // field.
            std::memcpy(head, &data, sizeof(head));
            EXPECT_EQ(data.magic, 187);
            EXPECT_TRUE(std::all_of(head + 8, head + 24, [](uint8_t b) { return b == 0; }));
        }
    }
}

// fill cuts the image into 8000-byte payloads with only the last one short. For example, 16001
// bytes give 8000, 8000 and 1. Each packet carries the frame id and its index, and joining the
// payloads in order gives the image back.
TEST(ImagePacket, FillSplitsTheImageIntoPacketsOfEightThousandBytes) {
    struct Case {
        uint32_t bytes;
        std::vector<uint64_t> lengths;
    };
    const std::vector<Case> cases = {
        {0, {}}, {1, {1}}, {8000, {8000}}, {8001, {8000, 1}}, {16000, {8000, 8000}}, {16001, {8000, 8000, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> image = imageOf(c.bytes);
        ImagePacket packet;
        // With three packets allocated, packetCount counts only the used ones: zero for an empty
        // image, one for 8000 bytes.
        THUMBNAIL_HEADER::allocatePackets(packet,
                                          16001); // larger than any case: only what the image needs is used
        packet.header().sessionId = 5;
        packet.header().sequenceId = 9;
        // The arguments after the info are decimation 2, frame id 4711, timestamp 123456789 and
        // 250 ms elapsed, then no overlay. The checks below find each one in its header field.
        THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(c.bytes), 2, 4711, 123456789, 250, nullptr);

        const THUMBNAIL_HEADER& h = packet.header();
        EXPECT_EQ(h.magic, 170);
        EXPECT_EQ(h.sessionId, 5) << "left to the caller";
        EXPECT_EQ(h.sequenceId, 9) << "left to the caller";
        EXPECT_EQ(h.frameId, 4711);
        EXPECT_EQ(h.timestamp, 123456789u);
        EXPECT_EQ(h.elapsedMs, 250u);
        EXPECT_EQ(h.width, c.bytes);
        EXPECT_EQ(h.height, c.bytes == 0 ? 0u : 1u);
        EXPECT_EQ(h.decimation, 2);
        EXPECT_EQ(h.pixelFormat, GVSP_PIX_MONO8);
        EXPECT_EQ(h.imageBytes, c.bytes);
        ASSERT_EQ(h.packetCount, c.lengths.size()) << c.bytes;
        expectDefaultOverlay(h.overlay);

        std::vector<uint8_t> joined;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            const THUMBNAIL_DATA_PACKET& data = packet.usedPackets()[i];
            EXPECT_EQ(data.magic, 187);
            EXPECT_EQ(data.frameId, 4711);
            EXPECT_EQ(data.packetIndex, static_cast<int32_t>(i));
            EXPECT_EQ(data.length, c.lengths[i]) << c.bytes << " packet " << i;
            joined.insert(joined.end(), data.payload, data.payload + data.length);
        }
        EXPECT_EQ(joined, image) << c.bytes;
    }
}

// One allocated packet holds at most 8000 bytes, so an 8001-byte image throws. Because the size is
// checked before anything is written, the header and first packet still describe frame 1 with its
// 100 bytes.
TEST(ImagePacket, ImagesLargerThanTheAllocationAreRefusedUntouched) {
    const std::vector<uint8_t> image = imageOf(8001);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, 8000);
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(100), 0, 1, 0, 0, nullptr);
    try {
        THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(8001), 0, 2, 0, 0, nullptr);
        FAIL() << "an image larger than its packets was taken";
    } catch (const TarnException& e) {
        EXPECT_EQ(e.code, 6);
    }
    EXPECT_EQ(packet.header().frameId, 1);
    EXPECT_EQ(packet.header().imageBytes, 100u);
    EXPECT_EQ(packet.usedPackets()[0].length, 100u);

    ImagePacket none;
    THUMBNAIL_HEADER::allocatePackets(none, 0);
    // With no packets allocated, even one byte is too much. An empty image with a null source
    // still fills the header, with zero packets.
    EXPECT_THROW(THUMBNAIL_HEADER::fill(none, image.data(), rowOf(1), 0, 1, 0, 0, nullptr), TarnException);
    THUMBNAIL_HEADER::fill(none, nullptr, rowOf(0), 0, 1, 0, 0, nullptr);
    EXPECT_EQ(none.header().packetCount, 0u);
}

// fillEmpty rewrites only the header: the dimensions and format come from the info, decimation,
// byte count and packet count are all zero, and the overlay is the default even after a fill that
// carried boxes. The allocated packets and their bytes stay as the earlier fill left them.
TEST(ImagePacket, FillEmptyAnnouncesNoImageAndLeavesThePacketsAlone) {
    const std::vector<uint8_t> image = imageOf(16001);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, image.size());
    // An overlay with a non-zero count, so the earlier fill leaves boxes that fillEmpty must
    // clear.
    THUMBNAIL_OVERLAY boxes;
    boxes.count = 1;
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(16001), 3, 7, 1000, 10, &boxes);
    // The snapshot covers all allocated packets, including bytes past each payload, for the
    // byte-for-byte comparison at the end.
    std::vector<uint8_t> before(packet.packets().size_bytes());
    std::memcpy(before.data(), packet.packets().data(), before.size());

    THUMBNAIL_HEADER::fillEmpty(packet, {1536, 2048, GVSP_PIX_BAYRG12_PACKED}, 8, 2000, 20);
    const THUMBNAIL_HEADER& h = packet.header();
    EXPECT_EQ(h.magic, 170);
    EXPECT_EQ(h.frameId, 8);
    EXPECT_EQ(h.timestamp, 2000u);
    EXPECT_EQ(h.elapsedMs, 20u);
    EXPECT_EQ(h.width, 2048u);
    EXPECT_EQ(h.height, 1536u);
    EXPECT_EQ(h.pixelFormat, GVSP_PIX_BAYRG12_PACKED);
    EXPECT_EQ(h.decimation, 0);
    EXPECT_EQ(h.imageBytes, 0u);
    EXPECT_EQ(h.packetCount, 0u);
    EXPECT_TRUE(packet.usedPackets().empty());
    expectDefaultOverlay(h.overlay);
    EXPECT_EQ(packet.packetCapacity(), 3u);
    EXPECT_EQ(std::memcmp(before.data(), packet.packets().data(), before.size()), 0);
}

// A given overlay with count above zero is copied whole, so the memcmp covers all entries, even
// those past count 2. A null overlay, or one with count 0, resets to the default.
TEST(ImagePacket, AGivenOverlayWithBoxesReplacesTheDefaultWhole) {
    THUMBNAIL_OVERLAY boxes{};
    for (auto& entry : boxes.entries) {
        std::strcpy(entry.label, "person");
        entry.colour = 0x00FF0000;
        entry.lineWidth = 3;
        entry.x = 10;
        entry.y = 20;
        entry.boxWidth = 30;
        entry.boxHeight = 40;
    }
    boxes.count = 2;
    const std::vector<uint8_t> image = imageOf(10);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, 10);
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(10), 0, 1, 0, 0, &boxes);
    EXPECT_EQ(std::memcmp(&packet.header().overlay, &boxes, sizeof(boxes)), 0);

    // No overlay, or one without boxes: the default, also after an image that had boxes.
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(10), 0, 2, 0, 0, nullptr);
    expectDefaultOverlay(packet.header().overlay);
    // Boxes are put back first, so the count-0 case below starts from a header that carries boxes.
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(10), 0, 3, 0, 0, &boxes);
    boxes.count = 0;
    THUMBNAIL_HEADER::fill(packet, image.data(), rowOf(10), 0, 4, 0, 0, &boxes);
    expectDefaultOverlay(packet.header().overlay);
}

// Reallocating replaces the old packets even when they shrink: 24000 bytes give 3 packets and 8000
// give 1. Freeing leaves an empty span, and freeing twice is allowed.
TEST(ImagePacket, FreeingReleasesThePacketsAndReallocatingReplacesThem) {
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, 24000);
    EXPECT_EQ(packet.packetCapacity(), 3u);
    THUMBNAIL_HEADER::allocatePackets(packet, 8000);
    EXPECT_EQ(packet.packetCapacity(), 1u);
    THUMBNAIL_HEADER::freePackets(packet);
    EXPECT_EQ(packet.packetCapacity(), 0u);
    EXPECT_TRUE(packet.packets().empty());
    THUMBNAIL_HEADER::freePackets(packet);
    EXPECT_EQ(packet.packetCapacity(), 0u);
}

} // namespace
