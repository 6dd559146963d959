#pragma once
// The real server on a free loopback port with one connected client, for tests that talk requests.

#include "PollUntil.h"
#include "ServerProcess.h"
#include "tessel/ProtocolClient.h"

#include "tessel/Records.h"
#include "tessel/TextField.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>

namespace testing_support {

// How many cameras the server has discovered (GET_CAMERA_CONFIG); 0 without a reply.
inline std::size_t discoveredCameraCount(tessel::ProtocolClient& client) {
    EXPECT_TRUE(client.sendEmptyRequest(GET_CAMERA_CONFIG));
    const auto reply = client.receiveReply();
    return reply ? reply->as<tessel::StaticVector<tessel::CameraDiscoveryInfo, 64>>().size() : 0;
}

// Waits until the System Status thread has discovered at least `count` cameras: a fresh server knows none
// until its first discovery pass. The number discovered at the end.
inline std::size_t waitDiscovered(tessel::ProtocolClient& client, std::size_t count,
                                  std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    std::size_t discovered = 0;
    pollUntil([&] { return (discovered = discoveredCameraCount(client)) >= count; }, patience,
              std::chrono::milliseconds(50));
    return discovered;
}

// OPEN_CAMERA, asked again while the camera is not discovered yet; the last response. A test failure when it
// is not SUCCESS.
inline tessel::OpenCameraResponseInfo
openWhenDiscovered(tessel::ProtocolClient& client, const tessel::OpenCameraRequestInfo& request,
                   std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    tessel::OpenCameraResponseInfo response;
    bool replied = true;
    pollUntil(
        [&] {
            EXPECT_TRUE(client.sendRequest(OPEN_CAMERA, request));
            const auto reply = client.receiveReply();
            if (!reply) {
                replied = false;
                return true;
            }
            response = reply->as<tessel::OpenCameraResponseInfo>();
            return response.result.error != tessel::CAM_NOT_FOUND;
        },
        patience, std::chrono::milliseconds(50));
    if (!replied) {
        ADD_FAILURE() << "no reply to OPEN_CAMERA for " << request.serial;
        return response;
    }
    EXPECT_EQ(response.result.error, tessel::SUCCESS)
        << request.serial << ": " << tessel::readText(response.result.message);
    return response;
}

struct ServerSession {
    ServerProcess server;
    tessel::ProtocolClient client;
    // The server listened and the client connected; a fixture's SetUp asserts it before any request.
    bool ready = false;

    explicit ServerSession(ServerProcess::Options options = {},
                           std::chrono::milliseconds receiveTimeout = std::chrono::seconds(20))
        : server(std::move(options)) {
        const bool listening = server.waitListening();
        EXPECT_TRUE(listening);
        const bool connected = client.connect(server.port());
        EXPECT_TRUE(connected);
        client.setReceiveTimeout(receiveTimeout);
        ready = listening && connected;
    }
    // A failure on a loaded machine seldom comes back when run again by hand: the server's own account of
    // its last moments (its console carries the debug log) goes out with the test's output, after the
    // warnings of its whole run, which a test polling for seconds would push out of the last lines.
    ~ServerSession() {
        if (::testing::Test::HasFailure()) {
            std::cerr << "---- the server's warnings and errors\n"
                      << server.outputWarnings(kFailureOutputLines)
                      << "---- last lines of the server's output\n"
                      << server.outputTail(kFailureOutputLines) << "---- end of the server's output\n";
        }
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    static constexpr std::size_t kFailureOutputLines = 300;
    // One request and its reply; an empty reply (and a test failure) when none came.
    template <typename T> tessel::Reply ask(int32_t type, const T& record) {
        EXPECT_TRUE(client.sendRequest(type, record));
        auto reply = client.receiveReply();
        EXPECT_TRUE(reply) << type;
        return reply.value_or(tessel::Reply{});
    }
    tessel::Reply ask(int32_t type) {
        EXPECT_TRUE(client.sendEmptyRequest(type));
        auto reply = client.receiveReply();
        EXPECT_TRUE(reply) << type;
        return reply.value_or(tessel::Reply{});
    }
    // Asks again until the reply satisfies the condition: what a background pass (the System Status thread)
    // fills in shows on a later reply. The last reply when the patience runs out.
    tessel::Reply askUntil(int32_t type, const std::function<bool(const tessel::Reply&)>& done,
                           std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        tessel::Reply reply;
        pollUntil([&] { return done(reply = ask(type)); }, patience, std::chrono::milliseconds(50));
        return reply;
    }
    // The record info of one camera (GET_CURRENT_RECORD_INFO) once its recording is inactive with `frames`
    // saved; the last one when the patience runs out. A recording goes inactive as soon as its target is
    // counted, while the savers may still be writing its last frames: the saved count reaches it after.
    tessel::RecordingProgressUpdate waitSaved(tessel::serial_id_t serial, uint32_t frames,
                                              std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        tessel::RecordingProgressUpdate info;
        pollUntil(
            [&] {
                info = ask(GET_CURRENT_RECORD_INFO, serial).as<tessel::RecordingProgressUpdate>();
                return !info.isActive && info.framesSaved >= frames;
            },
            patience, std::chrono::milliseconds(20));
        return info;
    }
};

} // namespace testing_support
