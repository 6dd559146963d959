/*
 * Drives one GigE Vision camera through the ZYT SDK. open connects, optionally makes the current
 * IP persistent, and opens the stream on the stream CPU. It then reads the geometry, allocates and
 * queues the frame buffers, builds the GPU ring and the line reorder, starts the streaming thread
 * and registers GenICam node callbacks, closing the camera again on any failure after it
 * connected. close reverses this: it stops recording, preview, acquisition and the streaming
 * thread before releasing buffers and closing stream and camera under cameraLock_. The atomic
 * state gates the public calls, and status, update status and record info each have their own lock
 * so that request threads can read them while frames flow.
 */
#include "camera/ZytCamera.h"

#include "files/FrameFiles.h"
#include "host/HostInfo.h"
#include "media/ImagePreviewProcessor.h"
#include "media/Thumbnail.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <Quorvane/QuorvaneGigEVision.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRgb12 = 0x0230001A;
constexpr uint32_t kBayerGr8 = 0x01080008;
// Adapters of this PCI vendor have little memory for frame buffers: fewer buffers, smaller when needed.
constexpr int32_t kSmallBufferAdapter = 5313;
constexpr std::size_t kSmallBufferCount = 20;
constexpr std::size_t kBufferCount = 500;
// The reduced buffers, tried only for the small-buffer adapter after an out-of-memory failure, are
// 8-bit Bayer at this size instead of RGB12 at the maximum size.
constexpr uint32_t kReducedWidth = 7920;
constexpr uint32_t kReducedHeight = 6004;
// Set on the camera in open, before it connects.
constexpr uint32_t kHeartbeatRetries = 5;

} // namespace

// A value outside the enum gives Unknown.
const char* cameraStateName(CameraState state) {
    switch (state) {
    case Closed:
        return "Closed";
    case Updating:
        return "Updating";
    case Open:
        return "Open";
    case Streaming:
        return "Streaming";
    }
    return "Unknown";
}

// Each callback adds its own node name to the set it shares with the camera; a node that changes
// several times is recorded once.
void CZytCamera::GenICamNodeCallbackImpl::NodeChanged(const Quorvane::CQuorvaneGenICamNodeT& /*node*/) {
    changedNames_.insert(name_);
}

CZytCamera::CZytCamera(tessel::serial_id_t serial, DirLinkFunction linkDirectories, PluginManager* plugins,
                       int32_t ringBufferFactor)
    : serial_(serial), dispatcher_(static_cast<int32_t>(serial)), ringBufferFactor_(ringBufferFactor),
      linkDirectories_(std::move(linkDirectories)), plugins_(plugins) {
    status_.setCameraId(static_cast<int32_t>(serial));
    pacer_.clear();
    recordInfo_.taskProcessingTime = -1;
    // The update status is zeroed byte by byte, so getUpdateStatus returns all zeros until an
    // update writes it.
    std::memset(static_cast<void*>(&updateStatus_), 0, sizeof(updateStatus_));
}

CZytCamera::~CZytCamera() {
    log(spdlog::level::debug, "~CZytCamera()");
    if (getState() != Closed) {
        close();
    }
    registeredNodes_.clear();
    // An update that refused the close above is waited for here, before anything it uses goes.
    if (updateThread_.joinable()) {
        updateThread_.request_stop();
        updateThread_.join();
    }
    // After a completed close the thread is no longer joinable and this does nothing; it matters
    // when close was refused.
    stopStreamingThread();
}

void CZytCamera::setState(CameraState state) {
    const CameraState previous = state_.load();
    // An equal state is neither logged nor stored again.
    if (previous == state) {
        return;
    }
    log(spdlog::level::debug, "Change from state {} to {}", cameraStateName(previous),
        cameraStateName(state));
    state_.store(state);
}

uint32_t CZytCamera::getFrameRate() const {
    const auto state = getState();
    // The geometry is the one cached by open; 0 while Closed or Updating.
    return (state == Open || state == Streaming) ? geometry_.frameRate : 0;
}

std::pair<uint32_t, uint32_t> CZytCamera::getMaxFrameSize() const {
    const auto state = getState();
    if (state != Open && state != Streaming) {
        return {0, 0};
    }
    // Height comes first, then width.
    return {geometry_.maxHeight, geometry_.maxWidth};
}

