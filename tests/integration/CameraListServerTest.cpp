// Commands on lists of cameras through the real server with simulated cameras: parallel opens, the order of
// the replies when some cameras are not registered, and the parse check of START_PIPELINE.

#include "PollUntil.h"
#include "ServerProcess.h"
#include "ServerSession.h"
#include "SimRig.h"
#include "TempDir.h"
#include "tessel/GeneralUtility.h"
#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testing_support::pollUntil;

namespace {

// A fixed-capacity list of at most kMaxCameras entries, used both for the requests sent and the
// replies read back.
template <typename T> using CameraList = tessel::StaticVector<T, tessel::kMaxCameras>;

constexpr tessel::serial_id_t kCameras[] = {61000001, 61000002, 61000003, 61000004,
                                            61000005, 61000006, 61000007, 61000008};
// Serials absent from the rig, so the server has never registered them; commands on them answer
// OUT_OF_RANGE.
constexpr tessel::serial_id_t kUnknownA = 69000001;
constexpr tessel::serial_id_t kUnknownC = 69000003;
// Long enough that eight opens one after the other clearly take longer than eight at once.
constexpr auto kOpenDelay = 400ms;

// Every camera runs at 30 fps and takes kOpenDelay to open, so the timing of opening them one by
// one or at once can be told apart.
std::string rigJson() {
    std::vector<testing_support::SimCamera> cameras;
    for (const auto serial : kCameras) {
        cameras.push_back(
            {.serial = serial, .frameRate = 30, .extra = {{"openDelayMs", kOpenDelay.count()}}});
    }
    return testing_support::simRigJson(cameras, 101);
}

// Copies the name in, marks the type as UInt32 and writes the value into the first four bytes of
// the value buffer in host order.
tessel::CAMERA_PARAMETER uint32Parameter(const char* name, uint32_t value) {
    tessel::CAMERA_PARAMETER p;
    GeneralUtility::CopyStringToCharArray(name, p.name);
    p.dataType = ParamTypeUInt32;
    std::memcpy(p.value, &value, sizeof(value));
    return p;
}

// rig_ is declared before session_, so the rig file exists when the session's server is started
// with its options.
class CameraListServer : public ::testing::Test {
protected:
    void SetUp() override {
        // ready is false when the server did not come up; each test then stops here.
        ASSERT_TRUE(session_.ready);
        ASSERT_EQ(testing_support::waitDiscovered(session_.client, std::size(kCameras)), std::size(kCameras));
    }

    std::vector<tessel::OpenCameraResponseInfo> openList(const std::vector<tessel::serial_id_t>& serials) {
        // make_unique keeps the fixed-capacity list of kMaxCameras records off the stack.
        auto list = std::make_unique<CameraList<tessel::OpenCameraRequestInfo>>();
        for (const auto serial : serials) {
            list->emplace_back().serial = serial;
        }
        const auto reply = session_.ask(OPEN_CAMERA_LIST, *list);
        const auto& responses = reply.as<CameraList<tessel::OpenCameraResponseInfo>>();
        // The entries are copied into a vector so that the result does not refer into the reply
        // once it is gone.
        return {responses.begin(), responses.end()};
    }

    std::vector<tessel::StreamingResponseInfo>
    startStreamingList(const std::vector<tessel::serial_id_t>& serials) {
        auto list = std::make_unique<CameraList<tessel::StreamingRequestInfo>>();
        for (const auto serial : serials) {
            list->emplace_back().serial = serial;
        }
        const auto reply = session_.ask(START_STREAMING_LIST, *list);
        const auto& responses = reply.as<CameraList<tessel::StreamingResponseInfo>>();
        return {responses.begin(), responses.end()};
    }

    std::vector<tessel::StopStreamingResponseInfo>
    stopStreamingList(const std::vector<tessel::serial_id_t>& serials) {
        // STOP_STREAMING_LIST takes bare serials, not request records.
        SerialList list;
        for (const auto serial : serials) {
            list.push_back(serial);
        }
        const auto reply = session_.ask(STOP_STREAMING_LIST, list);
        const auto& responses = reply.as<CameraList<tessel::StopStreamingResponseInfo>>();
        return {responses.begin(), responses.end()};
    }

