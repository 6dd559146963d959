// Image packets over real sockets: UDP datagrams to a receiver on 127.0.0.1 and a connected stream, received
// by the client's rule.

#include "media/ThumbnailSenders.h"
#include "LogCapture.h"
#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"
#include "tessel/ImagePacketReceiver.h"

#include <Quorvane/ZytTypes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using tessel::ImageAssembler;
using tessel::UdpImageReceiver;

namespace {

// A 640 x 480 RGB frame with a pattern of its own, decimated by 2 into a 320 x 240 thumbnail (29 packets).
struct DecimatedFrame {
    // The pattern shifts by one on each row, because i / 1920 counts rows of 640 x 3 bytes. At
    // exponent 1 the thumbnail is 320 x 240 x 3 = 230400 bytes.
    DecimatedFrame() : decimator(640, 480) {
        std::vector<uint8_t> frame(640 * 480 * 3);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = static_cast<uint8_t>(i * 7 + i / 1920);
        }
        // Takes height before width ({480, 640}), the same order the received header is checked
        // against: 240 high and 320 wide.
        info = decimator.decimate(frame.data(), {480, 640, GVSP_PIX_RGB8_PACKED}, 1);
        // Keeps its own copy of the decimated bytes as the reference that received pixels are
        // compared against.
        thumbnail.assign(decimator.getBuffer(), decimator.getBuffer() + info.byteSize());
    }
    ThumbnailDecimator decimator;
    ThumbnailImageInfo info;
    std::vector<uint8_t> thumbnail;
};

class UdpSending : public ::testing::Test {
protected:
    // Sends toward the local receiver's port. Packets are allocated for 640 x 480 x 6 bytes, more
    // than the 230400 the thumbnail needs. Session id 1 is checked on arrival.
    void SetUp() override {
        ASSERT_EQ(udp_.open("127.0.0.1", receiver_.port(), 0), tessel::SUCCESS);
        THUMBNAIL_HEADER::allocatePackets(packet_, uint64_t{640} * 480 * 6);
        packet_.header().sessionId = 1;
    }
    void fillFrame(int32_t frameId) {
        THUMBNAIL_HEADER::fill(packet_, frame_.thumbnail.data(), frame_.info, 1, frameId, 0, 0, nullptr);
    }

    UdpImageReceiver receiver_;
    tessel::CUdpComm udp_;
    ImagePacket packet_;
    DecimatedFrame frame_;
};

// The receiver must rebuild the thumbnail byte for byte, with every header field as it was sent.
TEST_F(UdpSending, ADecimatedFrameArrivesWholeAndByteExact) {
    ASSERT_EQ(frame_.info, (ThumbnailImageInfo{240, 320, GVSP_PIX_RGB8_PACKED}));
    fillFrame(42);
    packet_.header().sequenceId = 3;
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), 0);

    const auto image = receiver_.waitImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, frame_.thumbnail);
    EXPECT_EQ(image->header.frameId, 42);
    EXPECT_EQ(image->header.sessionId, 1);
    EXPECT_EQ(image->header.sequenceId, 3);
    EXPECT_EQ(image->header.width, 320u);
    EXPECT_EQ(image->header.height, 240u);
    EXPECT_EQ(image->header.decimation, 1);
    EXPECT_EQ(image->header.pixelFormat, GVSP_PIX_RGB8_PACKED);
    EXPECT_EQ(image->header.imageBytes, 230400u);
    // 230400 / 8000 = 28.8, so 28 full packets and a 29th carrying 230400 - 28 x 8000 = 6400
    // bytes.
    EXPECT_EQ(image->header.packetCount, 29u);
    EXPECT_EQ(image->packetLengths.back(), 230400u - 28 * 8000);
    EXPECT_EQ(receiver_.datagramsReceived(), 30); // the header and 29 packets, nothing more
    EXPECT_EQ(receiver_.discardedImages(), 0);
}

