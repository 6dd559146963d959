// The camera SDK's Aravis backend against Aravis's own fake GigE Vision camera on 127.0.0.1: discovery beside
// the simulated rig, the device's node tree, streaming into the SDK's buffers, and the loss of the device.

#include "FakeGvCamera.h"
#include "PollUntil.h"

#include <Quorvane/QuorvaneCamera.h>
#include <quorvane_sim/SimControl.h>
#include <quorvane_sim/SimRig.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using testing_support::FakeGvCamera;
using testing_support::pollUntil;

namespace {

constexpr uint32_t kSimSerial = 61000001;

std::string rigJson(const std::string& interface) {
    return fmt::format(R"({{
      "ports": [ {{ "deviceId": 1, "port": 0, "address": "192.168.61.1" }} ],
      "cameras": [ {{ "serial": {}, "adapter": {{ "deviceId": 1, "port": 0 }}, "ip": "192.168.61.11",
                      "sensor": [64, 64] }} ],
      "aravis": {{ "interfaces": ["{}"] }}
    }})",
                       kSimSerial, interface);
}

std::vector<GigEVisionDeviceInfo> listDevices(uint32_t includeOtherSubnets = 1) {
    std::vector<GigEVisionDeviceInfo> records(64);
    uint32_t count = 64;
    uint32_t found = 0;
    ListDevicesSettings settings{};
    settings.TimeoutMs = 100;
    settings.IncludeOtherSubnets = includeOtherSubnets;
    EXPECT_EQ(ZYT_ListDevices(records.data(), &count, &found, &settings), ZYT_SUCCESS);
    records.resize(count);
    return records;
}

const GigEVisionDeviceInfo* find(const std::vector<GigEVisionDeviceInfo>& records, uint32_t serial) {
    const std::string text = fmt::format("{:08}", serial);
    for (const auto& record : records) {
        if (text == record.SerialNumber) {
            return &record;
        }
    }
    return nullptr;
}

class AravisFakeCamera : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fake_.running()) {
            GTEST_SKIP() << testing_support::kFakeCameraProgram
                         << " does not run here (package aravis-tools)";
        }
        quorvane_sim::loadRigJson(rigJson("lo"));
    }
    void TearDown() override { quorvane_sim::resetRig(); }

    // Opens the fake camera after a discovery; a test failure when that fails.
    void open(Quorvane::CQuorvaneCamera& camera) {
        const auto records = listDevices();
        const auto* record = find(records, serial_);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(ZYT_CameraOpen(&camera, record, nullptr), ZYT_SUCCESS);
    }

    FakeGvCamera fake_;
    const uint32_t serial_ = quorvane_sim::deviceSerialFromText("GV01");
};

TEST_F(AravisFakeCamera, DiscoveryListsItBesideTheSimulatedCameraOnlyOnTheNamedInterface) {
    auto records = listDevices(0);
    ASSERT_NE(find(records, kSimSerial), nullptr);
    const auto* fake = find(records, serial_);
    ASSERT_NE(fake, nullptr);
    EXPECT_STREQ(fake->ManufacturerName, "Aravis");
    EXPECT_STREQ(fake->ModelName, "Fake");
    EXPECT_STREQ(fake->IpAddress, "127.0.0.1");
    EXPECT_STREQ(fake->MacAddress, "00-00-00-00-00-00");
    EXPECT_STREQ(fake->Adapter.Name, "lo");
    EXPECT_STREQ(fake->Adapter.IpAddress, "127.0.0.1");
    EXPECT_EQ(fake->Adapter.PciInfo, nullptr) << "no adapter of the maker's";

    // Named by its address the interface is the same; an interface the host lacks finds nothing.
    quorvane_sim::loadRigJson(rigJson("127.0.0.1"));
    EXPECT_NE(find(listDevices(), serial_), nullptr);
    quorvane_sim::loadRigJson(rigJson("no-such-if0"));
    records = listDevices();
    EXPECT_EQ(find(records, serial_), nullptr);
    EXPECT_NE(find(records, kSimSerial), nullptr);
}

