/*
 * Drives the Quorvane SDK against the simulated camera rig to check the life of a connection. It
 * covers the error open returns for each obstacle, what a camera object keeps after close, and the
 * line-reorder handle. It also covers lost heartbeats and reboots, persistent IP settings,
 * injected delays and maintenance connections. Tests open cameras through ZYT_CameraOpen with
 * records from recordOf and inject faults through quorvane_sim. LostProbe turns the SDK's
 * connection callback into something a test can wait on.
 */
#include "SimTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace sim_test;
using Quorvane::CQuorvaneCamera;

class Connection : public SimRigTest {};

TEST_F(Connection, OpenAnswersWithTheCodeOfWhatStandsInTheWay) {
    const auto mono = recordOf(kMono);
    CQuorvaneCamera holder;
    ASSERT_EQ(ZYT_CameraOpen(&holder, &mono, nullptr), ZYT_SUCCESS);
    // A second open on the same object is refused even with the record it already holds.
    EXPECT_EQ(ZYT_CameraOpen(&holder, &mono, nullptr), ZYT_ERR_ALREADY_CONNECTED);

    CQuorvaneCamera second;
    // Another object cannot take the camera that holder still has open.
    EXPECT_EQ(ZYT_CameraOpen(&second, &mono, nullptr), ZYT_ERR_ACCESS_DENIED);
    const GigEVisionDeviceInfo nobody{};
    EXPECT_EQ(ZYT_CameraOpen(&second, &nobody, nullptr), ZYT_ERR_DEVICE_NOT_FOUND);
    const auto colour = recordOf(kColour);
    // Uses the free colour camera, so the missing XML file, not the held mono camera, is what
    // stands in the way.
    EXPECT_EQ(ZYT_CameraOpen(&second, &colour, "/nonexistent/camera.xml"), ZYT_ERR_FILE);
    auto faults = quorvane_sim::faults(kColour);
    faults.openResult = ZYT_ERR_GENERAL;
    quorvane_sim::setFaults(kColour, faults);
    // The injected open result comes back unchanged and leaves second unconnected, so closing it
    // answers NOT_CONNECTED.
    EXPECT_EQ(ZYT_CameraOpen(&second, &colour, nullptr), ZYT_ERR_GENERAL);
    EXPECT_FALSE(second.IsConnected());
    EXPECT_EQ(ZYT_CameraClose(&second), ZYT_ERR_NOT_CONNECTED);

    EXPECT_EQ(ZYT_CameraClose(&holder), ZYT_SUCCESS);
    // Once holder closes, the mono camera is free for another object.
    EXPECT_EQ(ZYT_CameraOpen(&second, &mono, nullptr), ZYT_SUCCESS);
}

TEST_F(Connection, AnXmlFileIsRecordedAndTheConnectedRecordKept) {
    // The process id keeps the file name apart from other runs sharing the temp directory.
    const auto path =
        std::filesystem::temp_directory_path() / ("quorvane-" + std::to_string(getpid()) + ".xml");
    // The file must exist, since a missing path fails open with ZYT_ERR_FILE.
    std::ofstream(path) << "<RegisterDescription/>";
    const auto record = recordOf(kColour);
    CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, path.c_str()), ZYT_SUCCESS);
    EXPECT_EQ(quorvane_sim::lastXmlPath(kColour), path.string());
    EXPECT_STREQ(camera.ConnectedDeviceInfo().SerialNumber, "31000002");
    EXPECT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    // The record of the last connection stays readable after close.
    EXPECT_STREQ(camera.ConnectedDeviceInfo().SerialNumber, "31000002");
    std::filesystem::remove(path);
}

TEST_F(Connection, OnlyAnInterleavedSensorOffersALineReorderHandleWhichFollowsBinning) {
    const auto mono = recordOf(kMono);
    CQuorvaneCamera plain;
    ASSERT_EQ(ZYT_CameraOpen(&plain, &mono, nullptr), ZYT_SUCCESS);
    // A camera without the interleaved line order gets no handle.
    EXPECT_EQ(plain.LineReorder, nullptr);

    const auto record = recordOf(kReorder);
    CQuorvaneCamera camera;
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    ASSERT_NE(camera.LineReorder, nullptr);
    EXPECT_EQ(camera.LineReorder->Order(), ZYT_LINE_ORDER_GSPINT4521);
    int64_t bin = -1;
    ASSERT_EQ(camera.GetEnumValue("Bin", bin), ZYT_SUCCESS);
    EXPECT_EQ(bin, 0);

    // Switching Bin to Bin2x2 reads back as 2 and moves the handle to the binned order.
    ASSERT_EQ(ZYT_CameraSetEnumString(&camera, "Bin", "Bin2x2"), ZYT_SUCCESS);
    ASSERT_EQ(camera.GetEnumValue("Bin", bin), ZYT_SUCCESS);
    EXPECT_EQ(bin, 2);
    EXPECT_EQ(camera.LineReorder->Order(), ZYT_LINE_ORDER_GSPINT4521_BIN);

    ASSERT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    // Close drops the handle.
    EXPECT_EQ(camera.LineReorder, nullptr);
}