// The first image goes out without its packet index 1, so it can never complete. The receiver
// discards it when the next header arrives, and only frame 2 is rebuilt.
TEST_F(UdpSending, ALostPacketLosesItsImageAndTheNextHeaderStartsAfresh) {
    fillFrame(1);
    // Send the first image by hand without its second data packet.
    ASSERT_EQ(udp_.send(&packet_.header(), sizeof(THUMBNAIL_HEADER)), 0);
    for (const auto& data : packet_.usedPackets()) {
        if (data.packetIndex != 1) {
            ASSERT_EQ(udp_.send(&data, sizeof(THUMBNAIL_DATA_PACKET)), 0);
        }
    }
    fillFrame(2);
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), 0);

    const auto image = receiver_.waitImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.frameId, 2);
    EXPECT_EQ(image->pixels, frame_.thumbnail);
    EXPECT_FALSE(receiver_.waitImage(100ms)) << "the broken image was completed";
    EXPECT_EQ(receiver_.discardedImages(), 1);
}

// An image of zero bytes, and a header written by fillEmpty, each go out as a single datagram.
// fillEmpty follows a full fillFrame(6), yet the whole test still receives only two datagrams, so
// the data packets left in packet_ are not sent.
TEST_F(UdpSending, AnEmptyImageIsAHeaderAlone) {
    THUMBNAIL_HEADER::fill(packet_, nullptr, {0, 0, GVSP_PIX_MONO8}, 0, 5, 0, 0, nullptr);
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), 0);
    auto image = receiver_.waitImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.frameId, 5);
    EXPECT_TRUE(image->pixels.empty());

    // A header that announces a frame that could not be read, after a full image: the header alone.
    fillFrame(6);
    THUMBNAIL_HEADER::fillEmpty(packet_, {480, 640, GVSP_PIX_RGB8_PACKED}, 7, 1000, 1);
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), 0);
    image = receiver_.waitImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.frameId, 7);
    EXPECT_EQ(image->header.width, 640u);
    EXPECT_TRUE(image->pixels.empty());
    EXPECT_TRUE(receiver_.nothingArrives(100ms));
    EXPECT_EQ(receiver_.datagramsReceived(), 2);
}

// A null socket, a null packet, or a packet count beyond the capacity each give INVALID and send
// nothing. A closed socket gives UDP_SEND and logs a warning.
TEST_F(UdpSending, MissingOrClosedSocketsSendNothing) {
    testing_support::LogCapture log;
    fillFrame(1);
    EXPECT_EQ(sendThumbnailUdp(nullptr, &packet_), tessel::INVALID);
    EXPECT_EQ(sendThumbnailUdp(&udp_, nullptr), tessel::INVALID);
    // A header that counts more packets than exist is never read past its packets.
    packet_.header().packetCount = packet_.packetCapacity() + 1;
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), tessel::INVALID);
    EXPECT_TRUE(receiver_.nothingArrives(100ms));

    // Refilling puts packetCount back to a valid value, so the only error left is the closed
    // socket.
    fillFrame(1);
    udp_.close();
    EXPECT_EQ(sendThumbnailUdp(&udp_, &packet_), tessel::UDP_SEND);
    EXPECT_TRUE(log.hasLine("[warning] Thumbnail Header Udp sending error: Error::UDP_SEND"));
}

// A connected stream pair; the reading end gets a receive time-out so a broken sender fails the test quickly.
struct StreamPair {
    // An AF_UNIX stream pair takes the place of a network connection. The 5-second receive
    // time-out keeps a sender that writes too little from hanging the reader.
    StreamPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        sender = std::make_unique<tessel::CTcpipComm>(fds[0]);
        reader = std::make_unique<tessel::CTcpipComm>(fds[1]);
        timeval timeout{5, 0};
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    std::unique_ptr<tessel::CTcpipComm> sender;
    std::unique_ptr<tessel::CTcpipComm> reader;
};

// The sender runs on its own thread so the reader can drain the stream while it writes. On a
// single thread, a write larger than the socket buffer could block for good.
TEST(TcpSending, PacketsFollowEachOtherOnTheStream) {
    DecimatedFrame frame;
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, frame.thumbnail.size());
    THUMBNAIL_HEADER::fill(packet, frame.thumbnail.data(), frame.info, 1, 9, 0, 0, nullptr);

    StreamPair pair;
    int32_t result = -1;
    std::thread sender([&] { result = sendThumbnailTcp(*pair.sender, packet); });
    const auto image = tessel::receiveImageFromStream(*pair.reader);
    sender.join();
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.frameId, 9);
    EXPECT_EQ(image->pixels, frame.thumbnail);
    // Exactly the header and the used packets: nothing is left on the stream.
    pollfd fd{pair.reader->socketHandle(), POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 50), 0);
}