tessel::Result CZytCamera::open(const GigEVisionDeviceInfo& device,
                                const tessel::CAMERA_CONFIGURATION& settings, bool makeIpPersistent) {
    // Only a closed camera can be opened; any other state gets PERMISSION with an empty message.
    if (getState() != Closed) {
        return tessel::Result(tessel::PERMISSION, "");
    }
    // cameraLock_ is held to the end of open, including the change to Open, so getStatus cannot
    // read the camera while it is half set up.
    std::lock_guard lock(cameraLock_);
    settings_ = settings;
    vendor_ = tessel::readText(device.ManufacturerName);
    model_ = tessel::readText(device.ModelName);
    // The PCI vendor id of the network adapter, 0 when the adapter reports no PCI info; it chooses
    // the buffer count and the reduced-buffer retry below.
    adapterKind_ =
        device.Adapter.PciInfo != nullptr ? static_cast<int32_t>(device.Adapter.PciInfo->VendorId) : 0;
    previewActive_ = false;
    recording_ = false;
    status_.reset();

    camera_.MaintenanceMode = false;
    // The SDK hands this object back to connectionLost as its context, so the camera object must
    // outlive the connection.
    camera_.SetConnectionCallBackFunc(&CZytCamera::connectionLost, this);
    camera_.HeartbeatRetries = kHeartbeatRetries;
    camera_.PacketResend = false;
    gpuId_ = settings_.gpuDeviceId;
    gpuOn_ = gpuId_ >= 0;
    gpuDirectOn_ = settings_.gpuDirect;
    gpuRingFactor_ = settings_.ringBufferFactor;
    // A negative GPU id turns GPU processing off; the SDK gets the device for GPUDirect only when
    // GPUDirect is on, otherwise -1.
    camera_.GpuDirectDevice = gpuDirectOn_ ? gpuId_ : -1;
    log(spdlog::level::info, "GPU {}. GPUDirect {}. GPU Device ID: {}", gpuOn_ ? "enabled" : "disabled",
        gpuDirectOn_ ? "enabled" : "disabled", gpuId_);

    const std::string xmlPath = tessel::readText(settings_.xmlPath);
    if (!xmlPath.empty()) {
        log(spdlog::level::info, "Opening camera with xml located at {}", xmlPath);
    }
    // An empty xml path is passed as null, not as an empty string.
    const ZYT_ERROR opened = ZYT_CameraOpen(&camera_, &device, xmlPath.empty() ? nullptr : xmlPath.c_str());
    if (opened != ZYT_SUCCESS) {
        log(spdlog::level::err, "Problem opening camera, ZYT_CameraOpen returned {}", opened);
        // A wrong subnet gets its own result code, separate from other open failures.
        if (opened == ZYT_ERR_WRONG_SUBNET) {
            return tessel::Result(tessel::CAM_WRONG_SUBNET, "Wrong subnet");
        }
        return tessel::Result(tessel::CAM_OPEN,
                              fmt::format("Problem opening camera, ZYT_CameraOpen returned {}", opened));
    }
    log(spdlog::level::debug, "Current ip {}", tessel::readText(device.IpAddress));

    // The persistent IP is checked only after the camera opened; a failure closes it again.
    if (makeIpPersistent) {
        if (const int32_t r = checkPersistentIp(device); r != 0) {
            ZYT_CameraClose(&camera_);
            return errorResult(r, "Problem setting persistent IP address. Closing.");
        }
    }

    // The SDK starts its stream threads on the calling thread's CPUs: give them the stream CPU.
    const uint64_t streamMask = GeneralUtility::CoreMask(static_cast<uint32_t>(settings_.streamCpu));
    // SetThreadAffinity returns the mask it replaced; with a previous mask of 0 nothing is
    // restored and 0 is logged.
    const uint64_t previousMask = GeneralUtility::SetThreadAffinity(streamMask);
    log(spdlog::level::debug, "Original thread affinity list ({}), streaming thread affinity {}",
        GeneralUtility::MaskToString(previousMask), settings_.streamCpu);
    // The stream opens while this thread runs on the stream CPU, and the old mask is put back
    // right after, whatever the result.
    const ZYT_ERROR streamOpened = ZYT_CameraOpenStream(&camera_);
    const uint64_t replacedMask = previousMask != 0 ? GeneralUtility::SetThreadAffinity(previousMask) : 0;
    log(spdlog::level::debug, "ZYT_CameraOpenStream thread affinity list ({})",
        GeneralUtility::MaskToString(replacedMask));
    if (streamOpened != ZYT_SUCCESS) {
        ZYT_CameraClose(&camera_);
        return errorResult(tessel::CAM_OPEN,
                           "Problem opening camera stream, closing camera. ZYT_CameraOpenStream returned {}",
                           streamOpened);
    }

    // Fills geometry_, which sizes the buffers below and the status rates later.
    if (!readCameraDimensions()) {
        ZYT_CameraClose(&camera_);
        return errorResult(tessel::CAM_GVCP, "Problem getting essential camera parameters. Closing camera");
    }
    log(spdlog::level::debug,
        "Opening camera with dimensions: {}W x {}H, Max: {}W x {}H; Frame Rate: {}; Pixel Format: {}",
        geometry_.width, geometry_.height, geometry_.maxWidth, geometry_.maxHeight, geometry_.frameRate,
        geometry_.pixelFormat.load());

    // Example: an adapter of vendor 5313 gets 20 buffers, any other adapter 500; each is sized for
    // RGB12 at the maximum width and height.
    const std::size_t count = adapterKind_ == kSmallBufferAdapter ? kSmallBufferCount : kBufferCount;
    frameBuffers_.resize(count);
    std::size_t ready = 0;
    for (; ready < count; ++ready) {
        auto& buffer = frameBuffers_[ready];
        buffer.SetFrame(kRgb12, geometry_.maxWidth, geometry_.maxHeight);
        ZYT_ERROR allocated = ZYT_AllocateFrameBuffer(&camera_, &buffer, ZYT_BUFFER_STREAM);
        // Only the small-buffer adapter retries, once, with the reduced Bayer buffer; other
        // adapters stop at the first failed allocation.
        if (allocated == ZYT_ERR_OUT_OF_MEMORY && adapterKind_ == kSmallBufferAdapter) {
            buffer.SetFrame(kBayerGr8, kReducedWidth, kReducedHeight);
            log(spdlog::level::debug, "Allocating reduced size image buffer.");
            allocated = ZYT_AllocateFrameBuffer(&camera_, &buffer, ZYT_BUFFER_STREAM);
        }
        if (allocated != ZYT_SUCCESS) {
            log(spdlog::level::err, "Allocating ZYT frames buffers failed {}", allocated);
            // ready stays below count, and the check after the loop releases buffers 0 .. ready-1;
            // the buffer that failed to allocate is not released.
            break;
        }
        ZYT_ERROR queued = ZYT_SUCCESS;
        {
            // streamLock_ is held only for the queue call itself.
            std::lock_guard streamLock(streamLock_);
            queued = ZYT_CameraQueueFrame(&camera_, &buffer);
        }
        if (queued != ZYT_SUCCESS) {
            log(spdlog::level::err, "Queueing allocated ZYT frames buffers failed");
            // This buffer was allocated but never queued: it is released with the others.
            ++ready;
            // Example: a failure queueing buffer 3 releases buffers 0 .. 3, the three queued ones
            // and this one.
            releaseFrameBuffers(ready);
            ZYT_CameraClose(&camera_);
            return errorResult(tessel::NOMEM, "Failed to allocate and queue frame buffers. Closing camera");
        }
    }
    if (ready < count) {
        releaseFrameBuffers(ready);
        ZYT_CameraClose(&camera_);
        return errorResult(tessel::NOMEM, "Failed to allocate and queue frame buffers. Closing camera");
    }

    // The GPU ring is built only when GPU processing is on without GPUDirect; with GPUDirect the
    // SDK was given the device above.
    if (gpuOn_ && !gpuDirectOn_) {
        try {
            // The ring must hold two frames of the current, not the maximum, geometry; a factor
            // too small for that is an INVALID setting, not a memory failure.
            GpuRingBuffer::checkHoldsTwoFrames(
                gpuRingFactor_, GeneralUtility::FrameSizeInBytes(geometry_.width, geometry_.height,
                                                                 geometry_.pixelFormat.load()));
        } catch (const std::exception& e) {
            // Every buffer was allocated and queued by now, so all of them are released.
            releaseFrameBuffers(count);
            ZYT_CameraClose(&camera_);
            return errorResult(tessel::INVALID, "{} Closing camera.", e.what());
        }
        try {
            gpuRing_ = std::make_unique<GpuRingBuffer>(gpuId_, gpuRingFactor_);
        } catch (const std::exception& e) {
            releaseFrameBuffers(count);
            ZYT_CameraClose(&camera_);
            return errorResult(
                tessel::NOMEM,
                "Failed to allocate memory for ring buffer with a factor of {} in the GPU. Closing "
                "camera. {}",
                gpuRingFactor_, e.what());
        }
    }

    // The streaming thread gets the session number as it stands at its start, 0 after every open.
    session_ = 0;
    status_.setOpen(true);
    // The line reorder is built before the streaming thread starts (the Part starts the thread first): the
    // thread reads it, and nothing may change it under the thread's feet.
    lineReorder_ = LineReorder(&camera_, gpuId_, static_cast<uint32_t>(settings_.streamCpu),
                               static_cast<int32_t>(count));
    // Reordering needs both an active reorder for this camera and the setting; an inactive reorder
    // object is still kept.
    lineReorderOn_ = lineReorder_.isActive() && settings_.reorderLines;
    // The thread captures this object and the session; it runs until stopStreamingThread requests
    // a stop and joins it.
    streamingThread_ = std::jthread(
        [this, session = session_.load()](std::stop_token stop) { streamingThread(stop, session); });
    // The thread is pinned to the same stream CPU mask the SDK's stream threads got; failing to
    // pin only warns.
    if (GeneralUtility::SetThreadAffinityMask(streamingThread_.native_handle(), streamMask) == 0) {
        log(spdlog::level::warn, "Could not pin the streaming thread to CPU {}", settings_.streamCpu);
    }
    // Registers callbacks for every feature under the GenICam root, walking down through the
    // categories.
    registerNodeCallbacks(camera_.GetGENiCAMRoot());
    // The state becomes Open last, so Open-gated calls never see a half-opened camera.
    setState(Open);
    log(spdlog::level::info, "Camera opened successfully");
    return tessel::Result(tessel::SUCCESS, "");
}