// Records the connection callback and the thread it ran on.
struct LostProbe {
    // Guards calls and thread, which the callback writes from an SDK thread while the test reads
    // them.
    std::mutex mutex;
    std::condition_variable signal;
    int calls = 0;
    std::thread::id thread;

    // Static so it can be passed as a plain function pointer, with the probe carried in context.
    static void callback(void* context) {
        auto* self = static_cast<LostProbe*>(context);
        std::lock_guard lock(self->mutex);
        ++self->calls;
        self->thread = std::this_thread::get_id();
        self->signal.notify_all();
    }
    bool waitForCall() {
        std::unique_lock lock(mutex);
        // Bounded at 5 seconds, so a callback that never comes fails the assertion instead of
        // hanging. The predicate also covers spurious wakeups and a call made before the wait
        // starts.
        return signal.wait_for(lock, std::chrono::seconds(5), [this] { return calls > 0; });
    }
};

TEST_F(Connection, ALostHeartbeatCallsTheCallbackOnceOnAnSdkThreadAndEndsTheConnection) {
    StreamingCamera cam(kMono, 8);
    ASSERT_EQ(cam.result, ZYT_SUCCESS);
    LostProbe probe;
    cam.camera.SetConnectionCallBackFunc(&LostProbe::callback, &probe);
    ASSERT_EQ(cam.start(), ZYT_SUCCESS);
    Quorvane::CQuorvaneFrame frame;
    ASSERT_EQ(cam.next(frame), ZYT_SUCCESS);
    // Taken while the camera is alive, to check below that an existing node handle throws after
    // the loss.
    auto width = cam.camera.GetNodeByName("Width");

    quorvane_sim::loseHeartbeat(kMono);
    ASSERT_TRUE(probe.waitForCall());
    EXPECT_NE(probe.thread, std::this_thread::get_id());

    // Frames delivered before the loss may still be taken; then the stream reports the loss.
    ZYT_ERROR rc = ZYT_SUCCESS;
    // Up to 20 reads of 100 ms drain frames delivered before the loss. The loop stops at the first
    // non-success code, which must be DEVICE_LOST.
    for (int i = 0; i < 20 && rc == ZYT_SUCCESS; ++i) {
        rc = ZYT_CameraGetFrame(&cam.camera, &frame, 100);
    }
    EXPECT_EQ(rc, ZYT_ERR_DEVICE_LOST);
    uint32_t value = 0;
    EXPECT_EQ(ZYT_CameraGetUInt32(&cam.camera, "Width", &value), ZYT_ERR_DEVICE_LOST);
    try {
        width.GetUInt32Value();
        ADD_FAILURE() << "a node of a lost camera answered";
    } catch (const Quorvane::CQuorvaneException& e) {
        EXPECT_EQ(e.code(), ZYT_ERR_DEVICE_LOST);
    }
    // The lost camera drops out of the listing, leaving three cameras.
    EXPECT_EQ(listDevices(true).size(), 3u);

    quorvane_sim::restoreHeartbeat(kMono);
    // A lost connection still takes a close before the object can open again.
    EXPECT_EQ(ZYT_CameraClose(&cam.camera), ZYT_SUCCESS);
    const auto record = recordOf(kMono);
    EXPECT_EQ(ZYT_CameraOpen(&cam.camera, &record, nullptr), ZYT_SUCCESS);
    // Locked because the callback wrote calls on another thread; a count of one shows it fired
    // once for the loss.
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.calls, 1);
}

