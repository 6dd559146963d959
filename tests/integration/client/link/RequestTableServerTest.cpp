// Every request the client sends, against the real server through a recording relay: the bytes on the
// wire (type, body size, the caller's fields at their offsets) and exactly one decoded reply each.

#include "PollUntil.h"
#include "RequestReplyClient.h"
#include "ThumbnailReceiver.h"

#include "ClientTestServer.h"
#include "RecordingRelay.h"
#include "TempDir.h"

#include "tessel/GeneralUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using testing_support::ClientTestServer;
using testing_support::pollUntil;
using testing_support::RecordingRelay;
using vela::CRequestReplyClient;

namespace {

// The default rig's first camera: Mono8, 1920 x 1200.
constexpr tessel::serial_id_t kSerial = 21000101;
// Second serial, distinct from kSerial; the forced-IP, reboot and recording rows send it and
// expect it at body offset 0.
constexpr tessel::serial_id_t kUnknown = 999;

// Bytes a field must hold at an offset of the request body.
struct Field {
    // Position of the field from the start of the request body, not counting the request header.
    std::size_t offset;
    // Exact expected bytes; only these are compared, the rest of the body is left unchecked.
    std::vector<uint8_t> bytes;
};

// Expects the raw object bytes of value in host byte order, sizeof(T) of them, so the argument
// type sets the width: at(256, uint64_t{2}) checks 8 bytes, at(4, udpPort) checks 2 and at(0,
// zero) checks 1.
template <class T> Field at(std::size_t offset, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return {offset, {p, p + sizeof(T)}};
}

// Expects the characters plus one terminating zero, so text(4, "{}") checks the 3 bytes '{', '}',
// 0 at offsets 4..6; any padding after the zero is not checked.
Field text(std::size_t offset, const std::string& chars) {
    std::vector<uint8_t> bytes(chars.begin(), chars.end());
    bytes.push_back(0);
    return {offset, bytes};
}

// One request of the table: the type expected on the wire, the exact body length, the call that
// issues it, and the fields its body must hold.
struct Row {
    RequestType type;
    std::size_t bodySize;
    // Issues the request on the given client and returns the status decoded from its reply; the
    // test later compares it with the reply header the relay recorded.
    std::function<tessel::Result(CRequestReplyClient&)> call;
    std::vector<Field> fields;
};

// Reply is used through ->, so it may be any pointer-like reply holder; this lets most rows fit in
// a one-line lambda returning a Result.
template <class Reply> tessel::Result statusOf(const Reply& reply) {
    return reply->status;
}

// The client talks to the relay, which forwards to the server and records both directions, so the
// test can inspect every byte each side sent.
class RequestTableServer : public ::testing::Test {
protected:
    void SetUp() override {
        // An assert in SetUp ends the test before the body runs, so no row is issued against a
        // server that is not up.
        ASSERT_TRUE(server_.ready());
        // Connects to the relay's port, not the server's; a direct connection would bypass the
        // recording.
        ASSERT_TRUE(client_->connectToServer("127.0.0.1", relay_.port()));
        // A fresh server knows no camera until its first discovery pass.
        pollUntil([&] { return !client_->getCameraConfig()->record.empty(); }, 10s, 50ms);
        // Counts the requests already sent by the connection and the discovery polling, so row i
        // matches request before_ + i.
        before_ = testing_support::splitRequests(relay_.clientBytes()).size();
    }