void CZytCamera::releaseFrameBuffers(std::size_t count) {
    // The count is clamped to the buffers that exist; callers pass how many were allocated.
    for (std::size_t i = 0; i < std::min(count, frameBuffers_.size()); ++i) {
        ZYT_ReleaseFrameBuffer(&camera_, &frameBuffers_[i]);
    }
}

bool CZytCamera::readCameraDimensions() {
    // Reads the offsets, sets them to 0, reads width, height, their maxima, frame rate and pixel
    // format, then writes nonzero offsets back, so the maxima are read with no offset applied.
    auto readOffset = [this](const char* name) {
        uint32_t value = 0;
        if (const ZYT_ERROR e = ZYT_CameraGetUInt32(&camera_, name, &value); e != ZYT_SUCCESS) {
            // An unreadable offset is logged and taken as 0, which also skips restoring it below.
            log(spdlog::level::warn,
                "Failed to get parameter \"{}\" for camera dimensions. The default value will be used: {}. "
                "ZYT_ERROR: {}",
                name, 0, e);
            return uint32_t{0};
        }
        return value;
    };
    const uint32_t offsetX = readOffset("OffsetX");
    // OffsetY is written only when ImageFormatControl lists it; OffsetX is always written.
    bool hasOffsetY = false;
    const auto category = camera_.GetNodeByName("ImageFormatControl");
    if (category.IsValid()) {
        try {
            for (const auto& feature : category.GetCategoryFeatures()) {
                char name[64] = {};
                feature.Name(name, sizeof(name));
                // A feature name is compared as read into this 64-byte buffer; an error while
                // listing features only warns and leaves OffsetY unlisted.
                hasOffsetY = hasOffsetY || std::strcmp(name, "OffsetY") == 0;
            }
        } catch (const std::exception& e) {
            log(spdlog::level::warn, "Failed to read the features of ImageFormatControl: {}", e.what());
        }
    }
    // OffsetY is read whether or not it is listed; a failed read gives 0 with a warning.
    const uint32_t offsetY = readOffset("OffsetY");

    for (const char* name : {"OffsetX", "OffsetY"}) {
        if (std::strcmp(name, "OffsetY") == 0 && !hasOffsetY) {
            continue;
        }
        // An offset that cannot be set to 0 fails the whole read, and open then closes the camera.
        if (const ZYT_ERROR e = ZYT_CameraSetUInt32(&camera_, name, 0); e != ZYT_SUCCESS) {
            log(spdlog::level::err,
                "Failed to set parameter \"{}\" to 0 for camera dimensions. ZYT_ERROR: {}", name, e);
            return false;
        }
    }

    struct Read {
        const char* name;
        ZYT_ERROR (*get)(Quorvane::CQuorvaneCamera*, const char*, uint32_t*);
        uint32_t* target;
    };
    // Each entry names the feature, the SDK getter for its current value or maximum, and the
    // geometry field it fills; the first failure stops the reads.
    const Read reads[] = {
        {"Width", ZYT_CameraGetUInt32, &geometry_.width},
        {"Width", ZYT_CameraGetUInt32Max, &geometry_.maxWidth},
        {"Height", ZYT_CameraGetUInt32, &geometry_.height},
        {"Height", ZYT_CameraGetUInt32Max, &geometry_.maxHeight},
        {"FrameRate", ZYT_CameraGetUInt32, &geometry_.frameRate},
    };
    for (const auto& read : reads) {
        if (const ZYT_ERROR e = read.get(&camera_, read.name, read.target); e != ZYT_SUCCESS) {
            log(spdlog::level::err, "Failed to get parameter \"{}\" for camera dimensions. ZYT_ERROR: {}",
                read.name, e);
            return false;
        }
    }
    char pixelFormat[64] = {};
    if (const ZYT_ERROR e =
            ZYT_CameraGetEnumString(&camera_, "PixelFormat", pixelFormat, sizeof(pixelFormat));
        e != ZYT_SUCCESS) {
        log(spdlog::level::err, "Failed to get parameter \"{}\" for camera dimensions. ZYT_ERROR: {}",
            "PixelFormat", e);
        return false;
    }
    // A format name with no known code gives 0, and RGB12 is used in its place.
    uint32_t code = tessel::pixelFormatCode(tessel::readText(pixelFormat));
    if (code == 0) {
        log(spdlog::level::warn,
            "Failed to parse pixel format \"{}\" to Pelvox format for camera dimensions. The default pixel "
            "format "
            "GVSP_PIX_RGB12 ({}) will be used instead. ZYT_ERROR: {}",
            tessel::readText(pixelFormat), kRgb12, 0);
        code = kRgb12;
    }
    geometry_.pixelFormat.store(code);

    // Offsets are restored only when nonzero; a failed restore is logged but the read still
    // succeeds with that offset left at 0.
    if (offsetX != 0) {
        if (const ZYT_ERROR e = ZYT_CameraSetUInt32(&camera_, "OffsetX", offsetX); e != ZYT_SUCCESS) {
            log(spdlog::level::err,
                "Failed to set parameter \"{}\" to {} for camera dimensions. ZYT_ERROR: {}", "OffsetX",
                offsetX, e);
        }
    }
    if (offsetY != 0 && hasOffsetY) {
        if (const ZYT_ERROR e = ZYT_CameraSetUInt32(&camera_, "OffsetY", offsetY); e != ZYT_SUCCESS) {
            log(spdlog::level::warn,
                "Failed to set parameter \"{}\" to {} for camera dimensions. ZYT_ERROR: {}", "OffsetY",
                offsetY, e);
        }
    }
    return true;
}

