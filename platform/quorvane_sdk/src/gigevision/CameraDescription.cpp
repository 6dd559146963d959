/*
 * Builds a simulated camera's GenICam node map from its rig configuration and stores the builder
 * inside that map. CameraDescription::build resets the device registers, then Builder creates the
 * categories one after another, each holding typed features whose hooks read and write the shared
 * SimDevice::Registers and notify the device link when acquisition settings change. Nodes refer to
 * each other through pointer fields Builder keeps, so the image-format nodes must exist before
 * acquisition is built. Per-camera featureRanges are applied last so they override the computed
 * ranges. The static helpers map PTP state names and sensor line orders for the rest of the SDK.
 */
#include "gigevision/CameraDescription.h"

#include "gigevision/PixelFormats.h"

#include <algorithm>
#include <array>
#include <spdlog/spdlog.h>

namespace Quorvane::detail {

namespace {

// Order matters: each name's position is its PtpStatus entry value and the index ptpStateIndex
// returns, and PtpStatus reads device_.ptpState() as that index.
constexpr std::array<const char*, 5> kPtpStates = {"Off", "Listening", "Master", "Slave", "Faulty"};
constexpr uint32_t kWidthInc = 16;
constexpr uint32_t kWidthMin = 64;

// Rounds a non-negative value down to a multiple of inc by integer division, e.g. alignDown(1000,
// 16) = 62 * 16 = 992; inc must not be zero.
int64_t alignDown(int64_t value, int64_t inc) {
    return value / inc * inc;
}

// Builds the tree and stays with the map: the hooks refer to its members, so it lives as long as the map.
class Builder {
public:
    // Holds references only; the device, its config and its registers are not owned, while the
    // builder itself is owned by the map once build() stores it there.
    Builder(SimDevice& device, NodeMap& map)
        : device_(device), map_(map), camera_(device.config()), regs_(device.registers()) {}

    void build();

private:
    // Categories hang directly off the root, so they appear at the top level of the tree.
    Node& category(const char* name, const char* displayName) {
        Node& node = map_.add(name, ZYT_PARAM_CATEGORY, &map_.root());
        node.displayName = displayName;
        return node;
    }

    // A feature listed in omitFeatures is still created, hidden, so other hooks can use it, but
    // find and category listings skip it. Command nodes keep Node's default base access.
    Node& feature(const char* name, ZYT_PARAM_TYPE type, Node& parent, const char* displayName,
                  ZYT_ACCESS_MODE access = AccessModeRW) {
        const bool hidden = std::find(camera_.omitFeatures.begin(), camera_.omitFeatures.end(), name) !=
                            camera_.omitFeatures.end();
        Node& node = map_.add(name, type, &parent, hidden);
        node.displayName = displayName;
        if (type != ZYT_PARAM_COMMAND) {
            node.baseAccess = access;
        }
        return node;
    }

    // Sets the stored range and value only; a maxFn or readInt hook added later takes precedence
    // over these fields.
    Node& uint32Feature(const char* name, Node& parent, const char* displayName, int64_t min, int64_t max,
                        int64_t inc, int64_t value, ZYT_ACCESS_MODE access = AccessModeRW) {
        Node& node = feature(name, ZYT_PARAM_UINT32, parent, displayName, access);
        node.minValue = min;
        node.maxValue = max;
        node.incValue = inc;
        node.intValue = value;
        return node;
    }

    // The value is the entry's numeric value, not its position; e.g. Bin starts at 0, its "Off"
    // entry.
    Node& enumFeature(const char* name, Node& parent, const char* displayName, std::vector<EnumEntry> entries,
                      int64_t value, ZYT_ACCESS_MODE access = AccessModeRW) {
        Node& node = feature(name, ZYT_PARAM_ENUMERATION, parent, displayName, access);
        node.entries = std::move(entries);
        node.intValue = value;
        return node;
    }

    // Strings default to read-only, so the identity fields need no access argument.
    Node& stringFeature(const char* name, Node& parent, const char* displayName, std::string value,
                        ZYT_ACCESS_MODE access = AccessModeRO) {
        Node& node = feature(name, ZYT_PARAM_STRING, parent, displayName, access);
        node.text = std::move(value);
        return node;
    }

    // Payload-shaping features are frozen while the camera acquires.
    std::function<ZYT_ACCESS_MODE()> lockedWhileAcquiring() {
        // Captures this, so the hook reads regs_.acquiring at call time; AcquisitionStart and
        // AcquisitionStop list these nodes in invalidates so callbacks see the access change.
        return [this] { return regs_.acquiring ? AccessModeRO : AccessModeRW; };
    }

