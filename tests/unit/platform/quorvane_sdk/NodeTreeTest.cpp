/*
 * Exercises the camera's GenICam node tree against a simulated rig. It walks categories from the
 * root, reads each node's type, access and range, and writes values through the ZYT_Camera
 * functions and the node objects. NodeTree opens one camera per test and closes it in TearDown.
 * walk flattens the tree into Visited entries, so tests can list the features of a category or
 * register a Recorder on every non-category node. Writes are checked for their error codes, the
 * dependent values and access modes they change, and the callbacks they fire, while simulator
 * hooks set lens timing, PTP state and sensor temperature underneath.
 */
#include "SimTestSupport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace sim_test;
using Quorvane::CQuorvaneCamera;
using Quorvane::CQuorvaneGenICamNodeT;

class NodeTree : public SimRigTest {
protected:
    // Closes the camera before the base fixture tears the rig down, including in tests that
    // already closed it.
    void TearDown() override {
        ZYT_CameraClose(&camera_);
        SimRigTest::TearDown();
    }
    // Opens the device record the rig lists for serial. ASSERT ends the test here if the open
    // fails.
    void open(uint32_t serial) {
        const auto record = recordOf(serial);
        ASSERT_EQ(ZYT_CameraOpen(&camera_, &record, nullptr), ZYT_SUCCESS);
    }
    // One camera per test; open can reuse it after a close.
    CQuorvaneCamera camera_;
};

// A non-category node, together with the display name of the category it was found in.
struct Visited {
    std::string category; // display name of the enclosing category
    CQuorvaneGenICamNodeT node;
};

// Depth first in the device's feature order, the way the server lists parameters.
void walk(const CQuorvaneGenICamNodeT& node, const std::string& category, std::vector<Visited>& out) {
    // Categories are descended into but not recorded. Their children get the category's display
    // name, such as "Image Format Control", not its Name, "ImageFormatControl".
    if (node.DataType() == ZYT_PARAM_CATEGORY) {
        for (const auto& feature : node.GetCategoryFeatures()) {
            walk(feature, node.DisplayName(), out);
        }
        return;
    }
    out.push_back({category, node});
}