    // The size is sent exactly as given and need not match the text. At most sizeof(json) bytes of
    // the text are copied. The reply header's error must agree with the response's own error.
    tessel::StartPipelineResponseInfo startPipeline(uint32_t size, const std::string& json) {
        auto request = std::make_unique<tessel::StartPipelineRequestInfo>();
        request->size = size;
        std::memcpy(request->json, json.data(), std::min(json.size(), sizeof(request->json)));
        const auto reply = session_.ask(START_PIPELINE, *request);
        const auto response = reply.as<tessel::StartPipelineResponseInfo>();
        EXPECT_EQ(reply.header.error, response.error);
        return response;
    }

    testing_support::SimRigFile rig_{rigJson()};
    testing_support::ServerSession session_{rig_.serverOptions(), 30s};
};

TEST_F(CameraListServer, OpenListOpensAllCamerasAtOnceInRequestOrder) {
    // The serials are in reverse rig order, to show that the replies follow the request and not
    // the rig.
    const std::vector<tessel::serial_id_t> serials(std::rbegin(kCameras), std::rend(kCameras));
    const auto start = std::chrono::steady_clock::now();
    const auto responses = openList(serials);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_EQ(responses.size(), serials.size());
    for (std::size_t i = 0; i < serials.size(); ++i) {
        EXPECT_EQ(responses[i].serial, serials[i]);
        EXPECT_EQ(responses[i].result.error, tessel::SUCCESS)
            << tessel::readText(responses[i].result.message);
        EXPECT_EQ(responses[i].maxWidth, 64);
    }
    // Eight opens one after the other take at least eight open delays; at once, a little more than one.
    EXPECT_LT(elapsed, kOpenDelay * serials.size() * 3 / 4);
    EXPECT_TRUE(session_.server.waitForOutput("Time to open camera list: "));
}

// Two open tasks of one serial used to replace each other's camera while it was still opening.
TEST_F(CameraListServer, OpenListNamingASerialTwiceOpensItOnceAndAnswersBothEntries) {
    // kCameras[0] appears three times; every entry must still get its own successful reply, in
    // request order.
    const std::vector<tessel::serial_id_t> serials{kCameras[0], kCameras[1], kCameras[0], kCameras[0]};
    const auto responses = openList(serials);

    ASSERT_EQ(responses.size(), serials.size());
    for (std::size_t i = 0; i < serials.size(); ++i) {
        EXPECT_EQ(responses[i].serial, serials[i]);
        EXPECT_EQ(responses[i].result.error, tessel::SUCCESS)
            << i << tessel::readText(responses[i].result.message);
    }
    // The camera that was opened is the registered one and works.
    const auto started = startStreamingList({kCameras[0], kCameras[1]});
    ASSERT_EQ(started.size(), 2U);
    for (const auto& response : started) {
        EXPECT_EQ(response.result.error, tessel::SUCCESS) << tessel::readText(response.result.message);
    }
    EXPECT_TRUE(session_.server.running());
}

TEST_F(CameraListServer, UnregisteredCamerasComeFirstInStreamingRepliesAndKeepTheirPlaceInBroadcasts) {
    const tessel::serial_id_t registered = kCameras[2];
    ASSERT_EQ(openList({registered}).at(0).result.error, tessel::SUCCESS);
    const std::vector<tessel::serial_id_t> request{kUnknownA, registered, kUnknownC};

    const auto started = startStreamingList(request);
    ASSERT_EQ(started.size(), 3U);
    // Start and stop replies list the unregistered serials first, in request order, then the
    // registered one. The broadcast and LUT replies below keep the request's positions instead.
    const tessel::serial_id_t streamingOrder[] = {kUnknownA, kUnknownC, registered};
    const tessel::Error streamingErrors[] = {tessel::OUT_OF_RANGE, tessel::OUT_OF_RANGE, tessel::SUCCESS};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(started[i].serial, streamingOrder[i]) << i;
        EXPECT_EQ(started[i].result.error, streamingErrors[i]) << i;
        EXPECT_FALSE(started[i].ptpGated);
    }
    // An unregistered camera gets an error code but an empty message.
    EXPECT_STREQ(started[0].result.message, "");
    EXPECT_TRUE(session_.server.waitForOutput("Time to start camera list streaming: "));

