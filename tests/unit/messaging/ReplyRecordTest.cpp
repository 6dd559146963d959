// Reading a reply's body as its record: the body's bytes copied, the bytes a short body lacks zero.

#include "tessel/ProtocolClient.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Pair {
    uint32_t first;
    uint32_t second;
};

tessel::Reply replyWithBody(std::vector<uint8_t> body) {
    tessel::Reply reply;
    reply.header.bodySize = static_cast<int32_t>(body.size());
    reply.body = std::move(body);
    return reply;
}

TEST(ReplyRecord, ShortBodiesLeaveTheRestOfTheRecordZeroAndLongOnesAreCut) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        Pair expected;
    };
    const Case cases[] = {
        {"no body", {}, {0, 0}},
        {"the one-byte status body", {0x5a}, {0x5a, 0}},
        {"half a record", {1, 2, 3, 4}, {0x04030201, 0}},
        {"exactly the record", {1, 0, 0, 0, 2, 0, 0, 0}, {1, 2}},
        {"more than the record", {1, 0, 0, 0, 2, 0, 0, 0, 9, 9, 9, 9}, {1, 2}},
    };
    for (const Case& c : cases) {
        const tessel::Reply reply = replyWithBody(c.body);
        EXPECT_EQ(reply.as<Pair>().first, c.expected.first) << c.what;
        EXPECT_EQ(reply.as<Pair>().second, c.expected.second) << c.what;
    }
}

// What a test fixture hands back when no reply came: an empty reply, whose records all read as zeros.
TEST(ReplyRecord, AnEmptyReplyReadsAsZeros) {
    const tessel::Reply none{};
    EXPECT_EQ(none.as<int32_t>(), 0);
    EXPECT_EQ(std::string(none.as<char[256]>(), 256), std::string(256, '\0'));
}

TEST(ReplyRecord, EachRecordStaysValidWhileTheReplyLives) {
    const tessel::Reply reply = replyWithBody({'a', 'b', 0, 0, 7, 0, 0, 0});
    const Pair& pair = reply.as<Pair>();
    const char(&text)[4] = reply.as<char[4]>();
    EXPECT_EQ(&reply.as<Pair>(), &pair);
    EXPECT_EQ(pair.second, 7u);
    EXPECT_STREQ(text, "ab");
}

} // namespace
