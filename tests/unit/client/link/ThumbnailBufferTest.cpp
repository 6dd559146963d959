// Frame assembly of received image packets: the receiving rule, its drop tags, the bounds that keep a
// hostile datagram inside the buffer (run under AddressSanitizer), and the conversion to four channels.

#include "ThumbnailBuffer.h"

#include "LogCapture.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <string>
#include <vector>

using vela::CThumbnailBuffer;

namespace {

constexpr int32_t kHeaderBytes = sizeof(THUMBNAIL_HEADER);
constexpr int32_t kPacketBytes = sizeof(THUMBNAIL_DATA_PACKET);

// Writes a header datagram into the slot the buffer offers and hands it the byte count, as a receive would.
THUMBNAIL_DATA_PACKET* receiveHeader(CThumbnailBuffer& buffer, int32_t frameId, uint32_t width,
                                     uint32_t height, uint32_t packetCount,
                                     uint32_t pixelFormat = 0x01080001) {
    THUMBNAIL_HEADER header;
    header.frameId = frameId;
    header.width = width;
    header.height = height;
    header.pixelFormat = pixelFormat;
    header.packetCount = packetCount;
    header.imageBytes = uint64_t{width} * height * (pixelFormat == 0x01080001 ? 1 : 3);
    std::memcpy(static_cast<void*>(buffer.nextPacket()), &header, sizeof(header));
    return buffer.acceptPacket(kHeaderBytes);
}

THUMBNAIL_DATA_PACKET* receiveData(CThumbnailBuffer& buffer, int32_t frameId, int32_t index, uint64_t length,
                                   int32_t received = kPacketBytes, uint8_t fill = 0) {
    THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
    slot->magic = tessel::kThumbnailDataMagic;
    slot->frameId = frameId;
    slot->packetIndex = index;
    slot->length = length;
    std::memset(slot->payload, fill, sizeof(slot->payload));
    return buffer.acceptPacket(received);
}

TEST(ThumbnailBuffer, CapacityIsThreeBytesAPixelInSlotsOf8000PlusOne) {
    struct Case {
        uint32_t width, height;
        int32_t capacity;
    };
    for (const Case c : {Case{320, 240, 29}, Case{0, 0, 1}, Case{8000, 1, 4}, Case{1920, 1200, 865}}) {
        CThumbnailBuffer buffer(c.width, c.height, 0);
        EXPECT_EQ(buffer.packetCapacity(), c.capacity) << c.width << " x " << c.height;
        EXPECT_EQ(buffer.header().frameId, CThumbnailBuffer::kNoFrame);
        EXPECT_EQ(buffer.firstPacket()[0].magic, tessel::kThumbnailHeaderMagic);
    }
}

TEST(ThumbnailBuffer, HeaderWithoutPacketsIsCompleteAtOnce) {
    CThumbnailBuffer buffer(320, 240, 0);
    buffer.resetFrame();
    EXPECT_EQ(receiveHeader(buffer, 7, 320, 240, 0), nullptr);
    EXPECT_EQ(buffer.header().frameId, 7);
}

TEST(ThumbnailBuffer, ThreePacketsCompleteTheFrameAndJoinInOrder) {
    CThumbnailBuffer buffer(320, 240, 0);
    buffer.resetFrame();
    const uint64_t lengths[] = {8000, 8000, 1234};
    ASSERT_EQ(receiveHeader(buffer, 3, 17238, 1, 3), buffer.firstPacket());
    EXPECT_EQ(receiveData(buffer, 3, 0, lengths[0], kPacketBytes, 10), buffer.firstPacket() + 1);
    EXPECT_EQ(receiveData(buffer, 3, 1, lengths[1], kPacketBytes, 20), buffer.firstPacket() + 2);
    EXPECT_EQ(receiveData(buffer, 3, 2, lengths[2], kPacketBytes, 30), nullptr);
    ASSERT_TRUE(buffer.assembleImage());
    EXPECT_TRUE(buffer.assembled());
    const uint8_t* image = buffer.image();
    EXPECT_EQ(image[0], 10);
    EXPECT_EQ(image[7999], 10);
    EXPECT_EQ(image[8000], 20);
    EXPECT_EQ(image[16000], 30);
    EXPECT_EQ(image[16000 + 1233], 30);
    EXPECT_EQ(image[16000 + 1234], 0); // nothing beyond the last payload length
}

// Every way a frame in progress is lost: the next datagram goes to the first slot again, the frame is gone,
// and the debug output says why.
TEST(ThumbnailBuffer, BrokenFramesAreDroppedWithTheirTag) {
    struct Case {
        const char* what;
        int32_t frameId, index;
        uint64_t length;
        int32_t received;
        std::string line; // "" when no line is written
    };
    const Case cases[] = {
        {"index 1 while 0 expected", 5, 1, 8000, kPacketBytes, "[debug] s0 1 0 5 5"},
        {"index 2 while 0 expected", 5, 2, 8000, kPacketBytes, "[debug] s1 2 0 5 5"},
        {"a short packet", 5, 0, 5000, 5000, "[debug] si "},
        {"another frame's packet", 6, 0, 8000, kPacketBytes, ""},
        {"payload length 0", 5, 0, 0, kPacketBytes, "[debug] sl 0 0 5"},
        {"payload length 8001", 5, 0, 8001, kPacketBytes, "[debug] sl 0 8001 5"},
        {"payload length 2^40", 5, 0, uint64_t{1} << 40, kPacketBytes, "[debug] sl 0 1099511627776 5"},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        CThumbnailBuffer buffer(320, 240, 0);
        buffer.resetFrame();
        ASSERT_NE(receiveHeader(buffer, 5, 320, 240, 3), nullptr);
        EXPECT_EQ(receiveData(buffer, c.frameId, c.index, c.length, c.received), buffer.firstPacket())
            << c.what;
        EXPECT_EQ(buffer.header().frameId, CThumbnailBuffer::kNoFrame) << c.what;
        const auto lines = log.lines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << c.what;
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.what;
        }
    }
}