    auto broadcast = std::make_unique<BroadcastParametersRequestInfo>();
    for (const auto serial : request) {
        broadcast->cameras.push_back(serial);
    }
    broadcast->parameters.push_back(uint32Parameter("Gain", 64));
    const auto reply = session_.ask(SET_PARAMETERS_BROADCAST, *broadcast);
    const auto& set = reply.as<CameraList<tessel::SetParametersResponseInfo>>();
    ASSERT_EQ(set.size(), 3U);
    EXPECT_EQ(set[0].error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(set[1].error, tessel::SUCCESS);
    EXPECT_EQ(set[2].error, tessel::OUT_OF_RANGE);
    // An unknown camera's reply names no invalid parameters.
    EXPECT_EQ(set[0].invalidParameters.size(), 0U);
    EXPECT_EQ(set[2].invalidParameters.size(), 0U);

    auto lut = std::make_unique<SetLutRequestInfo>();
    for (const auto serial : request) {
        lut->cameras.push_back(serial);
    }
    // A LUT of 4096 entries, each equal to its index.
    for (uint32_t i = 0; i < 4096; ++i) {
        lut->entries.push_back(i);
    }
    const auto lutReply = session_.ask(SET_LUT, *lut);
    const auto& lutSet = lutReply.as<CameraList<tessel::ResponseInfo>>();
    ASSERT_EQ(lutSet.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lutSet[i].serial, request[i]) << i;
        EXPECT_EQ(lutSet[i].error, i == 1 ? tessel::SUCCESS : tessel::OUT_OF_RANGE) << i;
    }

    const auto stopped = stopStreamingList(request);
    ASSERT_EQ(stopped.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stopped[i].serial, streamingOrder[i]) << i;
        EXPECT_EQ(stopped[i].error, streamingErrors[i]) << i;
    }
    EXPECT_TRUE(session_.server.waitForOutput("Time to stop camera list streaming: "));
}

TEST_F(CameraListServer, EmptyListsAnswerEmptyAndStillLogTheirTime) {
    EXPECT_TRUE(openList({}).empty());
    EXPECT_TRUE(startStreamingList({}).empty());
    EXPECT_TRUE(stopStreamingList({}).empty());
    // Only the stop message is checked; it is logged even though every list was empty.
    EXPECT_TRUE(session_.server.waitForOutput("Time to stop camera list streaming: "));
}

TEST_F(CameraListServer, StartPipelineOnlyChecksThatTheDescriptionParses) {
    const std::string valid = R"({"nodes": [{"id": 1, "type": "debayer"}], "edges": []})";
    struct Case {
        const char* name;
        uint32_t size;
        std::string json;
        tessel::Error error;
    };
    // The size, not the text's length, decides how much is parsed: the full valid text parses, the
    // same text cut by one byte does not, and "true" parses as any JSON value.
    const Case cases[] = {
        {"empty text", 0, "", tessel::FILE_IO},
        {"valid description", static_cast<uint32_t>(valid.size()), valid, tessel::SUCCESS},
        {"any valid JSON", 4, "true", tessel::SUCCESS},
        {"size cuts the document", static_cast<uint32_t>(valid.size() - 1), valid, tessel::FILE_IO},
        {"comments are not JSON", 13, "/* c */ {}   ", tessel::FILE_IO},
        // The size is the client's: one beyond the record would read past it.
        {"size beyond the record", static_cast<uint32_t>(tessel::kMaxPipelineJsonBytes + 1), valid,
         tessel::OUT_OF_RANGE},
        // The zeros after the text end the document.
        {"whole record", static_cast<uint32_t>(tessel::kMaxPipelineJsonBytes), valid, tessel::SUCCESS},
    };
    for (const auto& c : cases) {
        const auto response = startPipeline(c.size, c.json);
        EXPECT_EQ(response.error, c.error) << c.name << ": " << tessel::readText(response.message);
        const std::string message = tessel::readText(response.message);
        if (c.error == tessel::FILE_IO) {
            // rfind from position 0 checks that the message starts with the parse-error prefix.
            EXPECT_EQ(message.rfind("Error parsing json for starting pipeline. ", 0), 0U)
                << c.name << ": " << message;
        } else if (c.error == tessel::SUCCESS) {
            EXPECT_EQ(message, "") << c.name;
        }
    }
    // The server logs the size of the parsed text; at least one line must name the valid
    // description's length.
    EXPECT_TRUE(session_.server.waitForOutput(fmt::format("JSON size: {} bytes", valid.size())));
    EXPECT_TRUE(session_.server.running());
}

} // namespace