TEST_F(NodeTree, AWalkFromTheRootMeetsEveryFeatureInOrderWithItsTypeRangeAndAccess) {
    open(kMono);
    const auto root = camera_.GetGENiCAMRoot();
    ASSERT_EQ(root.DataType(), ZYT_PARAM_CATEGORY);
    std::vector<std::string> categories;
    for (const auto& feature : root.GetCategoryFeatures()) {
        categories.push_back(feature.Name());
    }
    // The top-level names come back in the device's order, not sorted.
    EXPECT_EQ(categories,
              (std::vector<std::string>{"DeviceControl", "ImageFormatControl", "AcquisitionControl",
                                        "AnalogControl", "LUTControl", "LensControl", "AutoAlgorithmControl",
                                        "DigitalIOControl", "TransportLayerControl", "PtpControl"}));

    std::vector<Visited> visited;
    // The root is passed an empty category name; as a category itself it never becomes an entry.
    walk(root, "", visited);
    std::vector<std::string> imageFormat;
    for (const auto& v : visited) {
        if (v.category == "Image Format Control") {
            imageFormat.push_back(v.node.Name());
        }
        // Every listed feature can be found by its name.
        EXPECT_EQ(camera_.GetNodeByName(v.node.Name().c_str()).DataType(), v.node.DataType())
            << v.node.Name();
    }
    EXPECT_EQ(imageFormat, (std::vector<std::string>{"SensorWidth", "SensorHeight", "WidthMax", "HeightMax",
                                                     "Width", "Height", "OffsetX", "OffsetY", "PixelFormat",
                                                     "SubSample", "Bin", "PayloadSize"}));

    struct Expected {
        const char* name;
        ZYT_PARAM_TYPE type;
        ZYT_ACCESS_MODE access;
        bool cachable;
        int64_t min, max, inc; // integer nodes only
    };
    // OffsetX shows a range of 0 .. 0 with increment 16, because at open Width leaves no columns
    // free. Writing Width 128 first, as a later test does, opens the offset up.
    const Expected expected[] = {
        {"Width", ZYT_PARAM_UINT32, AccessModeRW, true, 64, 256, 16},
        {"Height", ZYT_PARAM_UINT32, AccessModeRW, true, 2, 128, 2},
        {"OffsetX", ZYT_PARAM_UINT32, AccessModeRW, true, 0, 0, 16},
        {"FrameRate", ZYT_PARAM_UINT32, AccessModeRW, true, 1, 100000, 1},
        {"SensTemp", ZYT_PARAM_INT32, AccessModeRO, false, -40, 125, 1},
        {"LUTIndex", ZYT_PARAM_UINT32, AccessModeRW, true, 0, 4095, 1},
        {"PayloadSize", ZYT_PARAM_UINT32, AccessModeRO, true, 0, UINT32_MAX, 1},
        {"PixelFormat", ZYT_PARAM_ENUMERATION, AccessModeRW, true, 0, 0, 0},
        {"PtpStatus", ZYT_PARAM_ENUMERATION, AccessModeRO, false, 0, 0, 0},
        {"AcquisitionStart", ZYT_PARAM_COMMAND, AccessModeWO, true, 0, 0, 0},
        {"Gamma", ZYT_PARAM_FLOAT, AccessModeRW, true, 0, 0, 0},
        {"DeviceModelName", ZYT_PARAM_STRING, AccessModeRO, true, 0, 0, 0},
        {"DeviceUserName", ZYT_PARAM_STRING, AccessModeRW, true, 0, 0, 0},
        {"LensBusy", ZYT_PARAM_BOOLEAN, AccessModeRO, false, 0, 0, 0},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(want.name);
        const auto node = camera_.GetNodeByName(want.name);
        ASSERT_EQ(node.DataType(), want.type);
        EXPECT_EQ(node.AccessMode(), want.access);
        EXPECT_EQ(node.IsCachable(), want.cachable);
        // Ranges are compared only for integer nodes, and INT32 nodes get no increment check here.
        if (want.type == ZYT_PARAM_UINT32) {
            EXPECT_EQ(node.GetUInt32Min(), static_cast<uint32_t>(want.min));
            EXPECT_EQ(node.GetUInt32Max(), static_cast<uint32_t>(want.max));
            EXPECT_EQ(node.GetUInt32Inc(), static_cast<uint32_t>(want.inc));
        } else if (want.type == ZYT_PARAM_INT32) {
            EXPECT_EQ(node.GetInt32Min(), want.min);
            EXPECT_EQ(node.GetInt32Max(), want.max);
        }
    }
    // An enumeration's range is its entry names joined by commas, in device order.
    EXPECT_EQ(camera_.GetNodeByName("PixelFormat").GetEnumRange(),
              "Mono8,Mono10,Mono10Packed,Mono12,Mono12Packed");
    EXPECT_EQ(camera_.GetNodeByName("PixelFormat").GetEnumValue(), "Mono8");
    // An entry's integer value is its GVSP pixel-format code.
    EXPECT_EQ(camera_.GetNodeByName("PixelFormat").GetEnumIntValue(), GVSP_PIX_MONO8);
    EXPECT_EQ(camera_.GetNodeByName("PtpStatus").GetEnumValue(), "Slave");
    EXPECT_EQ(camera_.GetNodeByName("PtpOffset").GetInt32Value(), 120);
    EXPECT_EQ(camera_.GetNodeByName("DeviceSerialNumber").GetStringValue(), "31000001");
}