// Returns 0 when the camera already holds the current address, mask and gateway as persistent, or
// when writing them succeeds; CAM_IP when the write fails.
int32_t CZytCamera::checkPersistentIp(const GigEVisionDeviceInfo& device) {
    bool dhcp = false, persistent = false;
    uint32_t ip = 0, mask = 0, gateway = 0;
    camera_.ReadIpConfigure(dhcp, persistent, ip, mask, gateway);
    const std::string storedIp = GeneralUtility::Ipv4ToString(ip);
    const std::string storedMask = GeneralUtility::Ipv4ToString(mask);
    const std::string storedGateway = GeneralUtility::Ipv4ToString(gateway);
    const std::string currentIp = tessel::readText(device.IpAddress);
    const std::string currentMask = tessel::readText(device.SubnetMask);
    const std::string currentGateway = tessel::readText(device.DefaultGateway);
    const std::string serialText = tessel::readText(device.SerialNumber);
    // All four must match; a persistent setting with another gateway, for example, is written
    // again.
    if (persistent && storedIp == currentIp && storedMask == currentMask && storedGateway == currentGateway) {
        spdlog::debug("Persistent Ip already set to {}/{} for camera {}", currentIp, currentMask, serialText);
        return 0;
    }
    // Writes the address, mask and gateway the camera has now as its persistent ones.
    const ZYT_ERROR e =
        ZYT_IPConfig(&camera_, true, currentIp.c_str(), currentMask.c_str(), currentGateway.c_str());
    if (e != ZYT_SUCCESS) {
        spdlog::error("Problem setting persistent Ip set to {}/{} for camera {}, ZYT_IPConfig return {}",
                      currentIp, currentMask, serialText, e);
        return tessel::CAM_IP;
    }
    spdlog::info("Persistent Ip set to {}/{} for camera {}", currentIp, currentMask, serialText);
    return 0;
}