    // The row step follows the sensor's line order, 32 rows for GSPINT4521 and 2 otherwise;
    // Height, OffsetY and HeightMax all align to it.
    uint32_t heightInc() const {
        return CameraDescription::sensorOrder(camera_) == ZYT_LINE_ORDER_GSPINT4521 ? 32 : 2;
    }
    // Enum values 0 (Off) and 2 are floored at 1, so Off contributes 1; SubSample2x2 with Bin2x2
    // gives 2 * 2 = 4.
    uint32_t scale() const {
        return static_cast<uint32_t>(std::max<int64_t>(1, bin_->intValue) *
                                     std::max<int64_t>(1, subSample_->intValue));
    }
    // Example: a 1936-pixel-wide sensor with Bin2x2 gives 1936 / 2 = 968, aligned down to 960.
    int64_t widthMax() const { return alignDown(camera_.sensorWidth / scale(), kWidthInc); }
    int64_t heightMax() const { return alignDown(camera_.sensorHeight / scale(), heightInc()); }

    void buildDeviceControl();
    void buildImageFormat();
    void buildAcquisition();
    void buildAnalog();
    void buildLut();
    void buildLens();
    void buildAutoAlgorithm();
    void buildDigitalIo();
    void buildTransport();
    void buildPtp();
    void buildExtra();
    void applyRanges();
    AcquisitionPlan plan() const;
    void rescaleImage();

    SimDevice& device_;
    NodeMap& map_;
    const quorvane_sim::RigCamera& camera_;
    SimDevice::Registers& regs_;