TEST_F(NodeTree, AFeatureTheDeviceLacksIsNeitherListedNorFound) {
    open(kOther);
    const auto category = camera_.GetNodeByName("ImageFormatControl");
    ASSERT_EQ(category.DataType(), ZYT_PARAM_CATEGORY);
    for (const auto& feature : category.GetCategoryFeatures()) {
        char name[64];
        // The buffer form of Name fills a caller's array of the given size.
        feature.Name(name, sizeof name);
        EXPECT_STRNE(name, "OffsetY");
    }
    EXPECT_EQ(camera_.GetNodeByName("OffsetY").DataType(), ZYT_PARAM_NONE);
    // attr starts zeroed; after the failed lookup its type reads ZYT_PARAM_NONE.
    ZYT_PARAM_ATTR attr{};
    EXPECT_EQ(ZYT_CameraGetParamAttr(&camera_, "OffsetY", &attr), ZYT_ERR_NODE_NOT_FOUND);
    EXPECT_EQ(attr.DataType, ZYT_PARAM_NONE);
    EXPECT_EQ(camera_.GetNodeByName("LUTIndex").GetUInt32Max(), 1023u) << "a 10-bit look-up table";
    EXPECT_EQ(camera_.GetNodeByName("WB_Enable").DataType(), ZYT_PARAM_NONE)
        << "a mono camera has no white balance";
}

TEST_F(NodeTree, ExtraFeaturesAndReplacedRangesComeFromTheRig) {
    // Gain's range becomes min 1, max 480, increment 4, and LUTValue gets increment 0. Three extra
    // features join a category of their own.
    quorvane_sim::loadRigJson(R"({
      "ports": [ { "deviceId": 1, "port": 0, "address": "10.10.1.1" } ],
      "cameras": [ { "serial": 31000009, "adapter": { "deviceId": 1, "port": 0 }, "ip": "10.10.1.19",
                     "sensor": [256, 128], "extraFeatures": 3,
                     "featureRanges": { "Gain": [1, 480, 4], "LUTValue": [0, 4095, 0] } } ]
    })");
    open(31000009);
    const auto root = camera_.GetGENiCAMRoot();
    const auto categories = root.GetCategoryFeatures();
    ASSERT_FALSE(categories.empty());
    // The extra category comes last among the root's categories.
    EXPECT_EQ(categories.back().Name(), "ExtraControl");
    std::vector<std::string> extras;
    for (const auto& feature : categories.back().GetCategoryFeatures()) {
        extras.push_back(feature.Name());
    }
    EXPECT_EQ(extras, (std::vector<std::string>{"Extra1", "Extra2", "Extra3"}));

    const auto gain = camera_.GetNodeByName("Gain");
    EXPECT_EQ(gain.GetUInt32Min(), 1u);
    EXPECT_EQ(gain.GetUInt32Max(), 480u);
    EXPECT_EQ(gain.GetUInt32Inc(), 4u);
    EXPECT_EQ(gain.GetUInt32Value(), 1u) << "moved into the new range";
    // Valid values are min plus a multiple of the increment: 38 - 1 = 37 is not a multiple of 4,
    // while 37 - 1 = 36 is.
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera_, "Gain", 38), ZYT_ERR_OUT_OF_RANGE);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera_, "Gain", 37), ZYT_SUCCESS);
    // A device that reports no increment accepts every value in its range.
    EXPECT_EQ(camera_.GetNodeByName("LUTValue").GetUInt32Inc(), 0u);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera_, "LUTValue", 4095), ZYT_SUCCESS);
    // A range whose min exceeds its max makes parseRig throw.
    EXPECT_THROW(quorvane_sim::parseRig(R"({"ports": [ { "deviceId": 1, "port": 0, "address": "10.0.0.1" } ],
        "cameras": [ { "serial": 1, "ip": "10.0.0.2",
        "adapter": { "deviceId": 1, "port": 0 }, "featureRanges": { "Gain": [5, 1, 1] } } ]})"),
                 std::runtime_error);
}