void CZytCamera::registerNodeCallbacks(const Quorvane::CQuorvaneGenICamNodeT& node) {
    // Categories are walked depth first; every other node gets its own callback object in
    // nodeCallbacks_. A node that throws is logged and skipped, and since each call catches its
    // own exceptions, its siblings are still registered.
    try {
        if (node.DataType() == ZYT_PARAM_CATEGORY) {
            for (const auto& feature : node.GetCategoryFeatures()) {
                registerNodeCallbacks(feature);
            }
            return;
        }
        char name[256] = {};
        node.Name(name, sizeof(name));
        nodeCallbacks_.push_back(std::make_unique<GenICamNodeCallbackImpl>(name, changedNames_));
        registeredNodes_.push_back(node);
        // The callback is registered on the stored copy, not on the argument, so the node it hangs
        // on lives as long as registeredNodes_ holds it.
        registeredNodes_.back().RegisterCallBack(nodeCallbacks_.back().get());
    } catch (const std::exception& e) {
        log(spdlog::level::warn, "Failed to register a node callback: {}", e.what());
    }
}

void CZytCamera::stopStreamingThread() {
    // A thread never started or already joined is skipped.
    if (streamingThread_.joinable()) {
        streamingThread_.request_stop();
        streamingThread_.join();
    }
}

