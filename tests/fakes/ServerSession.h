#pragma once
// The real server on a free loopback port with one connected client, for tests that talk requests.

#include "ProtocolClient.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

namespace testing_support {

struct ServerSession {
    ServerProcess server;
    tools::ProtocolClient client;

    explicit ServerSession(ServerProcess::Options options = {},
                           std::chrono::milliseconds receiveTimeout = std::chrono::seconds(20))
        : server(std::move(options)) {
        EXPECT_TRUE(server.waitListening());
        EXPECT_TRUE(client.connect(server.port()));
        client.setReceiveTimeout(receiveTimeout);
    }
    // One request and its reply; an empty reply (and a test failure) when none came.
    template <typename T>
    tools::Reply ask(int32_t type, const T& record) {
        EXPECT_TRUE(client.sendRequest(type, record));
        auto reply = client.receiveReply();
        EXPECT_TRUE(reply) << type;
        return reply.value_or(tools::Reply{});
    }
    tools::Reply ask(int32_t type) {
        EXPECT_TRUE(client.sendEmptyRequest(type));
        auto reply = client.receiveReply();
        EXPECT_TRUE(reply) << type;
        return reply.value_or(tools::Reply{});
    }
};

} // namespace testing_support