TEST_F(AravisFakeCamera, ARebootNeedsTheDevicesResetCommand) {
    const auto records = listDevices();
    const auto* record = find(records, serial_);
    ASSERT_NE(record, nullptr);
    // The fake camera has no "DeviceReset": nothing is faked in its place.
    EXPECT_EQ(ZYT_ForceReboot(record->SerialNumber, nullptr), ZYT_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZYT_ForceReboot(nullptr, record), ZYT_ERR_NOT_SUPPORTED);
    // Another application holding the device keeps it from us.
    Quorvane::CQuorvaneCamera holder;
    ASSERT_EQ(ZYT_CameraOpen(&holder, record, nullptr), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_ForceReboot(nullptr, record), ZYT_ERR_ACCESS_DENIED);
    Quorvane::CQuorvaneCamera second;
    EXPECT_EQ(ZYT_CameraOpen(&second, record, nullptr), ZYT_ERR_ACCESS_DENIED);
}

TEST_F(AravisFakeCamera, NodeTreeCarriesTheDevicesFeaturesWithTypesRangesAndLiveWrites) {
    Quorvane::CQuorvaneCamera camera;
    open(camera);
    const auto width = camera.GetNodeByName("Width");
    ASSERT_EQ(width.DataType(), ZYT_PARAM_UINT32);
    EXPECT_EQ(width.GetUInt32Min(), 1u);
    EXPECT_GE(width.GetUInt32Max(), 512u);
    EXPECT_EQ(width.GetUInt32Inc(), 1u);
    EXPECT_EQ(width.AccessMode(), AccessModeRW);

    struct Kind {
        const char* name;
        ZYT_PARAM_TYPE type;
    };
    for (const Kind& kind :
         {Kind{"PixelFormat", ZYT_PARAM_ENUMERATION}, Kind{"ExposureTimeAbs", ZYT_PARAM_FLOAT},
          Kind{"AcquisitionStart", ZYT_PARAM_COMMAND}, Kind{"DeviceModelName", ZYT_PARAM_STRING},
          Kind{"ImageFormatControl", ZYT_PARAM_CATEGORY}, Kind{"FrameRate", ZYT_PARAM_UINT32},
          Kind{"Exposure", ZYT_PARAM_UINT32}, Kind{"GevTimestampTickFrequencyLow", ZYT_PARAM_UINT32},
          Kind{"LUTEnable", ZYT_PARAM_NONE}, Kind{"PtpStatus", ZYT_PARAM_NONE}}) {
        EXPECT_EQ(camera.GetNodeByName(kind.name).DataType(), kind.type) << kind.name;
    }
    const auto formats = camera.GetNodeByName("PixelFormat").GetEnumEntries();
    EXPECT_NE(std::find(formats.begin(), formats.end(), "Mono8"), formats.end());
    EXPECT_EQ(camera.GetNodeByName("DeviceModelName").GetStringValue(), "Fake");
    uint32_t high = 1;
    uint32_t low = 0;
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "GevTimestampTickFrequencyHigh", &high), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "GevTimestampTickFrequencyLow", &low), ZYT_SUCCESS);
    EXPECT_EQ((uint64_t{high} << 32) | low, 1000000000u) << "the fake camera counts nanoseconds";

    // Writes reach the device and read back; the device refuses what lies outside its range.
    struct Callback : Quorvane::CQuorvaneGenICamNodeCallback {
        std::vector<std::string> names;
        void NodeChanged(const Quorvane::CQuorvaneGenICamNodeT& node) override {
            names.push_back(node.Name());
        }
    } callback;
    auto height = camera.GetNodeByName("Height");
    height.RegisterCallBack(&callback);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Width", 256), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Height", 128), ZYT_SUCCESS);
    uint32_t value = 0;
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "Width", &value), ZYT_SUCCESS);
    EXPECT_EQ(value, 256u);
    EXPECT_EQ(height.GetUInt32Value(), 128u);
    EXPECT_EQ(callback.names, std::vector<std::string>{"Height"});
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Width", 1000000), ZYT_ERR_OUT_OF_RANGE);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Exposure", 5000), ZYT_SUCCESS);
    double exposure = 0;
    EXPECT_EQ(ZYT_CameraGetFloat(&camera, "ExposureTimeAbs", &exposure), ZYT_SUCCESS);
    EXPECT_NEAR(exposure, 5000.0, 1.0);
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    EXPECT_THROW(height.GetUInt32Value(), Quorvane::CQuorvaneException) << "handles outlive the connection";
}