TEST_F(NodeTree, WritesMustRespectRangeIncrementAccessAndType) {
    open(kMono);
    // Width must be 64 .. 256 in steps of 16, so 130 and 512 fail. After OffsetX 128, width plus
    // offset may not pass 256, so 144 fails. PayloadSize is read-only, and SensTemp is signed, so
    // the unsigned setter gets a type mismatch.
    const std::tuple<const char*, uint32_t, ZYT_ERROR> cases[] = {
        {"Width", 128, ZYT_SUCCESS},
        {"Width", 130, ZYT_ERR_OUT_OF_RANGE},
        {"Width", 512, ZYT_ERR_OUT_OF_RANGE},
        {"OffsetX", 128, ZYT_SUCCESS},
        {"Width", 144, ZYT_ERR_OUT_OF_RANGE},
        {"PayloadSize", 5, ZYT_ERR_NOT_WRITABLE},
        {"SensTemp", 5, ZYT_ERR_TYPE_MISMATCH},
        {"NoSuchNode", 5, ZYT_ERR_NODE_NOT_FOUND},
    };
    for (const auto& [name, value, code] : cases) {
        EXPECT_EQ(ZYT_CameraSetUInt32(&camera_, name, value), code) << name << " = " << value;
    }
    uint32_t max = 0;
    // The Width maximum follows the offset: 256 - 128.
    ASSERT_EQ(ZYT_CameraGetUInt32Max(&camera_, "Width", &max), ZYT_SUCCESS);
    EXPECT_EQ(max, 128u) << "the offset of 128 leaves 128 columns";
    // BayerRG8 is not one of this mono camera's entries.
    EXPECT_EQ(ZYT_CameraSetEnumString(&camera_, "PixelFormat", "BayerRG8"), ZYT_ERR_OUT_OF_RANGE);
    // A string longer than its node allows is refused as out of range, not cut.
    EXPECT_EQ(ZYT_CameraSetString(&camera_, "DeviceUserName", "a name far too long for it"),
              ZYT_ERR_OUT_OF_RANGE);
    EXPECT_EQ(ZYT_CameraExecuteCommand(&camera_, "Width"), ZYT_ERR_TYPE_MISMATCH);
    // Node setters report errors by throwing CQuorvaneException, while the ZYT_ functions return
    // codes.
    try {
        camera_.GetNodeByName("Gamma").SetFloatValue(9.0);
        ADD_FAILURE() << "a float above its maximum was accepted";
    } catch (const Quorvane::CQuorvaneException& e) {
        EXPECT_EQ(e.code(), ZYT_ERR_OUT_OF_RANGE);
    }
}

// Collects the names of changed nodes, as the server's callbacks do.
class Recorder : public Quorvane::CQuorvaneGenICamNodeCallback {
public:
    // Keeps a reference to names, which must outlive the recorder.
    explicit Recorder(std::vector<std::string>& names) : names_(names) {}
    // Runs once for each changed node and also records the thread, so the test can check where
    // callbacks run.
    void NodeChanged(const CQuorvaneGenICamNodeT& node) override {
        names_.push_back(node.Name());
        threads_.insert(std::this_thread::get_id());
    }
    std::set<std::thread::id> threads_;

private:
    std::vector<std::string>& names_;
};