int32_t CZytCamera::close() {
    const CameraState state = getState();
    // Returns 0 when closing or already closed, and PERMISSION while Updating.
    if (state == Closed) {
        return 0;
    }
    if (state == Updating) {
        log(spdlog::level::err, "Camera is updating, cannot close");
        return tessel::PERMISSION;
    }
    // Recording and preview stop before acquisition, and the streaming thread is joined before the
    // buffers it uses are released.
    if (recording_) {
        stopRecording();
    }
    if (previewActive_) {
        stopImagePreview();
    }
    stopAcquisition();
    stopStreamingThread();

    std::lock_guard lock(cameraLock_);
    // open reaches Open only with every buffer allocated and queued, so all of them are released.
    releaseFrameBuffers(frameBuffers_.size());
    gpuRing_.reset();
    if (const ZYT_ERROR e = ZYT_CameraCloseStream(&camera_); e != ZYT_SUCCESS) {
        log(spdlog::level::err, "Problem closing camera stream, ZYT_CameraCloseStream returned {}", e);
    }
    // The drop counters are logged before reset clears them.
    const auto counters = status_.get();
    log(spdlog::level::debug, "Dropped frames: {}, Missed saves: {}", counters.droppedFrames,
        counters.missedFrames);
    status_.reset();
    registeredNodes_.clear();
    const ZYT_ERROR closed = ZYT_CameraClose(&camera_);
    // A failed close is logged, yet the state still becomes Closed and 0 is returned.
    if (closed != ZYT_SUCCESS) {
        log(spdlog::level::err, "Problem disconnecting camera, ZYT_CameraClose returned {}", closed);
    }
    setState(Closed);
    if (closed == ZYT_SUCCESS) {
        log(spdlog::level::info, "Camera closed successfully.");
    }
    return 0;
}

void CZytCamera::connectionLost(void* context) {
    // Called by the SDK with this object as context; it only marks the status as not open and
    // logs, leaving the state as it was.
    auto* camera = static_cast<CZytCamera*>(context);
    camera->status_.setOpen(false);
    camera->log(spdlog::level::err, "Heartbeat timer expired");
}

CameraPtpStatus CZytCamera::readPtpStatus() {
    char text[32] = {};
    // Any failed read reports the unknown PTP status.
    return ZYT_CameraGetEnumString(&camera_, "PtpStatus", text, sizeof(text)) == ZYT_SUCCESS
               ? ptpStatusFromText(text)
               : PTP_STATUS_UNKNOWN;
}

