// Every request gets exactly one reply in its own form, through the real server process.

#include "ServerProcess.h"
#include "tessel/Protocol.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <gtest/gtest.h>
#include <regex>

using namespace std::chrono_literals;
using testing_support::ServerProcess;

namespace {

// Sizes for one request type: requestBytes is the length of the zero-filled body sent, and
// replyBodyBytes is the body size the reply header must report.
struct Shape {
    int32_t requestBytes;
    int32_t replyBodyBytes;
};

// Request record and reply record sizes of the request table.
const std::map<int32_t, Shape> kShapes = {
    {1, {1, 16}},          {2, {1, 33144}},   {3, {1, 1}},         {4, {1090, 1}},     {5, {1090, 1}},
    {6, {1090, 1}},        {7, {1090, 1352}}, {8, {516, 1096}},    {9, {272, 256}},    {10, {39696, 33032}},
    {11, {1, 1}},          {12, {1, 33064}},  {13, {6152, 6248}},  {14, {528, 784}},   {15, {1, 40288}},
    {16, {10504, 10760}},  {17, {1, 13832}},  {18, {36, 1}},       {19, {4, 1}},       {20, {1, 4128}},
    {21, {256, 584}},      {22, {1, 503304}}, {23, {256, 1}},      {24, {1, 66576}},   {25, {288, 272}},
    {26, {18440, 17416}},  {27, {4, 12}},     {28, {4, 4}},        {29, {9480, 4112}}, {30, {9736, 263176}},
    {31, {848, 9576}},     {32, {24, 268}},   {33, {1544, 17160}}, {34, {4, 8}},       {35, {264, 520}},
    {36, {16, 1}},         {37, {4, 1}},      {38, {4, 1}},        {39, {4, 1}},       {40, {1, 1}},
    {41, {16656, 520}},    {42, {4, 268}},    {43, {40, 1}},       {44, {16, 16}},     {45, {8880, 268}},
    {46, {568328, 17160}}, {47, {4, 592}},    {48, {264, 37896}},  {49, {264, 17416}}, {50, {520, 16904}},
    {51, {4, 24}},         {52, {264, 12}},   {53, {292, 4}},      {54, {1, 1}},       {55, {24, 4}},
    {56, {400004, 260}},
};

// Each test gets its own server process and client. SetUp connects only after the server is
// listening, and the receive timeout bounds how long each receiveReply waits.
class RequestTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.waitListening());
        ASSERT_TRUE(client_.connect(server_.port()));
        client_.setReceiveTimeout(10s);
    }
    // Sends one request and reads one reply. A failed send is only an EXPECT, so the caller still
    // receives what receiveReply returns and asserts on it.
    std::optional<tessel::Reply> request(int32_t type, const std::vector<uint8_t>& body) {
        EXPECT_TRUE(client_.sendRequest(type, body.data(), static_cast<int32_t>(body.size())));
        return client_.receiveReply();
    }

    ServerProcess server_;
    tessel::ProtocolClient client_;
};

// Goes through kShapes in ascending type order, since it is a std::map, sending a zero-filled body
// of the listed size. For example, type 9 is sent 272 zero bytes and must answer with a 256-byte
// body.
TEST_F(RequestTable, EveryRequestTypeGetsExactlyOneReplyOfItsShape) {
    for (const auto& [type, shape] : kShapes) {
        const auto reply = request(type, std::vector<uint8_t>(static_cast<std::size_t>(shape.requestBytes)));
        ASSERT_TRUE(reply) << tessel::requestTypeName(type);
        EXPECT_EQ(reply->header.bodySize, shape.replyBodyBytes) << tessel::requestTypeName(type);
        // Every request is served: the only refusal by kind is formatting, which this platform never does.
        if (type == START_FORMAT_STORAGE_DEVICE) {
            EXPECT_EQ(reply->header.error, tessel::NOT_SUPPORTED);
            EXPECT_EQ(reply->message(), "Storage device formatting is NOT supported on Windows!");
        } else {
            // The reply's message is appended so an unexpected refusal shows its text.
            EXPECT_NE(reply->header.error, tessel::NOT_SUPPORTED)
                << tessel::requestTypeName(type) << reply->message();
        }
    }
    // Nothing more than one reply per request came: the line is quiet now.
    EXPECT_TRUE(client_.nothingArrives(200ms));
    // The server still running shows that no zero-filled body brought it down.
    EXPECT_TRUE(server_.running());
}

