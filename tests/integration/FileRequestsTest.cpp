// File upload and recording metadata through the real server process.

#include "SampleRecords.h"
#include "ServerProcess.h"
#include "TempDir.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

using namespace std::chrono_literals;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

namespace {

// Reads the whole file through an istreambuf_iterator range; a file that cannot be opened gives an
// empty vector, which then fails the byte comparison instead of throwing.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each test gets its own upload folder and its own server process, whose TMPDIR points at that
// folder, so every stored upload lands in uploads_ and can be checked there.
class FileRequests : public ::testing::Test {
protected:
    // The client connects only once the server listens; the 10 s receive timeout makes a missing
    // reply fail the test instead of hanging it.
    void SetUp() override {
        ASSERT_TRUE(server_.waitListening());
        ASSERT_TRUE(client_.connect(server_.port()));
        client_.setReceiveTimeout(10s);
    }

    // The checksum defaults to the Adler32 of the content, so a caller passes one only to force a
    // mismatch. The content follows the request header as raw bytes, and nothing is sent for empty
    // content. The result is empty when no reply arrives within the timeout.
    std::optional<tessel::Reply> upload(const std::string& name, const std::vector<uint8_t>& content,
                                        std::optional<uint32_t> checksum = std::nullopt) {
        FileTransferInfo info;
        info.size = content.size();
        GeneralUtility::CopyStringToCharArray(name, info.fileName);
        info.checksum = checksum.value_or(GeneralUtility::Adler32(content));
        EXPECT_TRUE(client_.sendRequest(TRANSFER_FILE, info));
        if (!content.empty()) {
            EXPECT_EQ(client_.sendBytes(content.data(), static_cast<int32_t>(content.size())), 0);
        }
        return client_.receiveReply();
    }
    static std::string path(const tessel::Reply& reply) { return tessel::readText(reply.as<char[256]>()); }
    // The connection is still in step: a version request gets its own reply.
    void expectInStep() {
        ASSERT_TRUE(client_.sendEmptyRequest(GET_TARN_APP_VERSION));
        auto reply = client_.receiveReply();
        ASSERT_TRUE(reply);
        // A reply to this request after an upload shows that the server read exactly the announced
        // content bytes; leftover bytes would be parsed as the next request.
        EXPECT_EQ(reply->header.bodySize, 16);
    }

    // uploads_ is declared before server_ so its folder exists when server_'s initializer reads
    // its path.
    testing_support::TempDir uploads_;
    ServerProcess server_{{.environment = {{"TMPDIR", uploads_.path().string()}}}};
    tessel::ProtocolClient client_;
};

// Seed 3 gives the same 10 KiB on every run. The existing file is 20000 bytes, longer than the
// upload, so an in-place overwrite would leave a tail and the byte comparison would fail.
TEST_F(FileRequests, UploadStoresIdenticalBytes) {
    std::vector<uint8_t> content(10 * 1024);
    std::mt19937 rng(3);
    std::generate(content.begin(), content.end(), [&] { return static_cast<uint8_t>(rng()); });
    // An older, longer file of the same name is replaced, not overwritten in place.
    std::ofstream(uploads_.path() / "firmware.bin") << std::string(20000, 'x');

    auto reply = upload("firmware.bin", content);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    EXPECT_EQ(path(*reply), (uploads_.path() / "firmware.bin").string());
    EXPECT_EQ(readBytes(uploads_.path() / "firmware.bin"), content);
    EXPECT_EQ(fs::status(uploads_.path() / "firmware.bin").permissions() & fs::perms::all, fs::perms(0644));
    expectInStep();
}

// 3 MiB + 17 bytes is not a multiple of any power-of-two piece size, so the last piece is a
// partial one.
TEST_F(FileRequests, LargeUploadStreamsInPieces) {
    std::vector<uint8_t> content(3 * 1024 * 1024 + 17, 0xFF);
    auto reply = upload("big.bin", content);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    EXPECT_EQ(fs::file_size(uploads_.path() / "big.bin"), content.size());
}

// 12345 differs from the Adler32 of {1, 2, 3, 4}: a = 1 + 10 = 11, b = 2 + 4 + 7 + 11 = 24, so the
// real checksum is 24 << 16 | 11 = 1572875. The reply still carries its full 256-byte path field,
// left empty.
TEST_F(FileRequests, WrongChecksumStoresNothing) {
    const std::vector<uint8_t> content{1, 2, 3, 4};
    auto reply = upload("x.bin", content, 12345);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::FILE_IO);
    EXPECT_EQ(reply->header.bodySize, 256);
    EXPECT_EQ(path(*reply), "");
    EXPECT_TRUE(fs::is_empty(uploads_.path())); // not even a partial file
    expectInStep();
    EXPECT_TRUE(server_.waitForOutput("Received checksum 12345, does not match computed checksum: "));
    EXPECT_TRUE(server_.waitForOutput("RequestType::TRANSFER_FILE returned Error::FILE_IO"));
}

// Each name either holds a separator or is empty, ".", or "..". The checks after every refusal
// show the 3 content bytes were still read. The final check shows "../x" did not land beside the
// upload folder.
TEST_F(FileRequests, NamesThatWalkTheTreeAreRefusedAndTheContentConsumed) {
    for (const std::string name : {"../x", "a/b", "/etc/passwd", "..", ".", "", "a\\b"}) {
        auto reply = upload(name, {9, 9, 9});
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->header.error, tessel::FILE_IO) << name;
        EXPECT_EQ(path(*reply), "") << name;
        expectInStep();
    }
    EXPECT_TRUE(fs::is_empty(uploads_.path()));
    EXPECT_FALSE(fs::exists(uploads_.path().parent_path() / "x"));
}

// The Adler32 of no bytes is 1 (a = 1, b = 0), so the checksum passed matches the one computed.
TEST_F(FileRequests, EmptyUploadStoresAnEmptyFile) {
    auto reply = upload("empty.txt", {}, 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    EXPECT_TRUE(fs::exists(uploads_.path() / "empty.txt"));
    EXPECT_EQ(fs::file_size(uploads_.path() / "empty.txt"), 0u);
}

// The metadata is written to a folder outside the upload folder and requested by its path. The
// reply body must equal the written struct byte for byte.
TEST_F(FileRequests, RecordingMetadataRoundTrip) {
    testing_support::TempDir recording;
    const auto written = testing_support::sampleRecordingMetadata();
    ASSERT_TRUE(recording::writeRecordingMetadata(recording.path(), written));

    char request[256] = {};
    GeneralUtility::CopyStringToCharArray(recording.path().string(), request);
    ASSERT_TRUE(client_.sendRequest(GET_RECORD_METADATA, request));
    auto reply = client_.receiveReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::SUCCESS);
    ASSERT_EQ(reply->body.size(), sizeof(written));
    EXPECT_EQ(std::memcmp(reply->body.data(), &written, sizeof(written)), 0);

    GeneralUtility::CopyStringToCharArray((recording.path() / "missing").string(), request);
    ASSERT_TRUE(client_.sendRequest(GET_RECORD_METADATA, request));
    reply = client_.receiveReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::CAM_NOT_FOUND);
    // A missing folder gives CAM_NOT_FOUND with a zeroed body; an empty body also passes this
    // check.
    EXPECT_TRUE(std::all_of(reply->body.begin(), reply->body.end(), [](uint8_t b) { return b == 0; }));
}

} // namespace
