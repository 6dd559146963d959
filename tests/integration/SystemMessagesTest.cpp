// GET_SYSTEM_MESSAGES over the real request loop, run in this process so that the test can fill both
// queues: the plug-in library's and the server's own.

#include "ServerProcess.h"
#include "TempDir.h"
#include "control/ServerMain.h"
#include "frames/ServerMessages.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <LmpPlugin/LogMessage.h>

#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(SystemMessages, PluginMessagesComeFirstAndTheServersOwnFillTheRest) {
    // The server runs inside this process, so its log folder is redirected through this process's
    // own environment rather than a child's.
    testing_support::TempDir appData;
    ::setenv("APPDATA", appData.path().c_str(), 1);
    // Both queues are filled before the server starts: 300 plugin messages and 10 server messages,
    // 310 in all.
    for (int i = 0; i < 300; ++i) {
        LmpPlugin::LogMessage(LmpPlugin::LogLevel::Warning, "plugin " + std::to_string(i));
    }
    for (int i = 0; i < 10; ++i) {
        serverMessageQueue().LogMessage(LmpPlugin::LogLevel::Error, "[41000001] server " + std::to_string(i));
    }

    const std::string port = std::to_string(testing_support::freeTcpPort());
    std::vector<std::string> arguments = {"LumoraProServer", "-p", port};
    // The strings in arguments own the characters, so they must outlive the server thread that
    // reads argv; the trailing null matches the usual argv shape, and argc is 3.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    auto server = std::async(std::launch::async, [&argv] { return runServer(3, argv.data()); });

    tessel::ProtocolClient client;
    ASSERT_TRUE(client.connect(static_cast<uint16_t>(std::stoi(port))));
    client.setReceiveTimeout(10s);
    const auto ask = [&client] {
        EXPECT_TRUE(client.sendEmptyRequest(GET_SYSTEM_MESSAGES));
        auto reply = client.receiveReply();
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->header.error, tessel::SUCCESS);
        return reply.value_or(tessel::Reply{});
    };

    // The first reply stops at 256 messages, all from the plugin queue in order, and says more are
    // waiting.
    auto reply = ask();
    const auto& first = reply.as<SystemMessageResponseInfo>();
    ASSERT_EQ(first.messages.size(), 256u);
    EXPECT_TRUE(first.moreAvailable);
    EXPECT_EQ(tessel::readText(first.messages[0].text), "plugin 0");
    EXPECT_EQ(tessel::readText(first.messages[255].text), "plugin 255");

    // The second takes the other 44 plugin messages (indices 0 to 43), then the 10 server messages
    // at 44 to 53: 44 + 10 = 54.
    reply = ask();
    const auto& second = reply.as<SystemMessageResponseInfo>();
    ASSERT_EQ(second.messages.size(), 54u);
    EXPECT_FALSE(second.moreAvailable);
    EXPECT_EQ(tessel::readText(second.messages[0].text), "plugin 256");
    EXPECT_EQ(tessel::readText(second.messages[43].text), "plugin 299");
    EXPECT_EQ(second.messages[43].level, tessel::LOG_WARNING);
    EXPECT_EQ(tessel::readText(second.messages[44].text), "[41000001] server 0");
    EXPECT_EQ(tessel::readText(second.messages[53].text), "[41000001] server 9");
    EXPECT_EQ(second.messages[53].level, tessel::LOG_ERROR);

    // Closing the only client makes runServer return 0, as the server does when its client
    // disconnects.
    client.close();
    ASSERT_EQ(server.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(server.get(), 0);
}

} // namespace