// With the reading end closed before sending, the 16001-byte image (3 packets) ends with
// tessel::kTransportFailure, and that code appears in the log.
TEST(TcpSending, AClosedPeerEndsTheImageWithTheConnectionsCode) {
    testing_support::LogCapture log;
    const std::vector<uint8_t> image(16001, 1);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, image.size());
    THUMBNAIL_HEADER::fill(packet, image.data(), {1, 16001, GVSP_PIX_MONO8}, 0, 1, 0, 0, nullptr);
    StreamPair pair;
    pair.reader.reset();
    EXPECT_EQ(sendThumbnailTcp(*pair.sender, packet), tessel::kTransportFailure);
    EXPECT_TRUE(log.hasLine("[warning] Thumbnail Header Tcp sending error: " +
                            std::to_string(tessel::kTransportFailure)));
}

// The receiver every sender test relies on keeps the client's rule.
TEST(ImageAssemblerRule, PacketsThatBreakTheRuleDiscardTheImage) {
    // One row 16001 pixels wide: two full 8000-byte packets and one of a single byte.
    const std::vector<uint8_t> bytes(16001, 3);
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, bytes.size());
    THUMBNAIL_HEADER::fill(packet, bytes.data(), {1, 16001, GVSP_PIX_MONO8}, 0, 10, 0, 0, nullptr);
    const THUMBNAIL_HEADER& header = packet.header();
    const auto data = packet.usedPackets();
    // A copy of packet 1 with a different frame id, so it fits in position but belongs to another
    // image.
    THUMBNAIL_DATA_PACKET foreign = data[1];
    foreign.frameId = 11;
    constexpr std::size_t kFull = sizeof(THUMBNAIL_DATA_PACKET);

    struct Step {
        const void* bytes;
        std::size_t size;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool completes;
        int discarded;
    };
    // A datagram too short to be a packet is ignored. A gap, a foreign frame id or a short packet
    // each discard the image. A second header throws away the partial image and starts over, still
    // completing. Data with no header neither completes nor counts as discarded.
    const std::vector<Case> cases = {
        {"in order",
         {{&header, sizeof(header)}, {&data[0], kFull}, {&data[1], kFull}, {&data[2], kFull}},
         true,
         0},
        {"tiny packets are ignored",
         {{&header, sizeof(header)}, {&data[0], kFull}, {"ab", 3}, {&data[1], kFull}, {&data[2], kFull}},
         true,
         0},
        {"gap", {{&header, sizeof(header)}, {&data[0], kFull}, {&data[2], kFull}}, false, 1},
        {"other frame id",
         {{&header, sizeof(header)}, {&data[0], kFull}, {&foreign, kFull}, {&data[2], kFull}},
         false,
         1},
        {"short packet", {{&header, sizeof(header)}, {&data[0], kFull}, {&data[1], kFull - 1}}, false, 1},
        {"second header restarts",
         {{&header, sizeof(header)},
          {&data[0], kFull},
          {&header, sizeof(header)},
          {&data[0], kFull},
          {&data[1], kFull},
          {&data[2], kFull}},
         true,
         1},
        {"data without header", {{&data[0], kFull}, {&data[1], kFull}, {&data[2], kFull}}, false, 0},
    };
    // Each case gets a fresh assembler. image keeps only the last accept's result, so an image
    // counts as complete only when its final step completes it.
    for (const Case& c : cases) {
        ImageAssembler assembler;
        std::optional<tessel::ReceivedImage> image;
        for (const Step& step : c.steps) {
            image = assembler.accept(step.bytes, step.size);
        }
        EXPECT_EQ(image.has_value(), c.completes) << c.name;
        EXPECT_EQ(assembler.discardedImages(), c.discarded) << c.name;
        if (image) {
            EXPECT_EQ(image->pixels, bytes) << c.name;
        }
    }
}

} // namespace