namespace {

// Reuses the eight-camera rig and server of CameraListServer.
class FirmwareUpdateServer : public CameraListServer {
protected:
    tessel::FirmwareUpdateResponseInfo startUpdate(const std::filesystem::path& file,
                                                   const std::vector<tessel::serial_id_t>& serials) {
        FirmwareUpdateRequestInfo request;
        request.fileInfo.type = tessel::FIRMWARE_IMAGE;
        GeneralUtility::CopyStringToCharArray(file.string(), request.fileInfo.path);
        for (const auto serial : serials) {
            request.cameras.push_back(serial);
        }
        // The reply carries the file info back together with one result per camera, in request
        // order.
        return session_.ask(FIRMWARE_UPDATE_START, request).as<tessel::FirmwareUpdateResponseInfo>();
    }

    tessel::FirmwareUpdateStatus updateStatus(tessel::serial_id_t serial) {
        return session_.ask(UPDATE_CHECK, serial).as<tessel::FirmwareUpdateStatus>();
    }
};

TEST_F(FirmwareUpdateServer, StartsEachRegisteredCameraWhichEndsClosedAfterReportingItsProgress) {
    const tessel::serial_id_t camera = kCameras[0];
    ASSERT_EQ(openList({camera}).at(0).result.error, tessel::SUCCESS);
    const auto image = rig_.dir() / "firmware.bin";
    // The image's content is a short placeholder; the updates below only need the file to exist.
    std::ofstream(image) << "image";

    // A missing file leaves the camera as it was.
    auto response = startUpdate(rig_.dir() / "missing.bin", {camera});
    ASSERT_EQ(response.results.size(), 1U);
    EXPECT_EQ(response.results[0].error, tessel::NOT_EXIST);
    EXPECT_EQ(startStreamingList({camera}).at(0).result.error, tessel::SUCCESS);

    // An unknown serial is listed first; it answers OUT_OF_RANGE in its own place, while the
    // registered camera's update starts.
    response = startUpdate(image, {kUnknownA, camera});
    EXPECT_EQ(tessel::readText(response.fileInfo.path), image.string());
    EXPECT_EQ(response.fileInfo.type, tessel::FIRMWARE_IMAGE);
    ASSERT_EQ(response.results.size(), 2U);
    EXPECT_EQ(response.results[0].serial, kUnknownA);
    EXPECT_EQ(response.results[0].error, tessel::OUT_OF_RANGE);
    EXPECT_EQ(response.results[1].serial, camera);
    EXPECT_EQ(response.results[1].error, tessel::SUCCESS);

    tessel::FirmwareUpdateStatus status;
    // Polls every 20 ms, for up to 10 s, until no update is in progress, then expects 100 percent
    // and SUCCESS.
    pollUntil([&] { return (status = updateStatus(camera)).inProgress == 0; }, 10s, 20ms);
    EXPECT_EQ(status.inProgress, 0);
    EXPECT_EQ(status.progress, 100);
    EXPECT_EQ(status.error, tessel::SUCCESS);
    EXPECT_TRUE(session_.server.waitForOutput(
        fmt::format("[{}] Update of type 0 from file {} completed successfully", camera, image.string())));

    // The camera is Closed now: a second update is refused until it is opened again.
    EXPECT_EQ(startUpdate(image, {camera}).results[0].error, tessel::PERMISSION);
}

} // namespace
