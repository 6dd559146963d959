// The capture controller's life (drivers, status thread, closing every camera), its camera registry and the
// system requests. Its other requests are in CaptureControllerStorage.cpp, CaptureControllerExport.cpp,
// CaptureControllerLists.cpp and CaptureControllerRecording.cpp; the System Status thread in
// SystemStatus.cpp.

#include "control/CaptureController.h"
#include "control/AdminLink.h"
#include "control/AdminServiceClient.h"
#include "control/Version.h"
#include "files/FrameFiles.h"
#include "frames/ServerMessages.h"
#include "host/HostInfo.h"
#include "media/CudaDriver.h"
#include "platform/os/Paths.h"
#include "tessel/GeneralUtility.h"

#include <LmpPlugin/SystemMessageQueue.h>
#include <Quorvane/QuorvaneCamera.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <mutex>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>

namespace {

// Read once, at construction, by readRingBufferFactor; the value is handed to every camera that
// addCamera creates afterwards.
constexpr const char* kRingBufferFactorVariable = "MELLANOX_RINGBUFF_FACTOR";
constexpr int32_t kDefaultRingBufferFactor = 18;
// The factor is a shift of the staging ring's capacity; beyond 18 the ring would outgrow any GPU.
constexpr int32_t kMaxRingBufferFactor = 18;

// Serial-number texts of discovered devices: decimal, leading blanks allowed, stops at the first non-digit.
// A device that reports no serial at all is listed as serial 0, so the operator still sees it. Any other
// text without digits, or a number beyond 32 bits, gives nothing: such a device is skipped and never
// matches a valid serial.
std::optional<tessel::serial_id_t> serialOfText(const std::string& text) {
    // The "no serial reported" case. strtoull on an empty text would report no digits, so it is
    // mapped to 0 before the parse.
    if (text.empty()) {
        return tessel::serial_id_t{0};
    }
    char* end = nullptr;
    // strtoull sets errno only on overflow, so it is cleared first; otherwise a leftover ERANGE
    // from an earlier call would reject a valid serial.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Worked cases: "  42abc" gives 42; "abc" leaves end at the start and gives nothing;
    // "4294967296" exceeds UINT32_MAX and gives nothing.
    if (end == text.c_str() || errno == ERANGE || value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<tessel::serial_id_t>(value);
}

} // namespace

// --- life --------------------------------------------------------------------------------------------------

CCaptureController::CCaptureController()
    : adminClient_(std::make_unique<CAdminServiceClient>(adminServiceAddress())) {
    // The NIC driver controller is created in every case. A failed API load only warns, and
    // getCameraConfig checks isInitialized before asking it about adapters.
    nicDriver_ = makeNicDriverController();
    if (!nicDriver_->loadDriverApi()) {
        spdlog::warn("Failed to initialize ZYT NIC driver. Any ZYT NICs on the system will not be detected");
    }
    // A function-local static once_flag loads the CUDA driver at most once per process, however
    // many controllers are built; later constructors only check whether it loaded.
    static std::once_flag cudaOnce;
    std::call_once(cudaOnce, [] { loadCudaDriver(); });
    if (!isCudaDriverLoaded()) {
        spdlog::warn(
            "Failed to intialize the CUDA driver. Any CUDA devices on the system will not be detected");
    }
    // Must precede any addCamera, which passes ringBufferFactor_ to each new camera.
    ringBufferFactor_ = readRingBufferFactor();
    // The thread reads the NIC driver controller from its first pass on, so it starts only once that exists.
    statusThread_ = std::jthread([this](std::stop_token stop) { systemStatusLoop(stop); });
}

CCaptureController::~CCaptureController() {
    // Every camera is closed first, in parallel, while the status thread still runs.
    removeAllCameras();
    // The stop and join are done here rather than left to the jthread's destructor, so that the
    // thread has ended before nicDriver_ is reset below; members would only be destroyed after
    // this body.
    statusThread_.request_stop();
    if (statusThread_.joinable()) {
        statusThread_.join();
    }
    nicDriver_.reset();
}

int32_t CCaptureController::readRingBufferFactor() {
    const std::string text = GeneralUtility::GetEnvVar(kRingBufferFactorVariable);
    // An unset or empty variable gives the default of 18.
    if (text.empty()) {
        spdlog::warn(
            "The environment variable {} failed to return! Default value of {} will be used for ring buffer "
            "factor!",
            kRingBufferFactorVariable, kDefaultRingBufferFactor);
        return kDefaultRingBufferFactor;
    }
    int32_t factor = kDefaultRingBufferFactor;
    try {
        // stoi parses a leading number and ignores the rest, so "12abc" gives 12; text with no
        // leading number, or beyond int range, throws and falls back to 18.
        factor = std::stoi(text);
    } catch (const std::exception&) {
        spdlog::warn(
            "Failed to convert the ring buffer factor of \"{}\" from the environment variable {}. Default "
            "value of {} will be used!",
            text, kRingBufferFactorVariable, kDefaultRingBufferFactor);
        return kDefaultRingBufferFactor;
    }
    // Example: 25 is clamped to 18 and -3 to 0, each with a warning naming both values.
    if (factor < 0 || factor > kMaxRingBufferFactor) {
        const int32_t clamped = std::clamp(factor, 0, kMaxRingBufferFactor);
        spdlog::warn(
            "The ring buffer factor {} from the environment variable {} is outside 0 to {}. {} will be used!",
            factor, kRingBufferFactorVariable, kMaxRingBufferFactor, clamped);
        return clamped;
    }
    return factor;
}

void CCaptureController::removeAllCameras() {
    spdlog::stopwatch watch;
    // One thread per close, so closing N cameras takes about as long as the slowest close rather
    // than the sum.
    std::vector<std::future<int32_t>> closes;
    closes.reserve(cameras_.size());
    for (const auto& camera : cameras_) {
        // The lambda borrows the unique_ptr by reference, which holds because every future is read
        // before cameras_ is cleared.
        closes.push_back(std::async(std::launch::async, [&camera] { return camera->close(); }));
    }
    for (auto& close : closes) {
        try {
            // An exception from one close is logged, and the remaining closes are still waited
            // for; the close's return code is discarded.
            close.get();
        } catch (const std::exception& e) {
            spdlog::error("Closing a camera failed: {}", e.what());
        }
    }
    // The cameras are destroyed only after every close has ended.
    cameras_.clear();
    spdlog::debug("Time to close camera list: {} s", watch);
}

// --- camera registry ---------------------------------------------------------------------------------------

CZytCamera* CCaptureController::getCamera(tessel::serial_id_t serial) {
    // Linear search by serial. The pointer stays owned by cameras_ and is valid only until that
    // camera is removed.
    const auto found = std::find_if(cameras_.begin(), cameras_.end(),
                                    [serial](const auto& camera) { return camera->getId() == serial; });
    return found == cameras_.end() ? nullptr : found->get();
}

bool CCaptureController::hasCamera(tessel::serial_id_t serial) {
    return getCamera(serial) != nullptr;
}

bool CCaptureController::removeCameraBySerial(tessel::serial_id_t serial) {
    // Removes every camera with the serial, destroying each; true when at least one was removed.
    return std::erase_if(cameras_, [serial](const auto& camera) { return camera->getId() == serial; }) > 0;
}

tessel::Error CCaptureController::removeCamera(tessel::serial_id_t serial) {
    // An unknown serial is not an error: the removal's result is ignored and SUCCESS is returned
    // in every case.
    removeCameraBySerial(serial);
    return tessel::SUCCESS;
}

tessel::Error CCaptureController::resetAllCamerasErrors() {
    for (const auto& camera : cameras_) {
        camera->resetErrors();
    }
    return tessel::SUCCESS;
}

tessel::OpenCameraResponseInfo CCaptureController::openCamera(tessel::OpenCameraRequestInfo request) {
    tessel::OpenCameraResponseInfo response;
    response.serial = request.serial;
    // The device must be in the latest discovery snapshot. An unknown serial fails with
    // CAM_NOT_FOUND before the registry is touched.
    const auto device = findDiscoveredDevice(request.serial);
    if (!device) {
        response.result = tessel::Result(tessel::CAM_NOT_FOUND, "");
        return response;
    }
    CZytCamera* camera = nullptr;
    {
        // Replacing a registered camera, the limit check and the insertion are one step; the open itself runs
        // outside, so that the cameras of a list open in parallel.
        std::lock_guard lock(registryLock_);
        // Reopening closes the camera first, which waits for every frame its recording still has queued:
        // refused at once, as a second start of that recording is.
        const auto registered = std::find_if(cameras_.begin(), cameras_.end(), [&request](const auto& c) {
            return c->getId() == request.serial;
        });
        if (registered != cameras_.end() && (*registered)->isRecording()) {
            const std::string reason = fmt::format(
                "Camera {} is recording. Stop the recording before opening it again", request.serial);
            spdlog::error(reason);
            response.result = tessel::Result(tessel::PERMISSION, reason);
            return response;
        }
        // A camera already registered under this serial that is not recording is replaced. It is
        // removed before the size check, so reopening one of kMaxCameras cameras still succeeds.
        removeCameraBySerial(request.serial);
        if (cameras_.size() >= tessel::kMaxCameras) {
            spdlog::error("Cannot add camera, system already contains {} cameras. Max cameras allowed is {}",
                          cameras_.size(), tessel::kMaxCameras);
            response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
            return response;
        }
        // addCamera appends, so back() is the new camera; the raw pointer is kept for the open
        // below.
        addCamera(request.serial);
        camera = cameras_.back().get();
        spdlog::info("Camera {} added to the system", request.serial);
    }
    // The frame-size fields are filled whether or not the open succeeded; callers tell the outcome
    // from response.result.
    response.result = camera->open(*device, request.configuration, true);
    const auto [maxHeight, maxWidth] = camera->getMaxFrameSize();
    // The pair is height first, then width, each narrowed to int32_t.
    response.maxHeight = static_cast<int32_t>(maxHeight);
    response.maxWidth = static_cast<int32_t>(maxWidth);
    return response;
}

// Each camera gets a directory-link callback that captures the raw admin client pointer. The
// client therefore has to outlive the cameras, and the destructor body clears cameras_ before the
// members are destroyed.
void CCaptureController::addCamera(tessel::serial_id_t serial) {
    cameras_.push_back(std::make_unique<CZytCamera>(
        serial,
        [client = adminClient_.get()](DirLinkParam param) {
            return adminLinkDirectoryContents(*client, param);
        },
        &pluginManager_, ringBufferFactor_));
}

std::optional<GigEVisionDeviceInfo> CCaptureController::findDiscoveredDevice(tessel::serial_id_t serial) {
    std::vector<GigEVisionDeviceInfo> devices;
    {
        std::shared_lock lock(discoveredDevicesLock_);
        // The snapshot is copied under the shared lock and searched after the lock is released, so
        // no lock is held while serial texts are parsed.
        devices = discoveredDevices_;
    }
    for (const auto& device : devices) {
        // A device whose serial text does not parse never matches, and one reporting no serial
        // matches serial 0. The first match in discovery order is returned.
        if (serialOfText(tessel::readText(device.SerialNumber)) == serial) {
            return device;
        }
    }
    return std::nullopt;
}

// --- system ------------------------------------------------------------------------------------------------

void CCaptureController::getSystemInfo(tessel::ServerHostInfo& info) {
    GeneralUtility::CopyStringToCharArray(server::kCameraSdkCompileVersion, info.sdkVersion);
    GeneralUtility::CopyStringToCharArray(server::cameraSdkRuntimeVersion(), info.sdkRuntimeVersion);
    // Cut to its field, a long path would name some other folder: one that does not fit is reported as none.
    const std::string home = platform::os::homeFolder().string();
    // The strict < also rejects a path exactly as long as the field.
    GeneralUtility::CopyStringToCharArray(home.size() < sizeof info.homeDirectory ? home : std::string{},
                                          info.homeDirectory);
    info.isUnix = platform::os::kIsUnix;
    // hardware_concurrency returns 0 when it cannot tell, which is then reported as 0 cores.
    info.coreCount = static_cast<int32_t>(std::thread::hardware_concurrency());
    info.numaNodes.assign(GeneralUtility::GetNumaNodes());
    info.cudaDetected = isCudaDriverLoaded();
    spdlog::debug("System info: unix {}, home directory {}, {} cores, {} NUMA nodes, CUDA detected {}",
                  info.isUnix, tessel::readText(info.homeDirectory), info.coreCount, info.numaNodes.size(),
                  info.cudaDetected);
}

tessel::Result CCaptureController::setCpuPerformanceScaling(bool enable) {
    spdlog::debug("Is CPU performance mode enabled: {}", enable);
    // The flag is only logged: nothing is changed, and SUCCESS is returned whatever is asked.
    spdlog::info("CPU performance scaling is NOT supported on windows!");
    return tessel::Result(tessel::SUCCESS, "");
}

void CCaptureController::getStatus(tessel::SystemStatus& status) {
    std::vector<tessel::THUMBNAIL_CAMERA_STATUS> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera->getStatus());
    }
    status.cameras.assign(cameras);
    // The three load figures are read together under hostLoadLock_.
    std::shared_lock lock(hostLoadLock_);
    status.cpuUsage = hostLoad_.cpuPercent;
    status.memoryAvailable = hostLoad_.availableMemoryMiB;
    status.memoryTotal = hostLoad_.totalMemoryMiB;
}

