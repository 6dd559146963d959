// Request streams no well-behaved client sends, through the real server: cut off in the middle of a record,
// bodies larger than their record, list counts far above their capacity, text fields without an end. The
// server answers each whole request in its reply form, or ends the connection and exits 0; it never reads
// past a buffer (the sanitizer build runs these as well).

#include "ServerProcess.h"
#include "TempDir.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> header(int32_t type, int32_t bodySize) {
    const tessel::RequestHeader h{type, bodySize};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
    return {bytes, bytes + sizeof(h)};
}

template <typename Record> std::vector<uint8_t> recordBytes(const Record& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return {bytes, bytes + sizeof(record)};
}

// The end of the server's output, where a crash report would be.
std::string lastLines(const std::string& output) {
    constexpr std::size_t kTail = 4000;
    return output.size() > kTail ? output.substr(output.size() - kTail) : output;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The server with nothing outside its test folders within reach: its temporary folder is the test's, and no
// outside program (the RAM-disk tool) can be found.
class ProtocolFaults : public ::testing::Test {
protected:
    ServerProcess::Options options() const {
        return ServerProcess::Options{.environment = {{"TMPDIR", tmp_.path().string()},
                                                      {"PATH", emptyBin_.path().string()},
                                                      {"LUMORA_ADMIN_ADDRESS", "127.0.0.1:9"}}};
    }

    testing_support::TempDir tmp_;
    testing_support::TempDir emptyBin_;
};

struct CutCase {
    const char* name;
    std::vector<uint8_t> bytes; // everything the client sends before it goes away
};

TEST_F(ProtocolFaults, ARequestCutOffEndsTheConnectionAndTheServerExitsZero) {
    FileTransferInfo upload;
    upload.size = 100000;
    std::strcpy(upload.fileName, "cut.bin");
    const std::vector<CutCase> cases = {
        {"half a header", std::vector<uint8_t>(4, 0)},
        {"a header without its body", header(START_PIPELINE, sizeof(tessel::StartPipelineRequestInfo))},
        {"a list record cut after 1000 of its bytes",
         header(START_RECORD_LIST, sizeof(tessel::StaticVector<tessel::StartRecordingRequestInfo, 64>)) +
             std::vector<uint8_t>(1000, 0)},
        {"a file upload cut after 10 of its 100000 bytes",
         header(TRANSFER_FILE, sizeof(upload)) + recordBytes(upload) + std::vector<uint8_t>(10, 'x')},
    };
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.name);
        ServerProcess server(options());
        ASSERT_TRUE(server.waitListening());
        tessel::ProtocolClient client;
        ASSERT_TRUE(client.connect(server.port()));
        ASSERT_EQ(client.sendBytes(cut.bytes.data(), static_cast<int32_t>(cut.bytes.size())), 0);
        client.close();
        EXPECT_EQ(server.waitExit(20s), 0);
        EXPECT_NE(server.output().find("Client disconnected. Exiting application..."), std::string::npos);
        // Nothing of a cut upload is left behind, under its name or a temporary one.
        EXPECT_TRUE(fs::is_empty(tmp_.path()));
    }
}

// Every request type with a body of 1 MiB of 0xFF: larger than any record, every list count far above its
// capacity, every number at its extreme and no text field ending. Then the same types with no body at all,
// so that each record is read from a buffer that held the ones. Each is answered, and the connection stays in
// step: the version request after them gets its own reply.
TEST_F(ProtocolFaults, EveryRequestTypeIsAnsweredForOversizedAndEmptyBodies) {
    ServerProcess server(options());
    ASSERT_TRUE(server.waitListening());
    tessel::ProtocolClient client;
    ASSERT_TRUE(client.connect(server.port()));
    client.setReceiveTimeout(60s);

    const std::vector<uint8_t> ones(tessel::kMaxBodySize, 0xFF);
    for (const int32_t bodySize : {tessel::kMaxBodySize, 0}) {
        for (int32_t type = GET_TARN_APP_VERSION; type < STOP_PIPELINE; ++type) {
            // An upload of 2^64-1 bytes would wait for its content; its cut is the test above.
            if (type == TRANSFER_FILE && bodySize != 0) {
                continue;
            }
            SCOPED_TRACE(tessel::requestTypeName(type) + " body " + std::to_string(bodySize));
            ASSERT_TRUE(client.sendRequest(type, ones.data(), bodySize));
            const auto reply = client.receiveReply();
            ASSERT_TRUE(reply) << lastLines(server.output());
            if (type == GET_PARAMETER_LIST && reply->header.error == tessel::SUCCESS) {
                const auto count = reply->as<int32_t>();
                ASSERT_TRUE(
                    client.receiveRaw(static_cast<std::size_t>(count) * sizeof(tessel::CAMERA_PARAMETER)));
            }
            // No camera has the serial 0xFFFFFFFF or 0: no image packets follow.
            if (type == GET_RECORD_FRAMES) {
                EXPECT_NE(reply->header.error, tessel::SUCCESS);
            }
        }
    }
    ASSERT_TRUE(client.sendEmptyRequest(GET_TARN_APP_VERSION));
    const auto version = client.receiveReply();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->header.bodySize, 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(version->body.data()), "0.1.32");
    EXPECT_TRUE(server.running());

    client.close();
    EXPECT_EQ(server.waitExit(30s), 0);
    // Text fields without an end never reached the file system as names.
    EXPECT_TRUE(fs::is_empty(tmp_.path()));
}

} // namespace