TEST_F(RequestTable, VersionStatusAndCameraAnswers) {
    auto version = request(GET_TARN_APP_VERSION, {});
    ASSERT_TRUE(version);
    EXPECT_EQ(version->header.error, tessel::SUCCESS);
    EXPECT_EQ(version->message(), "");
    ASSERT_EQ(version->body.size(), 16u);
    // The version is a NUL-terminated string in a 16-byte field. The next check requires every
    // byte from index 6 on, right after the six characters, to be zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(version->body.data())), "0.1.32");
    EXPECT_TRUE(
        std::all_of(version->body.begin() + 6, version->body.end(), [](uint8_t b) { return b == 0; }));

    const std::vector<uint8_t> serial{0x39, 0x30, 0, 0}; // 12345, never opened
    auto close = request(CLOSE_CAMERA, serial);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->header.error, tessel::OUT_OF_RANGE);
    // The failed close still carries a one-byte body holding zero.
    EXPECT_EQ(close->body, std::vector<uint8_t>{0});

    // Removing a never-opened camera succeeds, where closing it is refused.
    auto remove = request(REMOVE_CAMERA, serial);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->header.error, tessel::SUCCESS);

    auto caps = request(GET_CAMERA_CAPS, serial);
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->header.error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(caps->as<tessel::CameraCapsResponseInfo>().serial, 12345u);

    auto parameters = request(GET_PARAMETER_LIST, serial);
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->header.error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(parameters->as<int32_t>(), 0);
    EXPECT_TRUE(client_.nothingArrives(100ms)); // no parameter records follow a failed reply

    auto record = request(GET_CURRENT_RECORD_INFO, serial);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->header.error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(record->as<tessel::RecordingProgressUpdate>().taskProcessingTime, -1);

    auto timestamp = request(GET_CURRENT_TIMESTAMP, serial);
    ASSERT_TRUE(timestamp);
    EXPECT_EQ(timestamp->header.error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(timestamp->as<tessel::GetCurrentTimestampResponseInfo>().serial, 12345u);
}

// None of these types is a key of kShapes. After each one, nothing may arrive within 100 ms, and a
// version request must still get its 16-byte reply, proving the connection has not fallen out of
// step.
TEST_F(RequestTable, UnknownTypesGetNoReplyAndTheNextRequestIsAnswered) {
    for (int32_t type : {57, 0, 59, -3}) {
        ASSERT_TRUE(client_.sendRequest(type, "\0", 1));
        EXPECT_TRUE(client_.nothingArrives(100ms)) << type;
        auto version = request(GET_TARN_APP_VERSION, {0});
        ASSERT_TRUE(version) << type;
        EXPECT_EQ(version->header.bodySize, 16);
    }
    // Checks the server log: the unknown type is logged as a new request and as returning
    // OUT_OF_RANGE with a response time. The bare "New Request: " line is for a type that has no
    // name.
    ASSERT_TRUE(server_.waitForOutput("Unknown command RequestType::STOP_PIPELINE"));
    const auto out = server_.output();
    EXPECT_NE(out.find("New Request: RequestType::STOP_PIPELINE"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(R"(RequestType::STOP_PIPELINE returned Error::OUT_OF_RANGE \[responseTime:[0-9.e-]+\])")));
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(New Request: \n)")));
    EXPECT_TRUE(std::regex_search(
        out, std::regex(
                 R"(RequestType::GET_TARN_APP_VERSION returned Error::SUCCESS \[responseTime:[0-9.e-]+\])")));
}

// A 256-byte path is sent first, then a one-byte body. The log line ending in "x" right after the
// name shows the second lookup read only its own byte, with nothing left over from the longer
// earlier path.
TEST_F(RequestTable, ShortBodyNeverReadsAnEarlierRequestsBytes) {
    std::vector<uint8_t> longPath(256, 0);
    const std::string first = "/no/such/recording/with/a/long/name";
    std::copy(first.begin(), first.end(), longPath.begin());
    ASSERT_TRUE(request(GET_RECORD_METADATA, longPath));
    auto reply = request(GET_RECORD_METADATA, {'x'});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->header.error, tessel::CAM_NOT_FOUND);
    ASSERT_TRUE(server_.waitForOutput("Could not find metatdata for record at: x\n"));
}

TEST_F(RequestTable, ListCountsAboveCapacityStayInsideTheRecord) {
    // A SerialList whose count claims far more than 64 cameras.
    SerialList serials;
    // Copies the raw bytes of an empty SerialList. The count of 2^40 is then written at byte 256.
    auto bytes = std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&serials),
                                      reinterpret_cast<const uint8_t*>(&serials) + sizeof(serials));
    const uint64_t hugeCount = 1ull << 40;
    std::memcpy(bytes.data() + 256, &hugeCount, sizeof(hugeCount));
    auto reply = request(STOP_STREAMING_LIST, bytes);
    ASSERT_TRUE(reply);
    // The reply keeps its fixed 520-byte body and the server keeps running, so the oversized count
    // is never followed past the record.
    EXPECT_EQ(reply->header.bodySize, 520);
    EXPECT_TRUE(server_.running());
}

} // namespace