    // Non-owning pointers into map_'s nodes, set by the build steps and used by later steps and
    // hooks; each stays null until its step runs, which fixes the order in build().
    Node* width_ = nullptr;
    Node* height_ = nullptr;
    Node* offsetX_ = nullptr;
    Node* offsetY_ = nullptr;
    Node* pixelFormat_ = nullptr;
    Node* subSample_ = nullptr;
    Node* bin_ = nullptr;
    Node* widthMax_ = nullptr;
    Node* heightMax_ = nullptr;
    Node* payloadSize_ = nullptr;
    Node* acquisitionMode_ = nullptr;
    Node* acquisitionFrameCount_ = nullptr;
    Node* frameRate_ = nullptr;
    Node* frameRateMilli_ = nullptr;
    Node* exposure_ = nullptr;
    Node* triggerMode_ = nullptr;
    Node* triggerSource_ = nullptr;
    Node* ptpStatus_ = nullptr;
    Node* gateHigh_ = nullptr;
    Node* gateLow_ = nullptr;
};

// buildImageFormat must precede buildAcquisition, whose frozen list copies width_ and the other
// image pointers; applyRanges runs last so configured ranges replace the ranges and hooks set
// before.
void Builder::build() {
    buildDeviceControl();
    buildImageFormat();
    buildAcquisition();
    buildAnalog();
    buildLut();
    buildLens();
    buildAutoAlgorithm();
    buildDigitalIo();
    buildTransport();
    buildPtp();
    buildExtra();
    applyRanges();
}

void Builder::buildDeviceControl() {
    Node& cat = category("DeviceControl", "Device Control");
    stringFeature("DeviceVendorName", cat, "Vendor Name", camera_.vendor);
    stringFeature("DeviceModelName", cat, "Model Name", camera_.model);
    Node& firmware = stringFeature("DeviceFirmwareVersion", cat, "Firmware Version", camera_.firmwareVersion);
    // The stored text is the configured version, but reads go to the device, so a firmware change
    // on the device shows up live.
    firmware.readText = [this] { return device_.firmwareVersion(); };
    stringFeature("DeviceSerialNumber", cat, "Serial Number", device_.serialText());
    Node& userName = stringFeature("DeviceUserName", cat, "User Name", "", AccessModeRW);
    // The user name accepts at most 15 characters instead of the default 63.
    userName.maxLength = 15;
    Node& temperature = feature("SensTemp", ZYT_PARAM_INT32, cat, "Sensor Temperature", AccessModeRO);
    temperature.minValue = -40;
    temperature.maxValue = 125;
    // Not cachable and read through readInt, so each read asks the device; min and max only bound
    // the range reported.
    temperature.cachable = false;
    temperature.readInt = [this] { return int64_t{device_.sensorTemperature()}; };
}

void Builder::buildImageFormat() {
    Node& cat = category("ImageFormatControl", "Image Format Control");
    const int64_t sensorW = camera_.sensorWidth;
    const int64_t sensorH = camera_.sensorHeight;
    // Min, max and value are all the sensor size, giving a fixed read-only value.
    uint32Feature("SensorWidth", cat, "Sensor Width", sensorW, sensorW, 1, sensorW, AccessModeRO);
    uint32Feature("SensorHeight", cat, "Sensor Height", sensorH, sensorH, 1, sensorH, AccessModeRO);
    // The stored values are placeholders; the readInt hooks set below compute the live maxima from
    // the current scale.
    widthMax_ = &uint32Feature("WidthMax", cat, "Width Max", 0, sensorW, 1, 0, AccessModeRO);
    heightMax_ = &uint32Feature("HeightMax", cat, "Height Max", 0, sensorH, 1, 0, AccessModeRO);
    // Value 0 is replaced with the full sensor below, once Bin and SubSample exist for scale().
    width_ = &uint32Feature("Width", cat, "Width", kWidthMin, sensorW, kWidthInc, 0);
    height_ = &uint32Feature("Height", cat, "Height", heightInc(), sensorH, heightInc(), 0);
    // Max 0 is replaced by the maxFn below, which depends on the current size.
    offsetX_ = &uint32Feature("OffsetX", cat, "Offset X", 0, 0, kWidthInc, 0);
    offsetY_ = &uint32Feature("OffsetY", cat, "Offset Y", 0, 0, heightInc(), 0);

    std::vector<EnumEntry> formats;
    // Configured names without a formatByName entry are dropped; an unknown default format leaves
    // the value 0.
    for (const auto& name : camera_.pixelFormats) {
        if (const auto* info = formatByName(name)) {
            formats.push_back({name, info->code});
        }
    }
    const auto* current = formatByName(camera_.pixelFormat);
    pixelFormat_ = &enumFeature("PixelFormat", cat, "Pixel Format", formats, current ? current->code : 0);
    subSample_ = &enumFeature("SubSample", cat, "Sub Sampling", {{"Off", 0}, {"SubSample2x2", 2}}, 0);
    bin_ = &enumFeature("Bin", cat, "Binning", {{"Off", 0}, {"Bin2x2", 2}}, 0);
    payloadSize_ = &uint32Feature("PayloadSize", cat, "Payload Size", 0, UINT32_MAX, 1, 0, AccessModeRO);

    // Size and offset bound each other: with WidthMax 1920 and OffsetX 0, Width may reach 1920;
    // after Width is set to 1280, OffsetX may reach 1920 - 1280 = 640.
    widthMax_->readInt = [this] { return widthMax(); };
    heightMax_->readInt = [this] { return heightMax(); };
    width_->maxFn = [this] { return widthMax() - offsetX_->intValue; };
    height_->maxFn = [this] { return heightMax() - offsetY_->intValue; };
    offsetX_->maxFn = [this] { return widthMax() - width_->intValue; };
    offsetY_->maxFn = [this] { return heightMax() - height_->intValue; };
    // Computed on each read from the current width, height and format, so no write has to update
    // it.
    payloadSize_->readInt = [this] {
        return static_cast<int64_t>(ZYT_PayloadBytes(static_cast<uint32_t>(width_->intValue),
                                                     static_cast<uint32_t>(height_->intValue),
                                                     static_cast<uint32_t>(pixelFormat_->intValue)));
    };
    // AcquisitionMode gets the same hook in buildAcquisition.
    for (Node* node : {width_, height_, pixelFormat_, subSample_, bin_}) {
        node->access = lockedWhileAcquiring();
    }
    // The full sensor at power-on.
    width_->intValue = widthMax();
    height_->intValue = heightMax();

    // Each list names the nodes whose range or value a write here can change, so their callbacks
    // fire too; writing Width shifts OffsetX's max and the payload.
    width_->invalidates = {offsetX_, payloadSize_};
    height_->invalidates = {offsetY_, payloadSize_};
    offsetX_->invalidates = {width_};
    offsetY_->invalidates = {height_};
    pixelFormat_->invalidates = {payloadSize_};
    // Scaling moves every image bound, so all of them are listed; afterWrite refits the stored
    // sizes to the new scale.
    for (Node* scaled : {subSample_, bin_}) {
        scaled->invalidates = {widthMax_, heightMax_, width_, height_, offsetX_, offsetY_, payloadSize_};
        scaled->afterWrite = [this] {
            rescaleImage();
            return ZYT_SUCCESS;
        };
    }
    // Replaces the hook just set for Bin: binning also changes a GSPINT4521 sensor's line order,
    // so a linked connection is told the new order.
    bin_->afterWrite = [this] {
        rescaleImage();
        if (DeviceLink* link = device_.linkLocked()) {
            link->lineOrderChanged(CameraDescription::currentLineOrder(device_, map_));
        }
        return ZYT_SUCCESS;
    };
}

// appliedScale records the scale the stored sizes were last fitted to, so a write that leaves the
// product unchanged does nothing. Example: Width 1920 at scale 1, then Bin2x2: 1920 * 1 / 2 = 960,
// aligned to 16 and clamped into [64, widthMax]; OffsetX scales the same way and is clamped so
// offset plus width stays within widthMax.
void Builder::rescaleImage() {
    const uint32_t before = regs_.appliedScale;
    const uint32_t after = scale();
    if (before == after) {
        return;
    }
    // Multiplying before dividing keeps precision; the size is clamped first so the offset's bound
    // uses the new size.
    auto rescale = [&](Node* size, Node* offset, int64_t max, int64_t min, int64_t inc) {
        size->intValue = std::clamp(alignDown(size->intValue * before / after, inc), min, max);
        offset->intValue =
            std::clamp<int64_t>(alignDown(offset->intValue * before / after, inc), 0, max - size->intValue);
    };
    rescale(width_, offsetX_, widthMax(), kWidthMin, kWidthInc);
    rescale(height_, offsetY_, heightMax(), heightInc(), heightInc());
    regs_.appliedScale = after;
}

void Builder::buildAcquisition() {
    Node& cat = category("AcquisitionControl", "Acquisition Control");
    // A camera set up for a PTP-gated start powers on in the maker's gated acquisition: MultiFrame, one frame
    // a trigger, software trigger on.
    const bool gatedStart = camera_.ptpGatedStart;
    // Entry value 2 is MultiFrame; with TriggerMode On, the default frame count 1 and
    // TriggerSource Software this matches the gated settings plan() checks.
    acquisitionMode_ =
        &enumFeature("AcquisitionMode", cat, "Acquisition Mode",
                     {{"Continuous", 0}, {"SingleFrame", 1}, {"MultiFrame", 2}}, gatedStart ? 2 : 0);
    acquisitionMode_->access = lockedWhileAcquiring();
    acquisitionMode_->toolTip =
        "MultiFrame with a frame count of 1 and the software trigger on starts a PTP "
        "slave at its gate time; otherwise the simulated camera streams continuously.";
    // Defaults to 1, so a gated start needs no write here.
    acquisitionFrameCount_ =
        &uint32Feature("AcquisitionFrameCount", cat, "Acquisition Frame Count", 1, 65535, 1, 1);
    Node& start = feature("AcquisitionStart", ZYT_PARAM_COMMAND, cat, "Acquisition Start");
    Node& stop = feature("AcquisitionStop", ZYT_PARAM_COMMAND, cat, "Acquisition Stop");
    triggerMode_ =
        &enumFeature("TriggerMode", cat, "Trigger Mode", {{"Off", 0}, {"On", 1}}, gatedStart ? 1 : 0);
    triggerSource_ = &enumFeature("TriggerSource", cat, "Trigger Source",
                                  {{"Software", 0}, {"Line0", 1}, {"Line1", 2}}, 0);
    Node& trigger = feature("TriggerSoftware", ZYT_PARAM_COMMAND, cat, "Trigger Software");

    // A configured maximum of 0 is raised to 1 and the starting rate is clamped into [1, maxRate];
    // FrameRatemHz carries the same rate times 1000.
    const int64_t maxRate = std::max<uint32_t>(1, camera_.maxFrameRate);
    const int64_t rate = std::clamp<int64_t>(camera_.frameRate, 1, maxRate);
    frameRate_ = &uint32Feature("FrameRate", cat, "Frame Rate", 1, maxRate, 1, rate);
    frameRateMilli_ =
        &uint32Feature("FrameRatemHz", cat, "Frame Rate (mHz)", 1000, maxRate * 1000, 1, rate * 1000);
    // The longest exposure in microseconds is one frame period, 1e9 / mHz: 30000 mHz gives 33333
    // us; it is kept within [10, 1000000].
    auto exposureMax = [this] {
        return std::max<int64_t>(10, std::min<int64_t>(1000000, 1000000000LL / frameRateMilli_->intValue));
    };
    exposure_ = &uint32Feature("Exposure", cat, "Exposure Time (us)", 10, 1000000, 1, 0);
    exposure_->maxFn = exposureMax;
    // Starts at 10000 us unless the frame period is shorter.
    exposure_->intValue = std::min<int64_t>(10000, exposureMax());
    Node& autoExposure = feature("AutoExposure", ZYT_PARAM_BOOLEAN, cat, "Auto Exposure");
    // Captures the AutoExposure node by reference; nodes live in map_ as long as this hook does.
    exposure_->access = [&autoExposure] { return autoExposure.intValue != 0 ? AccessModeRO : AccessModeRW; };
    autoExposure.invalidates = {exposure_};
    feature("ShortExposureMode", ZYT_PARAM_BOOLEAN, cat, "Short Exposure Mode");

    // Shared by both rate nodes: shrinks the exposure to fit the new period and, only while
    // acquiring, sends the new period in picoseconds to the link.
    auto rateChanged = [this, exposureMax] {
        exposure_->intValue = std::min(exposure_->intValue, exposureMax());
        if (DeviceLink* link = device_.linkLocked(); link != nullptr && regs_.acquiring) {
            link->framePeriodChanged(static_cast<uint64_t>(1000000000000000LL / frameRateMilli_->intValue));
        }
        return ZYT_SUCCESS;
    };
    // The two rate nodes mirror each other: 25 Hz stores 25000 mHz, and 1500 mHz reads back as 1
    // Hz because the division truncates, floored at 1.
    frameRate_->afterWrite = [this, rateChanged] {
        frameRateMilli_->intValue = frameRate_->intValue * 1000;
        return rateChanged();
    };
    frameRateMilli_->afterWrite = [this, rateChanged] {
        frameRate_->intValue = std::max<int64_t>(1, frameRateMilli_->intValue / 1000);
        return rateChanged();
    };
    frameRate_->invalidates = {frameRateMilli_, exposure_};
    frameRateMilli_->invalidates = {frameRate_, exposure_};

    // Start and stop flip these nodes' access mode through lockedWhileAcquiring, so they are
    // reported as changed.
    const std::vector<Node*> frozen = {width_, height_, pixelFormat_, subSample_, bin_, acquisitionMode_};
    start.invalidates = frozen;
    stop.invalidates = frozen;
    // Starting twice is a no-op; the plan is taken from the settings before acquiring is set and
    // handed to the link while the map's lock is held.
    start.afterWrite = [this] {
        if (regs_.acquiring) {
            return ZYT_SUCCESS;
        }
        const AcquisitionPlan acquisition = plan();
        regs_.acquiring = true;
        if (DeviceLink* link = device_.linkLocked()) {
            link->acquisitionStarted(acquisition);
        }
        return ZYT_SUCCESS;
    };
    // Stopping when idle does nothing, so the link hears of each stop once.
    stop.afterWrite = [this] {
        if (regs_.acquiring) {
            regs_.acquiring = false;
            if (DeviceLink* link = device_.linkLocked()) {
                link->acquisitionStopped();
            }
        }
        return ZYT_SUCCESS;
    };
    // A software trigger outside acquisition is accepted but not forwarded.
    trigger.afterWrite = [this] {
        if (DeviceLink* link = device_.linkLocked(); link != nullptr && regs_.acquiring) {
            link->softwareTrigger();
        }
        return ZYT_SUCCESS;
    };
}

// Snapshot of the stored node values at start; the frozen nodes turn read-only afterwards, while
// rate changes reach the link through framePeriodChanged.
AcquisitionPlan Builder::plan() const {
    AcquisitionPlan p;
    p.pixelFormat = static_cast<uint32_t>(pixelFormat_->intValue);
    p.width = static_cast<uint32_t>(width_->intValue);
    p.height = static_cast<uint32_t>(height_->intValue);
    p.offsetX = static_cast<uint32_t>(offsetX_->intValue);
    p.offsetY = static_cast<uint32_t>(offsetY_->intValue);
    p.payloadBytes = ZYT_PayloadBytes(p.width, p.height, p.pixelFormat);
    // Picoseconds per frame are 1e15 / mHz, e.g. 30000 mHz gives 33333333333 ps.
    p.periodPs = static_cast<uint64_t>(1000000000000000LL / frameRateMilli_->intValue);
    const bool triggerOn = triggerMode_->intValue == 1;
    const bool software = triggerSource_->intValue == 0;
    const bool oneFrameBursts = acquisitionMode_->intValue == 2 && acquisitionFrameCount_->intValue == 1;
    // The gate time is split over two 32-bit nodes; High 1 and Low 0 give 4294967296.
    const uint64_t gate =
        (static_cast<uint64_t>(gateHigh_->intValue) << 32) | static_cast<uint64_t>(gateLow_->intValue);
    // The maker's PTP-gated acquisition: a PTP slave in MultiFrame mode with one frame per software trigger
    // and a gate time delivers nothing before the gate, then runs free on the grid gate + n x period of the
    // PTP clock. These are exactly the settings the capture server checks before it writes a gate.
    p.gated = triggerOn && software && oneFrameBursts && gate != 0 &&
              device_.ptpState() == CameraDescription::kPtpSlave;
    p.gateTimeNs = gate;
    // A gated plan is not also marked triggered; triggering applies only when the gate conditions
    // fail.
    p.triggered = triggerOn && !p.gated;
    p.pattern = device_.patternFor(p.pixelFormat, p.width, p.height,
                                   CameraDescription::currentLineOrder(device_, map_));
    return p;
}

void Builder::buildAnalog() {
    Node& cat = category("AnalogControl", "Analog Control");
    // Gain turns read-only while AutoGain is on; AutoGain lists Gain so the access change is
    // reported.
    Node& gain = uint32Feature("Gain", cat, "Gain (0.1 dB)", 0, 480, 1, 0);
    Node& autoGain = feature("AutoGain", ZYT_PARAM_BOOLEAN, cat, "Auto Gain");
    gain.access = [&autoGain] { return autoGain.intValue != 0 ? AccessModeRO : AccessModeRW; };
    autoGain.invalidates = {&gain};
    Node& gamma = feature("Gamma", ZYT_PARAM_FLOAT, cat, "Gamma");
    gamma.floatMin = 0.1;
    gamma.floatMax = 4.0;
    gamma.floatValue = 1.0;

    // White balance and colour matrix features exist only when at least one configured format has
    // a non-Mono layout.
    const bool colour =
        std::any_of(camera_.pixelFormats.begin(), camera_.pixelFormats.end(), [](const auto& name) {
            const auto* info = formatByName(name);
            return info != nullptr && info->layout != Layout::Mono;
        });
    if (!colour) {
        return;
    }
    Node& balance = feature("WB_Enable", ZYT_PARAM_BOOLEAN, cat, "Auto White Balance");
    for (const char* name : {"WB_R_GAIN_Value", "WB_GR_GAIN_Value", "WB_GB_GAIN_Value", "WB_B_GAIN_Value"}) {
        Node& channel = uint32Feature(name, cat, name, 0, 4095, 1, 1024);
        channel.access = [&balance] { return balance.intValue != 0 ? AccessModeRO : AccessModeRW; };
        balance.invalidates.push_back(&channel);
    }
    uint32Feature("ColorTemp", cat, "Colour Temperature (K)", 2000, 10000, 100, 6500);

    Node& ccm = category("ColorCorrectionControl", "Colour Correction Control");
    // Index range 0..8 matches the nine matrix entries set below; CCMValue reads and writes the
    // entry at the current index, so writing CCMIndex changes what CCMValue shows.
    Node& index = uint32Feature("CCMIndex", ccm, "Colour Matrix Index", 0, 8, 1, 0);
    Node& value = feature("CCMValue", ZYT_PARAM_INT32, ccm, "Colour Matrix Value");
    value.minValue = -8192;
    value.maxValue = 8191;
    // Starts with 1024 on the diagonal and zeros elsewhere.
    regs_.colourMatrix = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    value.readInt = [this, &index] { return regs_.colourMatrix.at(static_cast<size_t>(index.intValue)); };
    value.afterWrite = [this, &index, &value] {
        regs_.colourMatrix.at(static_cast<size_t>(index.intValue)) = value.intValue;
        return ZYT_SUCCESS;
    };
    index.invalidates = {&value};
}

void Builder::buildLut() {
    Node& cat = category("LUTControl", "Look-up Table Control");
    feature("LUTEnable", ZYT_PARAM_BOOLEAN, cat, "LUT Enable");
    // The table holds 2^lutBits entries with bits clamped to 8..16; 10 bits gives 1024 entries,
    // index and value both 0..1023.
    const int64_t entries = int64_t{1} << std::clamp<uint32_t>(camera_.lutBits, 8, 16);
    Node& index = uint32Feature("LUTIndex", cat, "LUT Index", 0, entries - 1, 1, 0);
    Node& value = uint32Feature("LUTValue", cat, "LUT Value", 0, entries - 1, 1, 0);
    regs_.lut.resize(static_cast<size_t>(entries));
    // Starts as the identity mapping, each entry equal to its index.
    for (int64_t i = 0; i < entries; ++i) {
        regs_.lut[static_cast<size_t>(i)] = i;
    }
    value.readInt = [this, &index] { return regs_.lut.at(static_cast<size_t>(index.intValue)); };
    value.afterWrite = [this, &index, &value] {
        regs_.lut.at(static_cast<size_t>(index.intValue)) = value.intValue;
        return ZYT_SUCCESS;
    };
    index.invalidates = {&value};
}

void Builder::buildLens() {
    Node& cat = category("LensControl", "Lens Control");
    Node& focus = uint32Feature("Focus", cat, "Focus", 0, 1000, 1, 500);
    Node& iris = uint32Feature("Iris", cat, "Iris", 0, 100, 1, 50);
    Node& busy = feature("LensBusy", ZYT_PARAM_BOOLEAN, cat, "Lens Busy", AccessModeRO);
    busy.cachable = false;
    // Computed from the clock on each read, so it clears by itself without a write.
    busy.readInt = [this] { return SteadyClock::now() < regs_.lensBusyUntil ? 1 : 0; };
    for (Node* motor : {&focus, &iris}) {
        motor->invalidates = {&busy};
        // Each move sets the busy window to now plus the device's lensMoveMs, restarting it on
        // every write.
        motor->afterWrite = [this] {
            regs_.lensBusyUntil = SteadyClock::now() + std::chrono::milliseconds(device_.faults().lensMoveMs);
            return ZYT_SUCCESS;
        };
    }
}

void Builder::buildAutoAlgorithm() {
    Node& cat = category("AutoAlgorithmControl", "Auto Algorithm Control");
    const int64_t w = camera_.sensorWidth;
    const int64_t h = camera_.sensorHeight;
    // Static region bounds covering the full sensor; nothing links them to each other or to the
    // image size.
    uint32Feature("AutoOffsetX", cat, "Auto Region Offset X", 0, w, 1, 0);
    uint32Feature("AutoOffsetY", cat, "Auto Region Offset Y", 0, h, 1, 0);
    uint32Feature("AutoSizeX", cat, "Auto Region Width", 0, w, 1, w);
    uint32Feature("AutoSizeY", cat, "Auto Region Height", 0, h, 1, h);
}

void Builder::buildDigitalIo() {
    Node& cat = category("DigitalIOControl", "Digital I/O Control");
    enumFeature("GPI_5_Mode", cat, "GPI 5 Mode", {{"Off", 0}, {"Input", 1}, {"Trigger", 2}}, 0);
    uint32Feature("GPI_5_Debounce_Count", cat, "GPI 5 Debounce Count", 0, 255, 1, 4);
    stringFeature("UartTxData", cat, "UART Transmit Data", "", AccessModeRW);
}

void Builder::buildTransport() {
    Node& cat = category("TransportLayerControl", "Transport Layer Control");
    // The largest packet is the port MTU rounded down to 4, at least 576; MTU 9001 gives 9000,
    // which is also the starting size.
    const int64_t packetMax = std::max<int64_t>(576, alignDown(device_.port().mtu, 4));
    uint32Feature("GevSCPSPacketSize", cat, "Packet Size", 576, packetMax, 4, packetMax);
    const uint64_t frequency = camera_.tickFrequencyHz;
    // The 64-bit frequency is split into 32-bit halves; 1000000000 Hz gives High 0 and Low
    // 1000000000.
    uint32Feature("GevTimestampTickFrequencyHigh", cat, "Timestamp Tick Frequency High", 0, UINT32_MAX, 1,
                  static_cast<int64_t>(frequency >> 32), AccessModeRO);
    uint32Feature("GevTimestampTickFrequencyLow", cat, "Timestamp Tick Frequency Low", 0, UINT32_MAX, 1,
                  static_cast<int64_t>(frequency & 0xFFFFFFFFu), AccessModeRO);
    Node& latch = feature("GevTimestampControlLatch", ZYT_PARAM_COMMAND, cat, "Timestamp Latch");
    Node& high = uint32Feature("GevTimestampValueHigh", cat, "Timestamp Value High", 0, UINT32_MAX, 1, 0,
                               AccessModeRO);
    Node& low =
        uint32Feature("GevTimestampValueLow", cat, "Timestamp Value Low", 0, UINT32_MAX, 1, 0, AccessModeRO);
    high.cachable = false;
    low.cachable = false;
    high.readInt = [this] { return static_cast<int64_t>(regs_.latchedTicks >> 32); };
    low.readInt = [this] { return static_cast<int64_t>(regs_.latchedTicks & 0xFFFFFFFFu); };
    latch.invalidates = {&high, &low};
    // Latching samples the device clock once; High and Low then read that stored tick count until
    // the next latch, so both halves come from one instant.
    latch.afterWrite = [this] {
        regs_.latchedTicks = device_.ticksFromClockNs(device_.clockNsAt(SteadyClock::now()));
        return ZYT_SUCCESS;
    };
}

void Builder::buildPtp() {
    Node& cat = category("PtpControl", "PTP Control");
    std::vector<EnumEntry> states;
    // Entry values are positions in kPtpStates.
    for (size_t i = 0; i < kPtpStates.size(); ++i) {
        states.push_back({kPtpStates[i], static_cast<int64_t>(i)});
    }
    ptpStatus_ = &enumFeature("PtpStatus", cat, "PTP Status", states, 0, AccessModeRO);
    ptpStatus_->cachable = false;
    // Read live and not cachable, so the stored value 0 is never reported.
    ptpStatus_->readInt = [this] { return int64_t{device_.ptpState()}; };
    Node& offset = feature("PtpOffset", ZYT_PARAM_INT32, cat, "PTP Offset (ns)", AccessModeRO);
    offset.minValue = INT32_MIN;
    offset.maxValue = INT32_MAX;
    offset.cachable = false;
    // Reports 0 unless the device is a PTP slave.
    offset.readInt = [this] {
        return device_.ptpState() == CameraDescription::kPtpSlave ? int64_t{device_.ptpOffsetNs()} : 0;
    };
    // Written by the client; plan() joins the two halves into the gate time when acquisition
    // starts.
    gateHigh_ = &uint32Feature("PtpAcquisitionGateTimeHigh", cat, "PTP Gate Time High", 0, UINT32_MAX, 1, 0);
    gateLow_ = &uint32Feature("PtpAcquisitionGateTimeLow", cat, "PTP Gate Time Low", 0, UINT32_MAX, 1, 0);
}

void Builder::buildExtra() {
    if (camera_.extraFeatures == 0) {
        return;
    }
    Node& cat = category("ExtraControl", "Extra Control");
    // Names run Extra1 up to ExtraN, each a plain 0..1000 integer without hooks.
    for (uint32_t i = 1; i <= camera_.extraFeatures; ++i) {
        const std::string name = "Extra" + std::to_string(i);
        uint32Feature(name.c_str(), cat, name.c_str(), 0, 1000, 1, 0);
    }
}

// range holds min, max and inc. Clearing minFn, maxFn and incFn makes the configured range fixed,
// so Width would lose its offset-dependent maximum; readInt stays. The current value is clamped
// into the new range but not aligned to inc. Hidden nodes cannot be found, so naming an omitted
// feature only logs a warning.
void Builder::applyRanges() {
    for (const auto& [name, range] : camera_.featureRanges) {
        Node* node = map_.find(name);
        if (node == nullptr || (node->type != ZYT_PARAM_UINT32 && node->type != ZYT_PARAM_INT32)) {
            spdlog::warn("[quorvane-sim] featureRanges: \"{}\" is no integer feature of camera {}", name,
                         camera_.serial);
            continue;
        }
        node->minFn = nullptr;
        node->maxFn = nullptr;
        node->incFn = nullptr;
        node->minValue = range[0];
        node->maxValue = range[1];
        node->incValue = range[2];
        node->intValue = std::clamp(node->intValue, range[0], range[1]);
    }
}

} // namespace

// Reverse of the kPtpStates order: "Slave" gives 3; any other text, including a different letter
// case, gives -1.
int32_t CameraDescription::ptpStateIndex(const std::string& status) {
    for (size_t i = 0; i < kPtpStates.size(); ++i) {
        if (status == kPtpStates[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Matches the configured name exactly; any other name counts as natural order.
ZYT_LINE_ORDER CameraDescription::sensorOrder(const quorvane_sim::RigCamera& camera) {
    if (camera.lineOrder == "GSPINT4521") {
        return ZYT_LINE_ORDER_GSPINT4521;
    }
    if (camera.lineOrder == "IMX661") {
        return ZYT_LINE_ORDER_IMX661;
    }
    return ZYT_LINE_ORDER_NATURAL;
}

// Bin is looked up by name, so a hidden Bin yields null and the sensor's own order.
ZYT_LINE_ORDER CameraDescription::currentLineOrder(const SimDevice& device, const NodeMap& map) {
    const ZYT_LINE_ORDER sensor = sensorOrder(device.config());
    const Node* bin = map.find("Bin");
    if (sensor == ZYT_LINE_ORDER_GSPINT4521 && bin != nullptr && bin->intValue != 0) {
        return ZYT_LINE_ORDER_GSPINT4521_BIN;
    }
    return sensor;
}

// Registers are reset before the builder takes its reference, so the LUT and matrix it fills start
// from Registers' defaults; the builder is stored in the map because the hooks capture it.
std::shared_ptr<NodeMap> CameraDescription::build(SimDevice& device) {
    auto map = std::make_shared<NodeMap>();
    device.registers_ = SimDevice::Registers{};
    auto builder = std::make_shared<Builder>(device, *map);
    builder->build();
    map->keep(std::move(builder));
    return map;
}

} // namespace Quorvane::detail
