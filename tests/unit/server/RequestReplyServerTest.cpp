/*
 * Checks the byte forms that CRequestReplyServer's send methods write. A subclass points the
 * server at one end of a Unix socket pair, and the test reads back, without blocking, everything
 * sent to the other end. Each reply is a 264-byte header followed by a body: a status reply adds
 * one zero byte, and a stop-streaming list is cut to 64 entries. The tests read the header's
 * error, message and bodySize, and the body records, out of the raw bytes. A send to a closed peer
 * must come back as CONNECTION_RESET.
 */
#include "control/RequestReplyServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The reply server on one end of a socket pair; the test reads the other end.
class ReplyServerOnSocketPair : public CRequestReplyServer {
public:
    // socket_ is the base class's connection field; setting it directly makes every send write
    // into the socket pair.
    explicit ReplyServerOnSocketPair(int fd) { socket_ = fd; }
};

class RequestReplyServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Buffers of 4 MiB let a whole reply sit in the socket until the test reads it. The test
        // is single-threaded and reads only after the send has returned.
        const int size = 4 * 1024 * 1024;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
        server_ = std::make_unique<ReplyServerOnSocketPair>(fds[0]);
        peer_ = fds[1];
    }
    void TearDown() override { ::close(peer_); }

    // Everything the server sent so far.
    std::vector<uint8_t> sent() {
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        for (;;) {
            // MSG_DONTWAIT stops the loop once the socket is drained (EAGAIN) or the peer is
            // closed, instead of blocking on an empty socket.
            const ssize_t n = ::recv(peer_, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n <= 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    static const tessel::ReplyHeader& header(const std::vector<uint8_t>& bytes) {
        // Valid only when bytes holds at least a full header; the tests check the size or send a
        // reply that has one.
        return *reinterpret_cast<const tessel::ReplyHeader*>(bytes.data());
    }
    template <typename T> static T body(const std::vector<uint8_t>& bytes) {
        T record;
        // The memcpy reads sizeof(T) bytes right after the header, which avoids an unaligned cast;
        // the reply must be at least that long.
        std::memcpy(static_cast<void*>(&record), bytes.data() + sizeof(tessel::ReplyHeader), sizeof(T));
        return record;
    }

    std::unique_ptr<ReplyServerOnSocketPair> server_;
    int peer_ = -1;
};

TEST_F(RequestReplyServerTest, StatusReplyIs265Bytes) {
    ASSERT_EQ(server_->sendStatusReply(tessel::SUCCESS), 0);
    const auto bytes = sent();
    ASSERT_EQ(bytes.size(), 265u);
    EXPECT_EQ(header(bytes).error, tessel::SUCCESS);
    // Bytes 4 to 259, the 256 after the 4-byte error, must all be zero for a status reply with no
    // message.
    EXPECT_TRUE(std::all_of(bytes.begin() + 4, bytes.begin() + 260, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(header(bytes).bodySize, 1);
    EXPECT_EQ(bytes.back(), 0);
}

TEST_F(RequestReplyServerTest, ListRepliesAreCutToCapacity) {
    std::vector<tessel::StopStreamingResponseInfo> many(70);
    for (uint32_t i = 0; i < many.size(); ++i) {
        many[i] = {tessel::SUCCESS, 1000 + i};
    }
    ASSERT_EQ(server_->sendStopStreamingListReply(tessel::SUCCESS, many), 0);
    auto bytes = sent();
    // A 264-byte header plus a 520-byte list body. Seventy entries are passed and 64 fit, so the
    // last entry is serial 1000 + 63 = 1063.
    ASSERT_EQ(bytes.size(), 264u + 520u);
    using List = tessel::StaticVector<tessel::StopStreamingResponseInfo, 64>;
    const auto list = body<List>(bytes);
    ASSERT_EQ(list.size(), 64u);
    EXPECT_EQ(list[63].serial, 1063u);

    ASSERT_EQ(server_->sendStopStreamingListReply(tessel::SUCCESS, {}), 0);
    bytes = sent();
    const auto empty = body<List>(bytes);
    EXPECT_EQ(empty.size(), 0u);
    for (std::size_t i = 0; i < 64; ++i) {
        // Every slot holds the defaults of a new list (GENERAL, serial 0), so the earlier 70-entry
        // reply left nothing behind.
        EXPECT_EQ(empty[i].error, tessel::GENERAL); // slots of a fresh list, not the 70 sent before
        EXPECT_EQ(empty[i].serial, 0u);
    }
}

TEST_F(RequestReplyServerTest, VersionPlaybackAndOwnHeaderForms) {
    ASSERT_EQ(server_->sendAppVersionReply("01234567890123456789"), 0);
    auto bytes = sent();
    // 264 + 16 bytes: the 20-character version is cut to 15 characters plus a terminator.
    ASSERT_EQ(bytes.size(), 280u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 264)), "012345678901234");

    ASSERT_EQ(server_->sendPlaybackStartReply(9), 0);
    bytes = sent();
    EXPECT_EQ(header(bytes).error, 9);
    // The playback code appears both as the header's error and as the 4-byte body.
    EXPECT_EQ(body<int32_t>(bytes), 9);

    tessel::OpenCameraResponseInfo open;
    open.result = tessel::Result(tessel::CAM_OPEN, "camera busy");
    open.serial = 77;
    ASSERT_EQ(server_->sendOpenCameraReply(open), 0);
    bytes = sent();
    EXPECT_EQ(header(bytes).error, tessel::CAM_OPEN);
    EXPECT_STREQ(header(bytes).message, "camera busy");
    // The open reply carries its result in the header, and its body is the 272-byte
    // OpenCameraResponseInfo.
    EXPECT_EQ(header(bytes).bodySize, 272);
    EXPECT_EQ(body<tessel::OpenCameraResponseInfo>(bytes).serial, 77u);

    tessel::CreateRamDiskResponse ramDisk;
    ramDisk.error = tessel::NOT_EXIST;
    ASSERT_EQ(server_->sendCreateRamDiskReply(ramDisk), 0);
    bytes = sent();
    EXPECT_EQ(header(bytes).error, tessel::NOT_EXIST);
    EXPECT_EQ(header(bytes).bodySize, 1096);
}

TEST_F(RequestReplyServerTest, SendToAVanishedPeerIsReportedNotRaised) {
    ::close(peer_);
    // The duplicate of descriptor 0 gives TearDown something of its own to close, so it does not
    // close the already-closed number, which may have been reused.
    peer_ = ::dup(0); // keep TearDown's close harmless
    // A send to a closed peer comes back as CONNECTION_RESET instead of an exception.
    EXPECT_EQ(server_->sendStatusReply(tessel::SUCCESS), tessel::CONNECTION_RESET);
}

} // namespace