tessel::THUMBNAIL_CAMERA_STATUS CZytCamera::getStatus() {
    const CameraState state = getState();
    // Outside Open and Streaming the last stored status is returned without touching the camera.
    if (state != Open && state != Streaming) {
        return status_.get();
    }
    // Read before the camera lock, so that the two locks are never held together here.
    const auto preview = state == Streaming ? previewSettings() : std::nullopt;
    std::lock_guard lock(cameraLock_);
    const CameraPtpStatus ptp = readPtpStatus();
    status_.setPtpStatus(ptp);
    std::optional<int32_t> offsetNs;
    // The offset is read only as a PTP slave; otherwise offsetNs stays empty and reportedPtpOffset
    // decides what is reported.
    if (ptp == PTP_STATUS_SLAVE) {
        int32_t offset = 0;
        if (ZYT_CameraGetInt32(&camera_, "PtpOffset", &offset) == ZYT_SUCCESS) {
            offsetNs = offset;
        }
    }
    status_.setPtpOffset(reportedPtpOffset(ptp, offsetNs));
    int32_t temperature = -1;
    // A failed read reports -1, whatever the call left in the variable.
    if (ZYT_CameraGetInt32(&camera_, "SensTemp", &temperature) != ZYT_SUCCESS) {
        temperature = -1;
    }
    status_.setSensorTemperature(temperature);
    const bool streaming = state == Streaming;
    // The stream rate is the geometry's bytes per second at the frame rate, in kilobits; 0 when
    // Open but not streaming.
    status_.setStreamKbps(
        kilobitsPerSecond(streaming ? streamBytesPerSecond(geometry_.width, geometry_.height,
                                                           geometry_.pixelFormat.load(), geometry_.frameRate)
                                    : 0));
    uint64_t previewBytes = 0;
    // The preview rate is computed only while streaming with preview settings present; a negative
    // maximum fps counts as 0.
    if (preview) {
        previewBytes = previewBytesPerSecond(
            geometry_.width, geometry_.height, thumbnailFormatOf(geometry_.pixelFormat.load()),
            preview->exponent, geometry_.frameRate, static_cast<uint32_t>(std::max(preview->maxFps, 0)));
    }
    status_.setPreviewKbps(kilobitsPerSecond(previewBytes));
    return status_.get();
}

tessel::FirmwareUpdateStatus CZytCamera::getUpdateStatus() {
    // Returns a copy taken under the shared lock.
    std::shared_lock lock(updateStatusLock_);
    return updateStatus_;
}

tessel::RecordingProgressUpdate CZytCamera::getCurrentRecordInfo() {
    tessel::RecordingProgressUpdate info;
    {
        std::shared_lock lock(recordInfoLock_);
        // The stored record info is copied under the shared lock; the lock is dropped before the
        // dispatcher is asked.
        info = recordInfo_;
    }
    // Saves end on the savers' threads, also after the last frame (when no frame updates the record info
    // any more): the count is read as it stands.
    if (recording_.load()) {
        // While recording, the dispatcher's saved count replaces the stored one whenever it has
        // one.
        if (const auto saved = dispatcher_.recordingFramesSaved()) {
            info.framesSaved = *saved;
        }
    }
    return info;
}

uint32_t CZytCamera::getRecordCountedFrames() {
    std::shared_lock lock(recordInfoLock_);
    return recordCountedFrames_;
}

int32_t CZytCamera::setPersistentIp(const char (&address)[16], const char (&mask)[16]) {
    // Refused while Open or Streaming, allowed when Closed or Updating; the gateway is written as
    // 0.0.0.0.
    const auto state = getState();
    if (state == Open || state == Streaming) {
        return tessel::PERMISSION;
    }
    const std::string ip = tessel::readText(address);
    const std::string subnet = tessel::readText(mask);
    std::lock_guard lock(cameraLock_);
    if (const ZYT_ERROR e = ZYT_IPConfig(&camera_, true, ip.c_str(), subnet.c_str(), "0.0.0.0");
        e != ZYT_SUCCESS) {
        log(spdlog::level::err, "Problem forcing ip to {}/{}. ZYT_IPConfig returned {}", ip, subnet, e);
        return tessel::CAM_IP;
    }
    log(spdlog::level::info, "IP forced to {}/{}", ip, subnet);
    return 0;
}