TEST_F(NodeTree, AWriteCallsTheCallbacksOfTheNodeAndOfEveryNodeItChanges) {
    open(kMono);
    std::vector<std::string> changed;
    Recorder recorder(changed);
    std::vector<Visited> visited;
    walk(camera_.GetGENiCAMRoot(), "", visited);
    // Only non-category nodes get the recorder, because walk leaves categories out.
    for (auto& v : visited) {
        v.node.RegisterCallBack(&recorder);
    }

    using Names = std::set<std::string>;
    // Each write comes with the set of nodes it must report: the node itself plus every node it
    // moves. The last write fails because Width is frozen while acquiring, so it fires nothing.
    const std::pair<std::function<ZYT_ERROR()>, Names> cases[] = {
        {[&] { return ZYT_CameraSetUInt32(&camera_, "Width", 128); }, {"Width", "OffsetX", "PayloadSize"}},
        {[&] { return ZYT_CameraSetUInt32(&camera_, "FrameRate", 50); },
         {"FrameRate", "FrameRatemHz", "Exposure"}},
        {[&] { return ZYT_CameraSetEnumString(&camera_, "SubSample", "SubSample2x2"); },
         {"SubSample", "WidthMax", "HeightMax", "Width", "Height", "OffsetX", "OffsetY", "PayloadSize"}},
        {[&] { return ZYT_CameraSetUInt32(&camera_, "LUTIndex", 7); }, {"LUTIndex", "LUTValue"}},
        {[&] { return ZYT_CameraSetBoolean(&camera_, "AutoExposure", true); }, {"AutoExposure", "Exposure"}},
        {[&] { return ZYT_CameraExecuteCommand(&camera_, "AcquisitionStart"); },
         {"AcquisitionStart", "Width", "Height", "PixelFormat", "SubSample", "Bin", "AcquisitionMode"}},
        {[&] { return ZYT_CameraSetUInt32(&camera_, "Width", 64); }, {}}, // frozen while acquiring
    };
    for (const auto& [write, names] : cases) {
        changed.clear();
        const auto rc = write();
        // Success is expected exactly when some node is expected to change.
        EXPECT_EQ(rc == ZYT_SUCCESS, !names.empty()) << rc;
        EXPECT_EQ(Names(changed.begin(), changed.end()), names);
        // Set equality alone would hide duplicates, so the count is compared as well.
        EXPECT_EQ(changed.size(), names.size()) << "each changed node once";
        if (!changed.empty()) {
            // The first callback must name a node from the set; the order beyond that is not
            // checked.
            EXPECT_TRUE(names.count(changed.front()) == 1);
        }
    }
    // Callbacks run only on the writing thread.
    EXPECT_EQ(recorder.threads_, (std::set<std::thread::id>{std::this_thread::get_id()}));

    // Closing drops the registrations.
    ASSERT_EQ(ZYT_CameraClose(&camera_), ZYT_SUCCESS);
    open(kMono);
    changed.clear();
    // Gain was among the walked nodes, so an empty list means no registration carried over to the
    // new connection.
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "Gain", 12), ZYT_SUCCESS);
    EXPECT_TRUE(changed.empty());
}

TEST_F(NodeTree, AccessModesFollowTheDeviceState) {
    open(kMono);
    // Nodes fetched once report access as of each call, so width follows the acquisition state
    // after the commands.
    const auto width = camera_.GetNodeByName("Width");
    const auto exposure = camera_.GetNodeByName("Exposure");
    EXPECT_EQ(width.AccessMode(), AccessModeRW);
    ASSERT_EQ(ZYT_CameraExecuteCommand(&camera_, "AcquisitionStart"), ZYT_SUCCESS);
    EXPECT_EQ(width.AccessMode(), AccessModeRO);
    EXPECT_EQ(ZYT_CameraSetUInt32(&camera_, "Width", 128), ZYT_ERR_NOT_WRITABLE);
    ASSERT_EQ(ZYT_CameraExecuteCommand(&camera_, "AcquisitionStop"), ZYT_SUCCESS);
    EXPECT_EQ(width.AccessMode(), AccessModeRW);

    // Turning AutoExposure on makes Exposure read-only to the caller.
    ASSERT_EQ(ZYT_CameraSetBoolean(&camera_, "AutoExposure", true), ZYT_SUCCESS);
    EXPECT_EQ(exposure.AccessMode(), AccessModeRO);
}