TEST_F(Connection, ARebootOfAnOpenCameraLosesTheConnection) {
    const auto record = recordOf(kColour);
    CQuorvaneCamera camera;
    LostProbe probe;
    camera.SetConnectionCallBackFunc(&LostProbe::callback, &probe);
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera, "Gain", 100), ZYT_SUCCESS);

    // Rebooting by serial ends the open connection, which the callback reports.
    ASSERT_EQ(ZYT_ForceReboot(record.SerialNumber, nullptr), ZYT_SUCCESS);
    ASSERT_TRUE(probe.waitForCall());
    ASSERT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    uint32_t gain = 1;
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera, "Gain", &gain), ZYT_SUCCESS);
    EXPECT_EQ(gain, 0u) << "a reboot restores the power-on settings";
}

TEST_F(Connection, PersistentIpIsReadAsValuesAndWrittenAlsoThroughAClosedCameraObject) {
    CQuorvaneCamera camera;
    bool dhcp = true;
    bool persistent = false;
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    // An object never opened has no camera to read or write.
    EXPECT_EQ(camera.ReadIpConfigure(dhcp, persistent, ip, mask, gateway), ZYT_ERR_NOT_CONNECTED);
    EXPECT_EQ(ZYT_IPConfig(&camera, true, "10.10.1.11", "255.255.255.0", "0.0.0.0"), ZYT_ERR_NOT_CONNECTED);

    const auto record = recordOf(kMono);
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    ASSERT_EQ(camera.ReadIpConfigure(dhcp, persistent, ip, mask, gateway), ZYT_SUCCESS);
    EXPECT_FALSE(dhcp);
    EXPECT_TRUE(persistent);
    EXPECT_EQ(ip, 0x0B010A0Au) << "first octet in the lowest byte";
    EXPECT_EQ(mask, 0x00FFFFFFu);
    EXPECT_EQ(gateway, 0u);

    ASSERT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    // After close the object still holds the connected record, so the IP settings can be written
    // through it.
    ASSERT_EQ(ZYT_IPConfig(&camera, true, "10.10.1.77", "255.255.0.0", "0.0.0.0"), ZYT_SUCCESS);
    ASSERT_EQ(camera.ReadIpConfigure(dhcp, persistent, ip, mask, gateway), ZYT_SUCCESS);
    EXPECT_EQ(ip, 0x4D010A0Au);
    EXPECT_EQ(mask, 0x0000FFFFu);
    EXPECT_STREQ(recordOf(kMono).IpAddress, "10.10.1.11") << "the stored address waits for the next reboot";
    ASSERT_EQ(ZYT_ForceReboot(record.SerialNumber, nullptr), ZYT_SUCCESS);
    EXPECT_STREQ(recordOf(kMono).IpAddress, "10.10.1.77");

    // Turning persistence off needs no address texts, and the stored address then reads 0.
    ASSERT_EQ(ZYT_IPConfig(&camera, false, nullptr, nullptr, nullptr), ZYT_SUCCESS);
    ASSERT_EQ(camera.ReadIpConfigure(dhcp, persistent, ip, mask, gateway), ZYT_SUCCESS);
    EXPECT_FALSE(persistent);
    EXPECT_EQ(ip, 0u);
}

TEST_F(Connection, OpenAndCloseTakeAtLeastTheirInjectedDelays) {
    quorvane_sim::setOpenCloseDelays(kColour, 120, 80);
    const auto record = recordOf(kColour);
    CQuorvaneCamera camera;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, nullptr), ZYT_SUCCESS);
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(ZYT_CameraClose(&camera), ZYT_SUCCESS);
    const auto t2 = std::chrono::steady_clock::now();
    // Lower bounds only, since scheduling can only add time.
    EXPECT_GE(t1 - t0, std::chrono::milliseconds(120));
    EXPECT_GE(t2 - t1, std::chrono::milliseconds(80));
}

TEST_F(Connection, AMaintenanceConnectionRefusesStreams) {
    const auto record = recordOf(kColour);
    CQuorvaneCamera camera;
    camera.MaintenanceMode = true;
    // In maintenance mode the bad XML path does not fail the open.
    ASSERT_EQ(ZYT_CameraOpen(&camera, &record, "/nonexistent/ignored.xml"), ZYT_SUCCESS);
    EXPECT_EQ(ZYT_CameraOpenStream(&camera), ZYT_ERR_NOT_SUPPORTED);
    uint32_t width = 0;
    // Register access still works although streams are refused.
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera, "Width", &width), ZYT_SUCCESS);
}

TEST(SdkVersion, FitsTheVersionFieldOfTheSystemInformation) {
    const std::string version = Quorvane::CQuorvaneCamera::SDKVersion();
    EXPECT_FALSE(version.empty());
    // Must stay shorter than 14 characters to fit the version field.
    EXPECT_LT(version.size(), 14u);
}

} // namespace