    ClientTestServer server_;
    // Members initialize in declaration order, so server_ must stay declared above relay_, whose
    // initializer reads server_.port().
    RecordingRelay relay_{server_.port()};
    std::unique_ptr<CRequestReplyClient> client_ = std::make_unique<CRequestReplyClient>();
    std::size_t before_ = 0;
    // Holds every path the rows create or name, so the delete, export and missing-recording paths
    // stay inside one temporary tree.
    testing_support::TempDir scratch_;
};

TEST_F(RequestTableServer, EveryRequestGoesOutAsItsRecordAndGetsOneReply) {
    namespace fs = std::filesystem;
    // Two real directories, each with an inner subfolder, for the DELETE_DIRECTORIES row; the end
    // of the test checks that both inner folders are gone.
    const fs::path doomed[] = {scratch_.path() / "take_1", scratch_.path() / "take_2"};
    for (const auto& dir : doomed) {
        fs::create_directories(dir / "inner");
    }
    const std::vector<std::string> deletes = {doomed[0].string(), doomed[1].string()};
    // Never created, so rows that take a recording or file path send a name the server cannot
    // find.
    const std::string missing = (scratch_.path() / "no-such-recording").string();
    const std::vector<uint8_t> fileBytes = {'h', 'e', 'l', 'l', 'o'};
    // Serials 1..65, one more than the 64 the STOP_RECORD_LIST row expects to go out, so the row
    // checks the cut at the limit.
    std::vector<tessel::serial_id_t> sixtyFive;
    for (tessel::serial_id_t s = 1; s <= 65; ++s) {
        sixtyFive.push_back(s);
    }
    // A 40-character name: the GET_PARAMETERS row expects it cut to 31 'N' plus a zero, which
    // fills the 32-byte slot starting at offset 40 (the "Width" slot runs 8..39).
    const std::string longName(40, 'N');
    const std::vector<std::string> names = {"Width", longName};
    // Entry i holds i, so the SET_LUT row can check the last entry, 1023, at offset 264 + 4 × 1023
    // = 4356.
    std::vector<uint32_t> lut(1024);
    for (uint32_t i = 0; i < lut.size(); ++i) {
        lut[i] = i;
    }
    tessel::CAMERA_PARAMETER parameter;
    GeneralUtility::CopyStringToCharArray("LumoraNoSuchParameter", parameter.name);
    const std::vector<tessel::CAMERA_PARAMETER> parameters = {parameter};
    const std::vector<tessel::serial_id_t> camera = {kSerial};
    tessel::StorageDeviceMount device;
    GeneralUtility::CopyStringToCharArray("/dev/lumora-no-such-device", device.device);
    tessel::CreateRamDiskRequest ramDisk;
    GeneralUtility::CopyStringToCharArray("lumora-test", ramDisk.name);
    // Zero size; the CREATE_RAMDISK row expects four zero bytes at offset 512, right after the
    // 512-byte name.
    ramDisk.sizeMB = 0;
    auto job = std::make_unique<tessel::ExportJob>();
    GeneralUtility::CopyStringToCharArray((scratch_.path() / "export").string(), job->exportPath);
    tessel::CameraIpInfo ip;
    ip.serial = kUnknown;
    GeneralUtility::CopyStringToCharArray("192.168.7.7", ip.ip);
    tessel::OpenCameraRequestInfo open;
    open.serial = kSerial;
    const std::vector<tessel::OpenCameraRequestInfo> opens = {open};
    tessel::StreamingRequestInfo streaming;
    streaming.serial = kSerial;
    const std::vector<tessel::StreamingRequestInfo> streamings = {streaming};
    tessel::StartRecordingRequestInfo recording;
    recording.streaming.serial = kUnknown;
    const std::vector<tessel::StartRecordingRequestInfo> recordings = {recording};
    tessel::PlaybackRequestInvariants invariants;
    invariants.displayFrameRate = 10;
    tessel::PlaybackPropertyInfo hold;
    hold.hold = true;
    hold.restartFrame = 77; // not selected by the hold bit: stays 0
    auto pipeline = std::make_unique<tessel::StartPipelineRequestInfo>();
    // The size 2 equals the length of "{}", which the START_PIPELINE row expects as uint32 2 at
    // offset 0, followed by the text at offset 4.
    pipeline->size = 2;
    GeneralUtility::CopyStringToCharArray("{}", pipeline->json);
    vela::ThumbnailReceiver thumbnails;
    // A real UDP receiver supplies a bound port for the START_THUMBNAIL and START_PLAYBACK rows;
    // port 0 means it did not start, so the test stops there.
    const uint16_t udpPort = thumbnails.start({"127.0.0.1", 480, 300}).port;
    ASSERT_NE(udpPort, 0);

    std::string versionText;
    // Starts at -1 so a row that never ran cannot pass the core-count check at the end.
    int32_t coreCount = -1;
    // Single-byte values: requests without arguments are expected to carry a one-byte body holding
    // 0, which at(0, zero) checks.
    const uint8_t zero = 0, one = 1;
    // Rows run in this order and are matched to recorded requests by position, so reordering
    // changes which camera state each request meets, e.g. cameras are opened before parameter and
    // streaming rows and closed and removed at the end.
    const std::vector<Row> rows = {
        {GET_TARN_APP_VERSION,
         1,
         [&](auto& c) {
             auto r = c.getTarnAppVersion();
             // Captured here and checked against the expected text after all rows have run.
             versionText = r->record.text;
             return r->status;
         },
         {at(0, zero)}},
        {GET_SYS_INFO,
         1,
         [&](auto& c) {
             auto r = c.getSysInfo();
             // Checked against the host's online processor count after all rows have run.
             coreCount = r->record.coreCount;
             return r->status;
         },
         {}},
        {CPU_PERFORMANCE_SCALING,
         1,
         [&](auto& c) { return statusOf(c.cpuPerformanceScaling(false)); },
         {at(0, zero)}},
        {MOUNT_STORAGE_DEVICE,
         1090,
         [&](auto& c) { return statusOf(c.mountStorageDevice(device)); },
         {text(0, "/dev/lumora-no-such-device")}},
        {UNMOUNT_STORAGE_DEVICE,
         1090,
         [&](auto& c) { return statusOf(c.unmountStorageDevice(device)); },
         {text(0, "/dev/lumora-no-such-device")}},
        {START_FORMAT_STORAGE_DEVICE,
         1090,
         [&](auto& c) { return statusOf(c.startFormatStorageDevice(device)); },
         {text(0, "/dev/lumora-no-such-device")}},
        {GET_FORMAT_STORAGE_DEVICE_PROGRESS,
         1090,
         [&](auto& c) { return statusOf(c.getFormatStorageDeviceProgress(device)); },
         {text(0, "/dev/lumora-no-such-device")}},
        {CREATE_RAMDISK,
         516,
         [&](auto& c) { return statusOf(c.createRamDisk(ramDisk)); },
         {text(0, "lumora-test"), at(512, uint32_t{0})}},
        {TRANSFER_FILE,
         272,
         [&](auto& c) { return statusOf(c.transferFile("some/dir/notes.txt", fileBytes)); },
         {at(0, uint64_t{5}), text(8, "notes.txt"), at(264, GeneralUtility::Adler32(fileBytes))}},
        {EXPORT_IMAGES,
         39696,
         [&](auto& c) { return statusOf(c.exportImages(*job)); },
         {text(0, (scratch_.path() / "export").string()), at(39680, uint64_t{0})}},
        {CANCEL_EXPORT, 1, [&](auto& c) { return statusOf(c.cancelExport()); }, {at(0, zero)}},
        {GET_EXPORT_PROGRESS, 1, [&](auto& c) { return statusOf(c.getExportProgress()); }, {at(0, zero)}},
        {DELETE_DIRECTORIES,
         6152,
         [&](auto& c) { return statusOf(c.deleteDirectories(deletes)); },
         {text(0, deletes[0]), text(256, deletes[1]), at(6144, uint64_t{2})}},
        {FIRMWARE_UPDATE_START,
         528,
         [&](auto& c) { return statusOf(c.firmwareUpdateStart(tessel::FIRMWARE_XML, missing, camera)); },
         {at(0, int32_t{1}), text(4, missing), at(264, kSerial), at(520, uint64_t{1})}},
        {GET_SYSTEM_DEVICES, 1, [&](auto& c) { return statusOf(c.getSystemDevices()); }, {at(0, zero)}},
        {SET_NIC_CONFIG,
         10504,
         [&](auto& c) { return statusOf(c.setNicConfig({})); },
         {at(10496, uint64_t{0})}},
        {GET_CAMERA_CONFIG, 1, [&](auto& c) { return statusOf(c.getCameraConfig()); }, {at(0, zero)}},
        {FORCE_UNOPENED_CAMERA_IP,
         36,
         [&](auto& c) { return statusOf(c.forceUnopenedCameraIp(ip)); },
         {at(0, kUnknown), text(4, "192.168.7.7")}},
        {FORCE_CAMERA_REBOOT,
         4,
         [&](auto& c) { return statusOf(c.forceCameraReboot(kUnknown)); },
         {at(0, kUnknown)}},
        {GET_TARN_STATUS, 1, [&](auto& c) { return statusOf(c.getTarnStatus()); }, {at(0, zero)}},
        {GET_RECORD_METADATA,
         256,
         [&](auto& c) { return statusOf(c.getRecordMetadata(missing)); },
         {text(0, missing)}},
        {GET_PLUGINS, 1, [&](auto& c) { return statusOf(c.getPlugins()); }, {at(0, zero)}},
        {UPLOAD_PLUGIN,
         256,
         [&](auto& c) { return statusOf(c.uploadPlugin(missing + ".so")); },
         {text(0, missing + ".so")}},
        {GET_SYSTEM_MESSAGES, 1, [&](auto& c) { return statusOf(c.getSystemMessages()); }, {at(0, zero)}},
        {OPEN_CAMERA, 288, [&](auto& c) { return statusOf(c.openCamera(open)); }, {at(0, kSerial)}},
        {OPEN_CAMERA_LIST,
         18440,
         [&](auto& c) { return statusOf(c.openCameraList(opens)); },
         {at(0, kSerial), at(18432, uint64_t{1})}},
        {GET_CAMERA_CAPS, 4, [&](auto& c) { return statusOf(c.getCameraCaps(kSerial)); }, {at(0, kSerial)}},
        {GET_PARAMETER_LIST,
         4,
         [&](auto& c) {
             // Here the record is a count of parameter records, not a structure.
             auto r = c.getParameterList(kSerial);
             // The parameter records follow the reply on the same connection.
             std::vector<uint8_t> records(r->record * sizeof(tessel::CAMERA_PARAMETER));
             // Reads exactly count × sizeof(CAMERA_PARAMETER) bytes so they are not left on the
             // connection for the next row's reply read to pick up.
             EXPECT_EQ(c.receiveBytes(records.data(), static_cast<int32_t>(records.size())), 0);
             EXPECT_GT(r->record, 0u);
             return r->status;
         },
         {at(0, kSerial)}},
        {SET_PARAMETERS,
         9480,
         [&](auto& c) { return statusOf(c.setParameters(kSerial, parameters)); },
         {at(0, kSerial), text(8, "LumoraNoSuchParameter"), at(9472, uint64_t{1})}},
        {SET_PARAMETERS_BROADCAST,
         9736,
         [&](auto& c) { return statusOf(c.setParametersBroadcast(camera, parameters)); },
         {at(0, kSerial), at(256, uint64_t{1}), text(264, "LumoraNoSuchParameter"), at(9728, uint64_t{1})}},
        {GET_PARAMETERS,
         848,
         [&](auto& c) { return statusOf(c.getParameters(kSerial, names)); },
         {at(0, kSerial), text(8, "Width"), text(40, longName.substr(0, 31)), at(840, uint64_t{2})}},
        {START_STREAMING,
         24,
         [&](auto& c) { return statusOf(c.startStreaming(streaming)); },
         {at(0, kSerial), at(20, int32_t{-1})}},
        {START_STREAMING_LIST,
         1544,
         [&](auto& c) { return statusOf(c.startStreamingList(streamings)); },
         {at(0, kSerial), at(1536, uint64_t{1})}},
        {START_THUMBNAIL,
         16,
         [&](auto& c) { return statusOf(c.startThumbnail(kSerial, udpPort, 2, 10)); },
         {at(0, kSerial), at(4, udpPort), at(8, int32_t{2}), at(12, int32_t{10})}},
        {STOP_THUMBNAIL, 4, [&](auto& c) { return statusOf(c.stopThumbnail(kSerial)); }, {at(0, kSerial)}},
        {SET_LUT,
         16656,
         [&](auto& c) { return statusOf(c.setLut(camera, lut)); },
         {at(0, kSerial), at(256, uint64_t{1}), at(264 + 4 * 1023, uint32_t{1023}),
          at(16648, uint64_t{1024})}},
        {UPDATE_CHECK, 4, [&](auto& c) { return statusOf(c.updateCheck(kSerial)); }, {at(0, kSerial)}},
        {GET_CURRENT_TIMESTAMP,
         4,
         [&](auto& c) { return statusOf(c.getCurrentTimestamp(kSerial)); },
         {at(0, kSerial)}},
        {START_RECORD, 8880, [&](auto& c) { return statusOf(c.startRecord(recording)); }, {at(0, kUnknown)}},
        {START_RECORD_LIST,
         568328,
         [&](auto& c) { return statusOf(c.startRecordList(recordings)); },
         {at(0, kUnknown), at(568320, uint64_t{1})}},
        {STOP_RECORD, 4, [&](auto& c) { return statusOf(c.stopRecord(kSerial)); }, {at(0, kSerial)}},
        // 65 serials: the first 64 go out, with a count of 64.
        {STOP_RECORD_LIST,
         264,
         [&](auto& c) { return statusOf(c.stopRecordList(sixtyFive)); },
         {at(0, tessel::serial_id_t{1}), at(252, tessel::serial_id_t{64}), at(256, uint64_t{64})}},
        // An empty list still sends the whole record.
        {GET_RECORD_LIMIT_INFO_LIST,
         264,
         [&](auto& c) { return statusOf(c.getRecordLimitInfoList({})); },
         {at(256, uint64_t{0})}},
        {SET_RECORD_LIMIT_LIST,
         520,
         [&](auto& c) { return statusOf(c.setRecordLimitList({})); },
         {at(512, uint64_t{0})}},
        {GET_CURRENT_RECORD_INFO,
         4,
         [&](auto& c) { return statusOf(c.getCurrentRecordInfo(kSerial)); },
         {at(0, kSerial)}},
        {GET_RECORD_FRAMES,
         264,
         [&](auto& c) { return statusOf(c.getRecordFrames(missing, 3, 1)); },
         {text(0, missing), at(256, uint32_t{3}), at(260, uint32_t{1})}},
        {START_PLAYBACK,
         292,
         [&](auto& c) { return statusOf(c.startPlayback(udpPort, missing, invariants, {})); },
         {at(0, udpPort), text(4, missing), at(268, int32_t{10})}},
        {CHANGE_PLAYBACK,
         24,
         [&](auto& c) { return statusOf(c.changePlayback(ChangePlaybackRequestInfo::kApplyHold, hold)); },
         {at(0, uint32_t{4}), at(4, zero), at(8, int32_t{0}), at(12, one),
          at(16, tessel::PlaybackSpeedMultiplier{})}},
        {STOP_PLAYBACK, 1, [&](auto& c) { return statusOf(c.stopPlayback()); }, {at(0, zero)}},
        {START_PIPELINE,
         400004,
         [&](auto& c) { return statusOf(c.startPipeline(*pipeline)); },
         {at(0, uint32_t{2}), text(4, "{}")}},
        {STOP_STREAMING, 4, [&](auto& c) { return statusOf(c.stopStreaming(kSerial)); }, {at(0, kSerial)}},
        {STOP_STREAMING_LIST,
         264,
         [&](auto& c) { return statusOf(c.stopStreamingList(camera)); },
         {at(0, kSerial), at(256, uint64_t{1})}},
        {CLOSE_CAMERA, 4, [&](auto& c) { return statusOf(c.closeCamera(kSerial)); }, {at(0, kSerial)}},
        {REMOVE_CAMERA, 4, [&](auto& c) { return statusOf(c.removeCamera(kSerial)); }, {at(0, kSerial)}},
        {RESET_ALL_CAMERAS_ERRORS,
         1,
         [&](auto& c) { return statusOf(c.resetAllCamerasErrors()); },
         {at(0, zero)}},
    };

    // Collects each row's type for the coverage check and its returned status for comparison with
    // the recorded replies.
    std::set<int32_t> types;
    std::vector<tessel::Result> statuses;
    for (const Row& row : rows) {
        types.insert(row.type);
        statuses.push_back(row.call(*client_));
    }
    std::set<int32_t> expectedTypes;
    // Ids 1..56 minus SET_PERSISTENT_IP make 55 types; equal sets plus exactly 55 rows mean each
    // type appears once, with no duplicates.
    for (int32_t id = 1; id <= 56; ++id) {
        if (id != SET_PERSISTENT_IP) {
            expectedTypes.insert(id);
        }
    }
    EXPECT_EQ(types, expectedTypes);
    ASSERT_EQ(rows.size(), 55u);

    // Everything has been answered by now, and the relay has passed every byte of it; the pause is for a
    // stray second reply, which would have to show below.
    std::this_thread::sleep_for(100ms);
    // Splits everything the client sent into requests, including the before_ ones from setup.
    auto requests = testing_support::splitRequests(relay_.clientBytes());
    // Exactly one request per row after the setup traffic: before_ + 55.
    ASSERT_EQ(requests.size(), before_ + rows.size());
    // Splits the server's bytes into replies, one for each request given.
    const auto replies = testing_support::splitReplies(relay_.serverBytes(), requests);
    ASSERT_EQ(replies.size(), requests.size()); // exactly one reply each, nothing more
    // Header, body and raw bytes of every parsed reply must add up to all the bytes the server
    // sent; a second reply or stray trailing bytes would leave the sum short.
    std::size_t replyBytes = 0;
    for (const auto& reply : replies) {
        replyBytes += sizeof(tessel::ReplyHeader) + reply.body.size() + reply.raw.size();
    }
    EXPECT_EQ(replyBytes, relay_.serverBytes().size());

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Offset by before_ to skip the setup requests.
        const auto& sent = requests[before_ + i];
        const auto& answer = replies[before_ + i];
        const std::string name = tessel::requestTypeName(row.type);
        EXPECT_EQ(sent.type, row.type) << name;
        EXPECT_EQ(sent.body.size(), row.bodySize) << name;
        for (const Field& field : row.fields) {
            // An assert, so the slice below never reads past the end of a body shorter than the
            // field.
            ASSERT_LE(field.offset + field.bytes.size(), sent.body.size()) << name;
            const std::vector<uint8_t> actual(
                sent.body.begin() + static_cast<std::ptrdiff_t>(field.offset),
                sent.body.begin() + static_cast<std::ptrdiff_t>(field.offset + field.bytes.size()));
            EXPECT_EQ(actual, field.bytes) << name << " at offset " << field.offset;
        }
        // The status the client decoded must equal the header the server actually put on the wire.
        EXPECT_EQ(statuses[i].error, answer.header.error) << name;
        EXPECT_STREQ(statuses[i].message, answer.header.message) << name;
    }

    EXPECT_EQ(versionText, "0.1.32");
    // The server runs on this host, so its reported core count must match the local sysconf value.
    EXPECT_EQ(coreCount, static_cast<int32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
    // The server empties the folders it is asked to delete.
    for (const auto& dir : doomed) {
        EXPECT_FALSE(fs::exists(dir / "inner")) << dir;
    }
}

} // namespace