// Streams 128 x 64 Mono8 frames into six SDK buffers until `wanted` complete ones came (at most `turns`
// frames), checking each against the device's pattern; returns how many frames came incomplete.
int streamAndCheck(Quorvane::CQuorvaneCamera& camera, int wanted, int turns) {
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Width", 128), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera, "Height", 64), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraOpenStream(&camera), ZYT_SUCCESS);
    std::vector<Quorvane::CQuorvaneFrame> buffers(6);
    std::set<const uint8_t*> images;
    for (auto& buffer : buffers) {
        buffer.SetFrame(GVSP_PIX_MONO8, 512, 512);
        EXPECT_EQ(ZYT_AllocateFrameBuffer(&camera, &buffer, ZYT_BUFFER_STREAM), ZYT_SUCCESS);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetImage()) % 4096, 0u);
        images.insert(buffer.GetImage());
        EXPECT_EQ(ZYT_CameraQueueFrame(&camera, &buffer), ZYT_SUCCESS);
    }
    EXPECT_EQ(ZYT_CameraExecuteCommand(&camera, "AcquisitionStart"), ZYT_SUCCESS);
    // The SDK counts frames from 1 at each acquisition start, whatever block id the device stood at; the
    // image is the device's ramp, one step on from frame to frame. A frame that arrives incomplete (a lost
    // packet, even its leader with the block id) comes back with its failed status and still counts; one
    // that found no free buffer (the test requeues too late) is skipped, so the ids may jump but never
    // repeat or go back.
    int previousPhase = -1;
    uint16_t previousId = 0;
    int complete = 0;
    int incomplete = 0;
    for (int turn = 0; turn < turns && complete < wanted; ++turn) {
        Quorvane::CQuorvaneFrame frame;
        const ZYT_ERROR rc = ZYT_CameraGetFrame(&camera, &frame, 2000);
        EXPECT_TRUE(rc == ZYT_SUCCESS || rc == ZYT_ERR_INCOMPLETE_FRAME) << rc;
        if (rc != ZYT_SUCCESS && rc != ZYT_ERR_INCOMPLETE_FRAME) {
            break;
        }
        const uint16_t id = frame.GetFrameId();
        EXPECT_GT(id, previousId) << "ids count every frame the device sent";
        if (rc == ZYT_SUCCESS) {
            ++complete;
            EXPECT_EQ(frame.GetPixelType(), GVSP_PIX_MONO8);
            EXPECT_EQ(frame.GetWidth(), 128u);
            EXPECT_EQ(frame.GetHeight(), 64u);
            EXPECT_EQ(frame.GetImageSize(), 128u * 64u);
            EXPECT_TRUE(images.contains(frame.GetImage()))
                << "no copy: the frame is in one of the SDK's buffers";
            const uint8_t phase = frame.GetImage()[0];
            if (previousPhase >= 0) {
                EXPECT_EQ(phase, (previousPhase + id - previousId) % 255);
            }
            previousPhase = phase;
            int wrong = 0;
            for (uint32_t y = 0; y < 64; ++y) {
                for (uint32_t x = 0; x < 128; ++x) {
                    wrong += frame.GetImage()[y * 128 + x] != testing_support::fakeCameraPixel(x, y, phase)
                                 ? 1
                                 : 0;
                }
            }
            EXPECT_EQ(wrong, 0) << "frame " << id;
        } else {
            ++incomplete;
            previousPhase = previousPhase < 0 ? -1 : (previousPhase + id - previousId) % 255;
        }
        previousId = id;
        EXPECT_EQ(ZYT_CameraQueueFrame(&camera, &frame), ZYT_SUCCESS);
    }
    EXPECT_EQ(complete, wanted);
    EXPECT_EQ(ZYT_CameraExecuteCommand(&camera, "AcquisitionStop"), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraCloseStream(&camera), ZYT_SUCCESS);
    for (auto& buffer : buffers) {
        EXPECT_EQ(ZYT_ReleaseFrameBuffer(&camera, &buffer), ZYT_SUCCESS);
    }
    return incomplete;
}

TEST_F(AravisFakeCamera, FramesLandInTheSdksPageAlignedBuffersWithTheDevicesPattern) {
    Quorvane::CQuorvaneCamera camera;
    open(camera);
    streamAndCheck(camera, 10, 30);
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
}

TEST_F(AravisFakeCamera, FramesThatLostPacketsOrTheirLeaderKeepTheIdsInOrder) {
    // A fifth of the stream's packets lost: about as many frames lose their leader, which alone carries the
    // block id, as any other packet; the fake camera does not resend.
    fake_.kill();
    FakeGvCamera lossy("GV01", 200);
    ASSERT_TRUE(lossy.running());
    Quorvane::CQuorvaneCamera camera;
    open(camera);
    EXPECT_GT(streamAndCheck(camera, 8, 200), 0);
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
}

