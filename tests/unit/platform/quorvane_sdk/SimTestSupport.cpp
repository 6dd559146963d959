/*
 * Test helpers that run the SDK against a simulated rig. SimRigTest loads the fixed rig JSON
 * before each test and resets the rig after it. listDevices and recordOf look up the discovery
 * records. StreamingCamera opens a camera and its stream, then queues buffers, keeping the first
 * failing code in result. Its next method takes a frame, reads the frame's stamp and queues the
 * buffer straight back.
 */
#include "SimTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace sim_test {

std::string smallRigJson() {
    return R"({
      "ports": [
        { "deviceId": 1, "port": 0, "address": "10.10.1.1" },
        { "deviceId": 1, "port": 1, "address": "10.10.2.1" },
        { "deviceId": 2, "port": 0, "name": "eth7", "address": "10.10.3.1", "mtu": 1500, "pciVendorId": 5313 }
      ],
      "cameras": [
        { "serial": 31000001, "model": "QV-64M", "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.10.1.11",
          "sensor": [256, 128], "frameRate": 200, "maxFrameRate": 100000, "ptp": "Slave", "ptpOffsetNs": 120 },
        { "serial": 31000002, "model": "QV-64C", "adapter": { "deviceId": 1, "port": 1 }, "ip": "10.10.2.12",
          "sensor": [128, 64], "frameRate": 100, "maxFrameRate": 1000,
          "pixelFormats": ["BayerRG8", "BayerRG12", "BayerRG12Packed", "RGB8Packed", "YUV422Packed"] },
        { "serial": 31000003, "model": "KV-0800M", "adapter": { "deviceId": 1, "port": 1 }, "ip": "10.10.2.13",
          "sensor": [128, 128], "frameRate": 100, "maxFrameRate": 1000 },
        { "serial": 31000004, "model": "QV-64M", "adapter": { "deviceId": 2, "port": 0 }, "ip": "10.10.3.14",
          "sensor": [256, 128], "frameRate": 100, "maxFrameRate": 1000, "lutBits": 10,
          "omitFeatures": ["OffsetY"], "persistentIp": false }
      ]
    })";
}

std::vector<GigEVisionDeviceInfo> listDevices(bool includeOtherSubnets) {
    // count goes in as the capacity of 64 and comes back as the number of records written, so the
    // vector is cut to that. found is not returned.
    std::vector<GigEVisionDeviceInfo> devices(64);
    uint32_t count = 64;
    uint32_t found = 0;
    ListDevicesSettings settings{50, nullptr, includeOtherSubnets ? 1u : 0u, 0};
    EXPECT_EQ(ZYT_ListDevices(devices.data(), &count, &found, &settings), ZYT_SUCCESS);
    devices.resize(count);
    return devices;
}

GigEVisionDeviceInfo recordOf(uint32_t serial) {
    for (const auto& device : listDevices(true)) {
        // The serial is parsed from decimal text. Text that does not parse gives 0.
        if (std::strtoul(device.SerialNumber, nullptr, 10) == serial) {
            return device;
        }
    }
    // The empty record makes the caller's later open fail, while the test carries on.
    ADD_FAILURE() << "camera " << serial << " is not listed";
    return {};
}

void SimRigTest::SetUp() {
    quorvane_sim::loadRigJson(smallRigJson());
}

void SimRigTest::TearDown() {
    quorvane_sim::resetRig();
}

StreamingCamera::StreamingCamera(uint32_t serial, size_t count) {
    const auto record = recordOf(serial);
    // Only the first failing code is kept in result, so a later failure cannot hide the cause. The
    // return value tells the caller whether to go on.
    auto check = [this](ZYT_ERROR rc) {
        if (result == ZYT_SUCCESS) {
            result = rc;
        }
        return rc == ZYT_SUCCESS;
    };
    // An early return still leaves the destructor to close whatever was opened.
    if (!check(ZYT_CameraOpen(&camera, &record, nullptr)) || !check(ZYT_CameraOpenStream(&camera))) {
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    check(ZYT_CameraGetUInt32Max(&camera, "Width", &width));
    check(ZYT_CameraGetUInt32Max(&camera, "Height", &height));
    // Each buffer is sized for RGB12 at the largest Width and Height.
    buffers.resize(count);
    for (auto& buffer : buffers) {
        buffer.SetFrame(GVSP_PIX_RGB12, width, height);
        if (!check(ZYT_AllocateFrameBuffer(&camera, &buffer, ZYT_BUFFER_STREAM)) ||
            !check(ZYT_CameraQueueFrame(&camera, &buffer))) {
            return;
        }
    }
}

StreamingCamera::~StreamingCamera() {
    // Acquisition stops before the buffers are released, so no frame lands in a buffer that has
    // been freed.
    ZYT_CameraExecuteCommand(&camera, "AcquisitionStop");
    for (auto& buffer : buffers) {
        ZYT_ReleaseFrameBuffer(&camera, &buffer);
    }
    ZYT_CameraCloseStream(&camera);
    ZYT_CameraClose(&camera);
}

ZYT_ERROR StreamingCamera::next(Quorvane::CQuorvaneFrame& frame, uint32_t waitMs) {
    const auto rc = ZYT_CameraGetFrame(&camera, &frame, waitMs);
    if (rc == ZYT_SUCCESS) {
        // The stamp is read before the buffer is queued back, because a queued buffer can be
        // filled again at once.
        lastStampValid = quorvane_sim::readStamp(frame.GetImage(), frame.GetImageSize(), lastStamp);
        ZYT_CameraQueueFrame(&camera, &frame);
    }
    return rc;
}

} // namespace sim_test