TEST_F(NodeTree, DependentValuesFollowTheirSources) {
    open(kMono);
    // A higher frame rate shortens the longest exposure and clamps the current one.
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "FrameRate", 10), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "Exposure", 90000), ZYT_SUCCESS);
    // 20500 mHz reads back as FrameRate 20 (20500 / 1000, truncated). The longest exposure becomes
    // 1000000000 / 20500 = 48780 after truncation, which clamps the 90000.
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "FrameRatemHz", 20500), ZYT_SUCCESS);
    uint32_t value = 0;
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "FrameRate", &value), ZYT_SUCCESS);
    EXPECT_EQ(value, 20u);
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "Exposure", &value), ZYT_SUCCESS);
    EXPECT_EQ(value, 48780u);

    // Sub-sampling halves the image and its maxima; the payload follows the format.
    ASSERT_EQ(ZYT_CameraSetEnumString(&camera_, "SubSample", "SubSample2x2"), ZYT_SUCCESS);
    // 2x2 sub-sampling halves 256 × 128 to 128 × 64, and the Mono8 PayloadSize is one byte per
    // pixel.
    const std::pair<const char*, uint32_t> halved[] = {
        {"Width", 128}, {"Height", 64}, {"WidthMax", 128}, {"HeightMax", 64}, {"PayloadSize", 128 * 64}};
    for (const auto& [name, expected] : halved) {
        ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, name, &value), ZYT_SUCCESS);
        EXPECT_EQ(value, expected) << name;
    }
    ASSERT_EQ(ZYT_CameraSetEnumString(&camera_, "PixelFormat", "Mono12Packed"), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "PayloadSize", &value), ZYT_SUCCESS);
    // Mono12Packed takes three bytes for every two pixels: 8192 × 3 / 2 = 12288.
    EXPECT_EQ(value, 128u * 64 * 3 / 2);

    // A look-up table entry is selected by its index.
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "LUTIndex", 9), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "LUTValue", 4000), ZYT_SUCCESS);
    // Entry 10 was never written and reads 10. Going back to index 9 shows that 4000 was stored
    // for that entry, not in one shared value.
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "LUTIndex", 10), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "LUTValue", &value), ZYT_SUCCESS);
    EXPECT_EQ(value, 10u);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "LUTIndex", 9), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "LUTValue", &value), ZYT_SUCCESS);
    EXPECT_EQ(value, 4000u);
}

TEST_F(NodeTree, TheLensIsBusyForItsMoveTimeAfterAFocusWrite) {
    auto faults = quorvane_sim::faults(kMono);
    // In the simulator, each focus move keeps the lens busy for lensMoveMs, here 60.
    faults.lensMoveMs = 60;
    quorvane_sim::setFaults(kMono, faults);
    open(kMono);
    bool busy = true;
    ASSERT_EQ(ZYT_CameraGetBoolean(&camera_, "LensBusy", &busy), ZYT_SUCCESS);
    EXPECT_FALSE(busy);
    ASSERT_EQ(ZYT_CameraSetUInt32(&camera_, "Focus", 700), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetBoolean(&camera_, "LensBusy", &busy), ZYT_SUCCESS);
    EXPECT_TRUE(busy);
    ZYT_ERROR read = ZYT_SUCCESS;
    // Polls every 10 ms for up to 2 s. A failed read also ends the wait, and the ASSERT after it
    // then catches that failure.
    pollUntil(
        [&] {
            read = ZYT_CameraGetBoolean(&camera_, "LensBusy", &busy);
            return read != ZYT_SUCCESS || !busy;
        },
        std::chrono::seconds(2), std::chrono::milliseconds(10));
    ASSERT_EQ(read, ZYT_SUCCESS);
    EXPECT_FALSE(busy);
}

TEST_F(NodeTree, TimestampsLatchTheCameraClockInTicks) {
    open(kMono);
    uint32_t high = 0;
    uint32_t low = 0;
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "GevTimestampTickFrequencyHigh", &high), ZYT_SUCCESS);
    ASSERT_EQ(ZYT_CameraGetUInt32(&camera_, "GevTimestampTickFrequencyLow", &low), ZYT_SUCCESS);
    // A tick frequency of 1000000000 makes each tick one nanosecond.
    EXPECT_EQ((uint64_t{high} << 32) | low, 1000000000u);

    // The latch command fixes the clock's value, which is then read as two 32-bit halves.
    auto latch = [&] {
        EXPECT_EQ(ZYT_CameraExecuteCommand(&camera_, "GevTimestampControlLatch"), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraGetUInt32(&camera_, "GevTimestampValueHigh", &high), ZYT_SUCCESS);
        EXPECT_EQ(ZYT_CameraGetUInt32(&camera_, "GevTimestampValueLow", &low), ZYT_SUCCESS);
        return (uint64_t{high} << 32) | low;
    };
    const uint64_t first = latch();
    usleep(20000); // the time the clock is to show
    const uint64_t second = latch();
    // The 20 ms sleep must show as at least 20000000 ticks, with 5 s as a loose upper bound for
    // scheduling delays.
    EXPECT_GE(second - first, 20000000u);
    EXPECT_LT(second - first, 5000000000u);
    // A PTP slave's clock is the PTP time (this machine's clock plus its offset), far beyond its uptime.
    EXPECT_GT(first, uint64_t{1500000000} * 1000000000u);
}