// Other traffic on the stream's interface, as from the rest of a busy host: datagrams shaped as stream
// packets of one block, sent as fast as one thread can to a port of this object's own that no stream uses.
class StrayStreamPackets {
public:
    explicit StrayStreamPackets(uint16_t blockId) : sink_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(sink_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(getsockname(sink_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        // Stream packet header: status, block id, then a payload packet (format 3) numbered 1.
        std::vector<uint8_t> packet(72, 0);
        packet[2] = static_cast<uint8_t>(blockId >> 8);
        packet[3] = static_cast<uint8_t>(blockId & 0xFF);
        packet[4] = 0x03;
        packet[7] = 0x01;
        sender_ = std::jthread([this, address, packet](std::stop_token stop) {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            while (!stop.stop_requested()) {
                // The sink is never read: its full queue drops them after they crossed the interface.
                sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                       sizeof address);
                ++sent_;
            }
            close(fd);
        });
    }
    ~StrayStreamPackets() {
        sender_.request_stop();
        sender_.join();
        close(sink_);
    }
    StrayStreamPackets(const StrayStreamPackets&) = delete;
    StrayStreamPackets& operator=(const StrayStreamPackets&) = delete;

    uint64_t sent() const { return sent_.load(); }

private:
    int sink_;
    std::atomic<uint64_t> sent_{0};
    std::jthread sender_;
};

TEST_F(AravisFakeCamera, StreamPacketsForAnotherPortNeverReachTheStream) {
    // Taken for the stream's own, a packet of a block 80 ahead of the device's first would have the device's
    // first 80 frames dropped as late ones: 3.2 s without a frame at the fake camera's 25 frames a second.
    // (Only a root process could read them: Aravis reads through a packet socket only with the privilege.)
    StrayStreamPackets stray(testing_support::kFakeCameraFirstBlockId + 80);
    ASSERT_TRUE(pollUntil([&] { return stray.sent() > 1000; }, 5s));
    Quorvane::CQuorvaneCamera camera;
    open(camera);
    streamAndCheck(camera, 3, 10);
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
}

TEST_F(AravisFakeCamera, AKilledDeviceCallsTheConnectionCallbackAndStopsDelivering) {
    Quorvane::CQuorvaneCamera camera;
    std::atomic<int> lost{0};
    camera.SetConnectionCallBackFunc([](void* context) { ++*static_cast<std::atomic<int>*>(context); },
                                     &lost);
    open(camera);
    ASSERT_EQ(ZYT_CameraOpenStream(&camera), ZYT_SUCCESS);
    std::vector<Quorvane::CQuorvaneFrame> buffers(4);
    for (auto& buffer : buffers) {
        buffer.SetFrame(GVSP_PIX_MONO8, 512, 512);
        ASSERT_EQ(ZYT_AllocateFrameBuffer(&camera, &buffer, ZYT_BUFFER_STREAM), ZYT_SUCCESS);
        ASSERT_EQ(ZYT_CameraQueueFrame(&camera, &buffer), ZYT_SUCCESS);
    }
    ASSERT_EQ(ZYT_CameraExecuteCommand(&camera, "AcquisitionStart"), ZYT_SUCCESS);
    Quorvane::CQuorvaneFrame frame;
    const ZYT_ERROR first = ZYT_CameraGetFrame(&camera, &frame, 2000);
    ASSERT_TRUE(first == ZYT_SUCCESS || first == ZYT_ERR_INCOMPLETE_FRAME) << "frames flow: " << first;
    ZYT_CameraQueueFrame(&camera, &frame);

    fake_.kill();
    pollUntil([&] { return lost.load() != 0; }, 20s, 50ms);
    EXPECT_EQ(lost.load(), 1);
    ZYT_ERROR rc = ZYT_SUCCESS;
    while ((rc = ZYT_CameraGetFrame(&camera, &frame, 100)) == ZYT_SUCCESS || rc == ZYT_ERR_INCOMPLETE_FRAME) {
        ZYT_CameraQueueFrame(&camera, &frame); // frames that arrived before the loss
    }
    EXPECT_EQ(rc, ZYT_ERR_DEVICE_LOST);
    uint32_t width = 0;
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "Width", &width), ZYT_ERR_DEVICE_LOST);
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
}

} // namespace