TEST(ThumbnailBuffer, PacketAfterTheFirstOutOfOrderIsS1) {
    testing_support::LogCapture log;
    CThumbnailBuffer buffer(320, 240, 0);
    buffer.resetFrame();
    receiveHeader(buffer, 9, 320, 240, 3);
    receiveData(buffer, 9, 0, 8000);
    EXPECT_EQ(receiveData(buffer, 9, 2, 8000), buffer.firstPacket());
    EXPECT_TRUE(log.hasLine("[debug] s1 2 1 9 9"));
}

TEST(ThumbnailBuffer, SecondHeaderRestartsCollectionAndTimeOutsCostNothing) {
    CThumbnailBuffer buffer(320, 240, 0);
    buffer.resetFrame();
    receiveHeader(buffer, 1, 320, 240, 2);
    receiveData(buffer, 1, 0, 8000);
    EXPECT_EQ(buffer.acceptPacket(-1), buffer.nextPacket()); // a time-out keeps the slot
    EXPECT_EQ(buffer.acceptPacket(3), buffer.nextPacket());  // as does a datagram too short to look at
    EXPECT_EQ(buffer.expectedIndex(), 1);
    EXPECT_EQ(receiveHeader(buffer, 2, 320, 240, 2), buffer.firstPacket());
    EXPECT_EQ(buffer.header().frameId, 2);
    EXPECT_EQ(receiveData(buffer, 2, 0, 8000), buffer.firstPacket() + 1);
    EXPECT_EQ(receiveData(buffer, 2, 1, 8000), nullptr);
}

TEST(ThumbnailBuffer, DataWithoutAHeaderIsIgnored) {
    CThumbnailBuffer buffer(320, 240, 0);
    buffer.resetFrame();
    EXPECT_EQ(receiveData(buffer, CThumbnailBuffer::kNoFrame, 0, 8000), buffer.firstPacket());
    EXPECT_EQ(buffer.header().frameId, CThumbnailBuffer::kNoFrame);
}

// A header that announces more packets or bytes than the buffer holds would have its packets received past
// the slots and joined past the image.
TEST(ThumbnailBuffer, HeaderBeyondTheBufferIsDropped) {
    CThumbnailBuffer buffer(32, 32, 0); // 1 slot, 3072 bytes
    buffer.resetFrame();
    EXPECT_EQ(receiveHeader(buffer, 1, 32, 32, 2), buffer.firstPacket());
    EXPECT_EQ(buffer.header().frameId, CThumbnailBuffer::kNoFrame);
    EXPECT_EQ(receiveHeader(buffer, 1, 64, 64, 1), buffer.firstPacket()); // 4096 bytes of Mono8
    EXPECT_EQ(buffer.header().frameId, CThumbnailBuffer::kNoFrame);
}

// A header that understates its image: the packets carry more than it announced, which is never joined.
TEST(ThumbnailBuffer, JoinStopsAtTheHeadersImageSize) {
    CThumbnailBuffer buffer(100, 100, 0); // 30000 bytes, 4 slots
    buffer.resetFrame();
    receiveHeader(buffer, 1, 10, 10, 2); // 100 bytes announced
    receiveData(buffer, 1, 0, 8000);
    ASSERT_EQ(receiveData(buffer, 1, 1, 8000), nullptr);
    EXPECT_FALSE(buffer.assembleImage());
    EXPECT_FALSE(buffer.assembled());
}