void CCaptureController::getSystemDevices(tessel::SystemDeviceInfo& devices) {
    std::shared_lock lock(systemDevicesLock_);
    // The whole device info is copied under a shared lock. systemDevices_ is dereferenced, so it
    // must be set before the first call.
    devices = *systemDevices_;
}
tessel::Result CCaptureController::getSystemMessages(std::vector<tessel::SystemMessage>& messages,
                                                     bool& moreAvailable) {
    constexpr auto kMax = static_cast<int32_t>(tessel::kMaxSystemMessages);
    // Cleared first, so a call never appends to the messages of an earlier one.
    messages.clear();
    LmpPlugin::GetMessages(kMax, messages, moreAvailable);
    // The server's own messages wait until the plug-ins' queue has been emptied.
    if (!moreAvailable) {
        std::vector<tessel::SystemMessage> own;
        // The server's queue gets only the room left, so with a limit of N and 30 plug-in messages
        // at most N − 30 of its own are taken; moreAvailable then carries the server queue's
        // answer.
        serverMessageQueue().GetMessages(kMax - static_cast<int32_t>(messages.size()), own, moreAvailable);
        messages.insert(messages.end(), own.begin(), own.end());
    }
    return tessel::Result(tessel::SUCCESS, "");
}
std::vector<tessel::CameraDiscoveryInfo> CCaptureController::getCameraConfig() {
    std::vector<GigEVisionDeviceInfo> devices;
    {
        std::shared_lock lock(discoveredDevicesLock_);
        devices = discoveredDevices_;
    }
    std::vector<tessel::CameraDiscoveryInfo> entries;
    for (const auto& device : devices) {
        const auto serial = serialOfText(tessel::readText(device.SerialNumber));
        // Such devices are left out of the list; a device with no serial text is listed as serial
        // 0.
        if (!serial) {
            spdlog::warn("Skipping discovered device with serial number text '{}'",
                         tessel::readText(device.SerialNumber));
            continue;
        }
        tessel::CameraDiscoveryInfo entry;
        entry.camera.serial = *serial;
        GeneralUtility::CopyStringToCharArray(device.IpAddress, entry.camera.ip);
        GeneralUtility::CopyStringToCharArray(device.SubnetMask, entry.camera.mask);
        GeneralUtility::CopyStringToCharArray(device.ModelName, entry.modelName);
        GeneralUtility::CopyStringToCharArray(device.MacAddress, entry.macAddress);
        // For an adapter on one of the maker's NICs, the driver supplies the port name. Otherwise,
        // and also when the driver did not load, the adapter's own name is used.
        if (nicDriver_->isInitialized() && nicDriver_->isZytNic(device.Adapter)) {
            const auto port = nicDriver_->detectNic(device.Adapter);
            if (!port) {
                continue; // a camera behind one of the maker's ports that the driver does not know
            }
            GeneralUtility::CopyStringToCharArray(port->device.portName(port->port), entry.nicName);
        } else {
            GeneralUtility::CopyStringToCharArray(device.Adapter.Name, entry.nicName);
        }
        entries.push_back(entry);
    }
    return entries;
}
tessel::Error CCaptureController::forceUnopenedCameraIp(const tessel::CameraIpInfo& request) {
    // A registered camera in any state but Closed refuses the change with PERMISSION. An
    // unregistered serial goes ahead.
    if (const auto* camera = getCamera(request.serial); camera != nullptr && camera->getState() != Closed) {
        return tessel::PERMISSION;
    }
    // The camera is addressed by the MAC derived from its serial, so it need not be open.
    const std::string mac = GeneralUtility::MacFromSerial(request.serial);
    const std::string ip = tessel::readText(request.ip);
    const std::string mask = tessel::readText(request.mask);
    if (ZYT_ForceIPEx(mac.c_str(), ip.c_str(), mask.c_str(), "0.0.0.0", nullptr) != 0) {
        spdlog::error("Camera serial number: {}, MAC address: {}, could not force ip to {}/{}",
                      request.serial, mac, ip, mask);
        return tessel::CAM_IP;
    }
    spdlog::info("Camera serial number: {}, MAC address: {}, ip forced to {}/{}", request.serial, mac, ip,
                 mask);
    return tessel::SUCCESS;
}

tessel::Error CCaptureController::forceCameraReboot(tessel::serial_id_t serial) {
    // The camera is addressed by its serial text. Any nonzero SDK result maps to GENERAL and is
    // logged with the raw code at info level.
    const std::string serialText = GeneralUtility::SerialToString(serial);
    const auto result = ZYT_ForceReboot(serialText.c_str(), nullptr);
    if (result != 0) {
        spdlog::info("Zyt error {} forcing reboot for camera {}", static_cast<int32_t>(result), serialText);
        return tessel::GENERAL;
    }
    spdlog::info("Forced reboot for camera {} executed successfully", serialText);
    return tessel::SUCCESS;
}

tessel::CameraCapsResponseInfo CCaptureController::getCameraCaps(tessel::serial_id_t serial) {
    tessel::CameraCapsResponseInfo caps;
    caps.serial = serial;
    // Caps come only from a registered camera. An unknown serial answers OUT_OF_RANGE, and
    // supportsLineReorder is not set here.
    if (auto* camera = getCamera(serial)) {
        caps.error = tessel::SUCCESS;
        caps.supportsLineReorder = camera->hasLineReorder();
    } else {
        caps.error = tessel::OUT_OF_RANGE;
    }
    return caps;
}
