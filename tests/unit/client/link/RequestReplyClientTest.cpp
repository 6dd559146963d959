// The request/reply client against a scripted peer, for what the real server never sends (bodies at and
// beyond 1 MiB, negative sizes, a connection dropped mid-exchange), and the connection's own life.

#include "RequestReplyClient.h"

#include "ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::ScriptedPeer;
using vela::ConnectionException;
using vela::CRequestReplyClient;

namespace {

std::vector<uint8_t> versionBody(const char* text) {
    std::vector<uint8_t> body(16, 0);
    std::memcpy(body.data(), text, std::strlen(text));
    return body;
}

// The cause text of the exception the first request raises, "" when none.
std::string failureOf(const std::vector<std::vector<uint8_t>>& script) {
    ScriptedPeer peer(script);
    auto client = std::make_unique<CRequestReplyClient>();
    EXPECT_TRUE(client->connectToServer("127.0.0.1", peer.port()));
    try {
        client->getTarnAppVersion();
    } catch (const ConnectionException& e) {
        return e.what();
    }
    return "";
}

// How the plain protocol client, which tools and tests use, judges the same first reply.
tessel::ReplyReceipt receiptOf(const std::vector<std::vector<uint8_t>>& script) {
    ScriptedPeer peer(script);
    tessel::ProtocolClient client;
    EXPECT_TRUE(client.connect(peer.port()));
    EXPECT_TRUE(client.sendEmptyRequest(GET_TARN_APP_VERSION));
    std::vector<uint8_t> body(tessel::kMaxBodySize);
    tessel::ReplyHeader header;
    return client.receiveReplyInto(header, [&body](std::size_t) -> void* { return body.data(); });
}

// Both clients read replies by one rule; the request client turns each failure into its cause text.
TEST(RequestReplyClient, ReplyBodiesUpToOneMebibyteAreReadAndLargerOnesEndTheExchange) {
    using tessel::ReplyReceipt;
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        std::string failure;
        ReplyReceipt receipt;
    };
    const int32_t mib = 0x100000;
    const Case cases[] = {
        {"1 MiB", ScriptedPeer::reply(0, mib, std::vector<uint8_t>(mib, 7)), "", ReplyReceipt::Ready},
        {"1 MiB + 1", ScriptedPeer::reply(0, mib + 1, {}), "Connection error: Request body size exceeds max",
         ReplyReceipt::BodyTooLarge},
        {"negative size", ScriptedPeer::reply(0, -5, {}), "Connection error: Problem receiving reply body",
         ReplyReceipt::BodyNegative},
        {"body cut short", ScriptedPeer::reply(0, 100, std::vector<uint8_t>(40, 1)),
         "Connection error: Problem receiving reply body", ReplyReceipt::BodyFailed},
        {"header cut short", std::vector<uint8_t>(100, 0), "Connection error: Problem receiving reply header",
         ReplyReceipt::HeaderFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf({c.reply}), c.failure) << c.what;
        EXPECT_EQ(receiptOf({c.reply}), c.receipt) << c.what;
    }
}

// The reply buffer is reused: an error answered with the one-byte status body must not read as the bytes
// of the full reply before it.
TEST(RequestReplyClient, ShortReplyAfterAFullOneDecodesZerosNotTheEarlierReply) {
    ScriptedPeer peer(
        {ScriptedPeer::reply(0, 16, versionBody("0.1.32")), ScriptedPeer::reply(tessel::NOT_EXIST, 1, {0})});
    auto client = std::make_unique<CRequestReplyClient>();
    ASSERT_TRUE(client->connectToServer("127.0.0.1", peer.port()));
    EXPECT_STREQ(client->getTarnAppVersion()->record.text, "0.1.32");
    const auto second = client->getTarnAppVersion();
    EXPECT_EQ(second->status.error, tessel::NOT_EXIST);
    EXPECT_EQ(std::string(second->record.text, 16), std::string(16, '\0'));
}

TEST(RequestReplyClient, ConnectingWhereNobodyListensFailsAndALaterConnectStartsAfresh) {
    const uint16_t closedPort = ScriptedPeer::closedPort();
    CRequestReplyClient client;
    EXPECT_EQ(client.disconnect(), 0); // never connected: harmless
    EXPECT_FALSE(client.connectToServer("127.0.0.1", closedPort));
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.connectToServer("not an address", closedPort));

    ScriptedPeer peer({ScriptedPeer::reply(0, 16, versionBody("x"))});
    ASSERT_TRUE(client.connectToServer("127.0.0.1", peer.port()));
    EXPECT_STREQ(client.getTarnAppVersion()->record.text, "x");
    client.disconnect();
    EXPECT_FALSE(client.isConnected());
    EXPECT_THROW(client.getTarnAppVersion(), ConnectionException);
}

// Without a descriptor to spare no socket can be made: a child process with room for none tries, where a
// peer listens and a connection would otherwise succeed.
TEST(RequestReplyClient, NoSocketToBeHadMeansFalse) {
    const ScriptedPeer peer({});
    const uint16_t port = peer.port();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_NOFILE, &none);
        tessel::CTcpipClient client;
        ::_exit(!client.connectToServer("127.0.0.1", port) && !client.isConnected() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A path cut to its field could name another file or folder; the request is refused before it is sent.
TEST(RequestReplyClient, PathsThatDoNotFitAreRefusedAndNothingIsSent) {
    ScriptedPeer peer({});
    auto client = std::make_unique<CRequestReplyClient>();
    ASSERT_TRUE(client->connectToServer("127.0.0.1", peer.port()));
    const std::string longPath = "/data/" + std::string(294, 'p'); // 300 characters
    const std::string fits(255, 'f');
    const std::vector<std::string> deletes = {"/data/a", longPath};
    const std::vector<uint8_t> file = {1, 2, 3};
    const std::vector<tessel::serial_id_t> cameras = {1};
    const tessel::Result results[] = {
        client->uploadPlugin(longPath)->status,
        client->getRecordMetadata(longPath)->status,
        client->getRecordFrames(longPath, 0, 0)->status,
        client->firmwareUpdateStart(tessel::FIRMWARE_IMAGE, longPath, cameras)->status,
        client->startPlayback(5000, longPath, {}, {})->status,
        client->deleteDirectories(deletes)->status,
        client->transferFile(std::string(256, 'n') + ".dll", file)->status,
        client->uploadPlugin(fits + "x")->status,
    };
    for (const tessel::Result& result : results) {
        EXPECT_EQ(result.error, tessel::INVALID);
        EXPECT_NE(std::string(result.message).find("does not fit its field"), std::string::npos)
            << result.message;
    }
    // A refused request sends nothing: a moment for any stray byte to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(peer.received().empty());
}

} // namespace