// One pixel of YUV444Packed (U, Y, V), and what it shows as (B, G, R, opaque as every conversion makes it).
TEST(ThumbnailBuffer, Yuv444IsConvertedByHandWithClamping) {
    struct Case {
        uint8_t u, y, v;
        cv::Vec4b bgra;
    };
    const Case cases[] = {
        {128, 100, 128, {100, 100, 100, 255}},
        {128, 250, 255, {250, 160, 255, 255}}, // R = 250 + trunc(127 x 1.403) = 428, clamped
        {0, 0, 128, {0, 44, 0, 255}},          // B = 0 + trunc(-128 x 1.77) = -226, clamped; G = 44
    };
    for (const Case& c : cases) {
        CThumbnailBuffer buffer(1, 1, 0);
        buffer.resetFrame();
        receiveHeader(buffer, 1, 1, 1, 1, 0x02180020);
        THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
        receiveData(buffer, 1, 0, 3);
        slot->payload[0] = c.u;
        slot->payload[1] = c.y;
        slot->payload[2] = c.v;
        ASSERT_TRUE(buffer.assembleImage());
        cv::Mat out;
        ASSERT_TRUE(buffer.toMat(out));
        ASSERT_EQ(out.type(), CV_8UC4);
        EXPECT_EQ(out.at<cv::Vec4b>(0, 0), c.bgra) << int(c.u) << " " << int(c.y) << " " << int(c.v);
    }
}

// The OpenCV conversions: a 6 x 6 image of one repeated pixel in each format, and the B, G, R it shows as
// (inside the border, where demosaicing has all its neighbours).
TEST(ThumbnailBuffer, OtherFormatsGoThroughOpenCv) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> pixel;
        cv::Vec3b bgr;
    };
    const Case cases[] = {
        {0x01080001, {77}, {77, 77, 77}},         // Mono8
        {0x02180014, {10, 20, 30}, {30, 20, 10}}, // RGB8Packed
        {0x02180015, {10, 20, 30}, {10, 20, 30}}, // BGR8Packed
        {0x01080008, {50}, {50, 50, 50}},         // BayerGR8 of a flat grey
        {0x2108400C, {50}, {50, 50, 50}},         // the SDK's Bayer RG
    };
    constexpr uint32_t kSide = 6;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < kSide * kSide; ++i) {
            bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
        }
        CThumbnailBuffer buffer(kSide, kSide, 0);
        buffer.resetFrame();
        THUMBNAIL_HEADER header;
        header.frameId = 1;
        header.width = kSide;
        header.height = kSide;
        header.pixelFormat = c.format;
        header.packetCount = 1;
        header.imageBytes = bytes.size();
        std::memcpy(static_cast<void*>(buffer.nextPacket()), &header, sizeof(header));
        buffer.acceptPacket(kHeaderBytes);
        THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
        receiveData(buffer, 1, 0, bytes.size());
        std::memcpy(slot->payload, bytes.data(), bytes.size());
        ASSERT_TRUE(buffer.assembleImage());
        cv::Mat out;
        ASSERT_TRUE(buffer.toMat(out)) << std::hex << c.format;
        ASSERT_EQ(out.type(), CV_8UC4);
        const cv::Vec4b pixel = out.at<cv::Vec4b>(2, 2);
        EXPECT_EQ(cv::Vec3b(pixel[0], pixel[1], pixel[2]), c.bgr) << std::hex << c.format;
    }
}

TEST(ThumbnailBuffer, UnknownFormatIsNotConvertedAndResizeIsLoggedOnce) {
    CThumbnailBuffer buffer(4, 4, 0);
    buffer.resetFrame();
    receiveHeader(buffer, 1, 4, 4, 0, 0x01100003); // Mono10: no conversion
    cv::Mat out;
    EXPECT_FALSE(buffer.toMat(out));
    EXPECT_TRUE(out.empty());

    receiveHeader(buffer, 2, 4, 2, 0, 0x01080001);
    testing_support::LogCapture log;
    ASSERT_TRUE(buffer.toMat(out));
    ASSERT_TRUE(buffer.toMat(out));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[debug] Mat original size: 0, 0",
                                                     "[debug] resizing to size: 2, 4"}));
    EXPECT_EQ(out.rows, 2);
    EXPECT_EQ(out.cols, 4);
}

} // namespace