TEST_F(NodeTree, PtpStateAndOffsetFollowTheSimulatedNetwork) {
    open(kMono);
    char text[32];
    int32_t offset = 0;
    // Only a Slave reports its offset; in the other states the offset reads 0 whatever value was
    // set.
    const std::tuple<const char*, int32_t, int32_t> cases[] = {
        {"Listening", 500, 0}, {"Slave", -77, -77}, {"Off", 9, 0}, {"Faulty", 9, 0}};
    for (const auto& [status, set, reported] : cases) {
        quorvane_sim::setPtp(kMono, status, set);
        ASSERT_EQ(ZYT_CameraGetEnumString(&camera_, "PtpStatus", text, sizeof text), ZYT_SUCCESS);
        EXPECT_STREQ(text, status);
        ASSERT_EQ(ZYT_CameraGetInt32(&camera_, "PtpOffset", &offset), ZYT_SUCCESS);
        EXPECT_EQ(offset, reported) << status;
    }
    // SensTemp is read through the signed getter and gives back the simulator's value unchanged.
    quorvane_sim::setSensorTemperature(kMono, 63);
    ASSERT_EQ(ZYT_CameraGetInt32(&camera_, "SensTemp", &offset), ZYT_SUCCESS);
    EXPECT_EQ(offset, 63);
}

TEST_F(NodeTree, TextsAreCutToTheCallersBufferAndEntryListsAtAnEntry) {
    open(kColour);
    char range[40];
    // The full list is 34 characters plus a terminator, which fits in the 40 bytes.
    ASSERT_EQ(ZYT_CameraGetEnumRange(&camera_, "PixelFormat", range, sizeof range), ZYT_SUCCESS);
    EXPECT_STREQ(range, "BayerRG8,BayerRG12,BayerRG12Packed");
    char model[4];
    // Four bytes hold three characters and the terminator, so the model name is cut to "QV-" and
    // the call still succeeds.
    ASSERT_EQ(ZYT_CameraGetString(&camera_, "DeviceModelName", model, sizeof model), ZYT_SUCCESS);
    EXPECT_STREQ(model, "QV-");
    ZYT_PARAM_ATTR attr{};
    // The colour camera has this white-balance node, and its attributes report type and access.
    ASSERT_EQ(ZYT_CameraGetParamAttr(&camera_, "WB_R_GAIN_Value", &attr), ZYT_SUCCESS);
    EXPECT_EQ(attr.DataType, ZYT_PARAM_UINT32);
    EXPECT_EQ(attr.AccessMode, AccessModeRW);
}

TEST_F(NodeTree, ANotConnectedCameraOffersNoNodes) {
    // Before open the root has no type, and reads fail with not-connected rather than
    // node-not-found.
    EXPECT_EQ(camera_.GetGENiCAMRoot().DataType(), ZYT_PARAM_NONE);
    uint32_t value = 0;
    EXPECT_EQ(ZYT_CameraGetUInt32(&camera_, "Width", &value), ZYT_ERR_NOT_CONNECTED);
    open(kMono);
    // A node fetched while the camera is open throws not-connected from its getter once the
    // connection is closed.
    const auto width = camera_.GetNodeByName("Width");
    ASSERT_EQ(ZYT_CameraClose(&camera_), ZYT_SUCCESS);
    try {
        width.GetUInt32Value();
        ADD_FAILURE() << "a node of a closed connection answered";
    } catch (const Quorvane::CQuorvaneException& e) {
        EXPECT_EQ(e.code(), ZYT_ERR_NOT_CONNECTED);
    }
}

} // namespace
