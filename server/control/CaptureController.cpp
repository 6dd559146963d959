#include "control/CaptureController.h"
#include "control/AdminLink.h"
#include "control/AdminServiceClient.h"

#include "filesystem/FileSystemHelpers.h"
#include "control/RequestReplyServer.h"
#include "control/Version.h"
#include "frames/ServerMessages.h"
#include "media/CudaDriver.h"
#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"
#include "media/ThumbnailSenders.h"
#include "platform/os/Paths.h"
#include "recording/ImageExporter.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/FrameFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/HostInfo.h"

#include <LmpPlugin/SystemMessageQueue.h>
#include <Quorvane/QuorvaneCamera.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>

namespace {

constexpr const char* kRingBufferFactorVariable = "MELLANOX_RINGBUFF_FACTOR";
constexpr int32_t kDefaultRingBufferFactor = 18;
// The factor is a shift of the staging ring's capacity; beyond 18 the ring would outgrow any GPU.
constexpr int32_t kMaxRingBufferFactor = 18;

// Serial-number texts of discovered devices: decimal, leading blanks allowed, stops at the first non-digit.
// A text without digits or beyond 32 bits gives nothing, so such a device never matches a valid serial.
std::optional<tessel::serial_id_t> serialOfText(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || errno == ERANGE || value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<tessel::serial_id_t>(value);
}

} // namespace

// --- life
// ----------------------------------------------------------------------------------------------------

CCaptureController::CCaptureController()
    : adminClient_(std::make_unique<CAdminServiceClient>(adminServiceAddress())) {
    nicDriver_ = makeNicDriverController();
    if (!nicDriver_->loadDriverApi()) {
        spdlog::warn("Failed to initialize ZYT NIC driver. Any ZYT NICs on the system will not be detected");
    }
    static std::once_flag cudaOnce;
    std::call_once(cudaOnce, [] { loadCudaDriver(); });
    if (!isCudaDriverLoaded()) {
        spdlog::warn(
            "Failed to intialize the CUDA driver. Any CUDA devices on the system will not be detected");
    }
    ringBufferFactor_ = readRingBufferFactor();
    // The thread reads the NIC driver controller from its first pass on, so it starts only once that exists.
    statusThread_ = std::jthread([this](std::stop_token stop) { systemStatusLoop(stop); });
}

CCaptureController::~CCaptureController() {
    removeAllCameras();
    statusThread_.request_stop();
    if (statusThread_.joinable()) {
        statusThread_.join();
    }
    nicDriver_.reset();
}

int32_t CCaptureController::readRingBufferFactor() {
    const std::string text = GeneralUtility::GetEnvVar(kRingBufferFactorVariable);
    if (text.empty()) {
        spdlog::warn(
            "The environment variable {} failed to return! Default value of {} will be used for ring buffer "
            "factor!",
            kRingBufferFactorVariable, kDefaultRingBufferFactor);
        return kDefaultRingBufferFactor;
    }
    int32_t factor = kDefaultRingBufferFactor;
    try {
        factor = std::stoi(text);
    } catch (const std::exception&) {
        spdlog::warn(
            "Failed to convert the ring buffer factor of \"{}\" from the environment variable {}. Default "
            "value of {} will be used!",
            text, kRingBufferFactorVariable, kDefaultRingBufferFactor);
        return kDefaultRingBufferFactor;
    }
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
    std::vector<std::future<int32_t>> closes;
    closes.reserve(cameras_.size());
    for (const auto& camera : cameras_) {
        closes.push_back(std::async(std::launch::async, [&camera] { return camera->close(); }));
    }
    for (auto& close : closes) {
        try {
            close.get();
        } catch (const std::exception& e) {
            spdlog::error("Closing a camera failed: {}", e.what());
        }
    }
    cameras_.clear();
    spdlog::debug("Time to close camera list: {} s", watch);
}

// --- camera registry ---------------------------------------------------------------------------------------

CZytCamera* CCaptureController::getCamera(tessel::serial_id_t serial) {
    const auto found = std::find_if(cameras_.begin(), cameras_.end(),
                                    [serial](const auto& camera) { return camera->getId() == serial; });
    return found == cameras_.end() ? nullptr : found->get();
}

bool CCaptureController::hasCamera(tessel::serial_id_t serial) {
    return getCamera(serial) != nullptr;
}

bool CCaptureController::removeCameraBySerial(tessel::serial_id_t serial) {
    return std::erase_if(cameras_, [serial](const auto& camera) { return camera->getId() == serial; }) > 0;
}

tessel::Error CCaptureController::removeCamera(tessel::serial_id_t serial) {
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
        removeCameraBySerial(request.serial);
        if (cameras_.size() >= tessel::kMaxCameras) {
            spdlog::error("Cannot add camera, system already contains {} cameras. Max cameras allowed is {}",
                          cameras_.size(), tessel::kMaxCameras);
            response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
            return response;
        }
        addCamera(request.serial);
        camera = cameras_.back().get();
        spdlog::info("Camera {} added to the system", request.serial);
    }
    response.result = camera->open(*device, request.configuration, true);
    const auto [maxHeight, maxWidth] = camera->getMaxFrameSize();
    response.maxHeight = static_cast<int32_t>(maxHeight);
    response.maxWidth = static_cast<int32_t>(maxWidth);
    return response;
}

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
        devices = discoveredDevices_;
    }
    for (const auto& device : devices) {
        if (serialOfText(device.SerialNumber) == serial) {
            return device;
        }
    }
    return std::nullopt;
}

// --- system ------------------------------------------------------------------------------------------------

void CCaptureController::getSystemInfo(tessel::ServerHostInfo& info) {
    GeneralUtility::CopyStringToCharArray(server::kCameraSdkCompileVersion, info.sdkVersion);
    GeneralUtility::CopyStringToCharArray(server::cameraSdkRuntimeVersion(), info.sdkRuntimeVersion);
    GeneralUtility::CopyStringToCharArray(platform::os::homeFolder().string(), info.homeDirectory);
    info.isUnix = platform::os::kIsUnix;
    info.coreCount = static_cast<int32_t>(std::thread::hardware_concurrency());
    info.numaNodes.assign(GeneralUtility::GetNumaNodes());
    info.cudaDetected = isCudaDriverLoaded();
    spdlog::debug("System info: unix {}, home directory {}, {} cores, {} NUMA nodes, CUDA detected {}",
                  info.isUnix, tessel::readText(info.homeDirectory), info.coreCount, info.numaNodes.size(),
                  info.cudaDetected);
}

tessel::Result CCaptureController::setCpuPerformanceScaling(bool enable) {
    spdlog::debug("Is CPU performance mode enabled: {}", enable);
    spdlog::info("CPU performance scaling is NOT supported on windows!");
    return tessel::Result(tessel::SUCCESS, "");
}

void CCaptureController::getStatus(tessel::SystemStatus& status) {
    std::vector<tessel::THUMBNAIL_CAMERA_STATUS> cameras;
    for (const auto& camera : cameras_) {
        cameras.push_back(camera->getStatus());
    }
    status.cameras.assign(cameras);
    std::shared_lock lock(hostLoadLock_);
    status.cpuUsage = hostLoad_.cpuPercent;
    status.memoryAvailable = hostLoad_.availableMemoryMiB;
    status.memoryTotal = hostLoad_.totalMemoryMiB;
}

void CCaptureController::getSystemDevices(tessel::SystemDeviceInfo& devices) {
    std::shared_lock lock(systemDevicesLock_);
    devices = *systemDevices_;
}
tessel::Result CCaptureController::getSystemMessages(std::vector<tessel::SystemMessage>& messages,
                                                     bool& moreAvailable) {
    constexpr auto kMax = static_cast<int32_t>(tessel::kMaxSystemMessages);
    messages.clear();
    LmpPlugin::GetMessages(kMax, messages, moreAvailable);
    // The server's own messages wait until the plug-ins' queue has been emptied.
    if (!moreAvailable) {
        std::vector<tessel::SystemMessage> own;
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
        const auto serial = serialOfText(device.SerialNumber);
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
    if (const auto* camera = getCamera(request.serial); camera != nullptr && camera->getState() != Closed) {
        return tessel::PERMISSION;
    }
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
    if (auto* camera = getCamera(serial)) {
        caps.error = tessel::SUCCESS;
        caps.supportsLineReorder = camera->hasLineReorder();
    } else {
        caps.error = tessel::OUT_OF_RANGE;
    }
    return caps;
}

// --- storage -----------------------------------------------------------------------------------------------

// The server mounts nothing itself: volumes come and go through the system or the RAM-disk tool.
tessel::Error CCaptureController::mountStorageDevice(const tessel::StorageDeviceMount& device) {
    errno = ENOTSUP; // the text the log line carries
    spdlog::error("Problem mounting device {} at {} as type \"{}\". {}", tessel::readText(device.device),
                  tessel::readText(device.mountPoint), tessel::readText(device.fsType),
                  GeneralUtility::GetLastErrorText());
    return tessel::GENERAL;
}

tessel::Error CCaptureController::unmountStorageDevice(const tessel::StorageDeviceMount& device) {
    spdlog::error("Problem unmounting device {}", tessel::readText(device.device));
    return tessel::GENERAL;
}

tessel::Result CCaptureController::startFormatStorageDevice(const tessel::StorageDeviceMount& device) {
    spdlog::info(
        "Storage device {} formatting requested! File system type: {}. Mount point: {}. Is mounted: {}",
        tessel::readText(device.device), tessel::readText(device.fsType), tessel::readText(device.mountPoint),
        device.isMounted);
    constexpr const char* kRefusal = "Storage device formatting is NOT supported on Windows!";
    spdlog::error(kRefusal);
    return tessel::Result(tessel::NOT_SUPPORTED, kRefusal);
}

tessel::StorageDeviceFormatProgress
CCaptureController::getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device) {
    tessel::StorageDeviceFormatProgress progress;
    progress.result = tessel::Result(tessel::SUCCESS, "");
    progress.device = device;
    progress.inProgress = false;
    const std::string name = tessel::readText(device.device);
    const auto job = std::find_if(formatJobs_.begin(), formatJobs_.end(), [&name](const auto& formatter) {
        return formatter->getDevicePath() == name;
    });
    if (job == formatJobs_.end()) {
        const std::string text = fmt::format(
            "The storage device {} has NO formatter instantiated and therefore is not in progress!", name);
        spdlog::debug(text);
        progress.result = tessel::Result(tessel::GENERAL, text);
        return progress;
    }
    if ((*job)->getProgress()) {
        progress.inProgress = true;
        return progress;
    }
    spdlog::info("Storage device {} finished formatting", name);
    progress.result = (*job)->getStatus();
    formatJobs_.erase(job);
    return progress;
}

tessel::CreateRamDiskResponse CCaptureController::createRamDisk(const tessel::CreateRamDiskRequest& request) {
    tessel::CreateRamDiskResponse response;
    const std::string name = tessel::readText(request.name);
    const std::string mountPoint = tessel::readText(request.mountPoint);
    if (const auto device = createRamDiskDevice(request)) {
        spdlog::info("Created ram disk \"{}\" of size {} MB mounted at {}", name, request.sizeMB, mountPoint);
        response.device = *device;
        response.error = tessel::SUCCESS;
        return response;
    }
    spdlog::error("Failed to create ram disk \"{}\" of size {} MB mounted at {}", name, request.sizeMB,
                  mountPoint);
    GeneralUtility::CopyStringToCharArray(name, response.device.device);
    GeneralUtility::CopyStringToCharArray(defaultRamDiskFileSystem(), response.device.fsType);
    GeneralUtility::CopyStringToCharArray(mountPoint, response.device.mountPoint);
    response.device.isMounted = false;
    response.device.isFormatted = true;
    response.error = tessel::CREATE;
    return response;
}

std::vector<tessel::DeletePathResponseInfo>
CCaptureController::deleteDirectories(std::span<const tessel::DeletePathRequestInfo> paths) {
    std::vector<tessel::DeletePathResponseInfo> results;
    results.reserve(paths.size());
    for (const auto& request : paths) {
        const std::filesystem::path path = tessel::readText(request.path);
        tessel::DeletePathResponseInfo entry;
        GeneralUtility::CopyStringToCharArray(path.string(), entry.path);
        bool removed = false;
        if (const auto refusal =
                fs_helpers::emptyDirectoryRefusal(tessel::readText(request.path), sizeof request.path)) {
            spdlog::error("Refusing to delete the contents of {}: {}", path.string(), *refusal);
        } else {
            removed = fs_helpers::emptyDirectory(path);
        }
        entry.error = removed ? tessel::SUCCESS : tessel::FILE_IO;
        if (removed) {
            spdlog::info("Directory {} deleted", path.string());
        } else {
            spdlog::warn("Problem deleting directory {}", path.string());
        }
        results.push_back(entry);
    }
    return results;
}

// --- export, plug-ins, firmware, network -------------------------------------------------------------------

namespace {

// An entry's destination is the client's, joined below the job's export path; it must not climb out of it
// (an absolute path or a ".." would put files anywhere the server may write).
bool staysBelowExportPath(const std::filesystem::path& relative) {
    if (relative.has_root_path()) {
        return false;
    }
    return std::none_of(relative.begin(), relative.end(),
                        [](const std::filesystem::path& part) { return part == ".."; });
}

bool sameEntry(const tessel::ExportError& error, const recording::ExportEntry& entry) {
    return tessel::readText(error.source) == entry.sourcePath.string().substr(0, sizeof(error.source) - 1) &&
           tessel::readText(error.destination) ==
               entry.destinationPath.string().substr(0, sizeof(error.destination) - 1);
}

} // namespace

std::vector<tessel::ExportError> CCaptureController::exportImages(const tessel::ExportJob& job) {
    if (job.entries.empty()) {
        return {};
    }
    const std::filesystem::path root(tessel::readText(job.exportPath));
    spdlog::debug("Localized export destination path: {}", root.string());

    std::vector<recording::ExportEntry> entries;
    // Per request entry: the refusal of a destination outside the export path, or nothing when it was queued.
    std::vector<std::optional<tessel::ExportError>> outside;
    for (const ExportJobEntry& requested : job.entries) {
        recording::ExportEntry entry;
        entry.sourcePath = tessel::readText(requested.paths.source);
        const std::filesystem::path relative(tessel::readText(requested.paths.destination));
        entry.destinationPath = root / relative;
        if (!staysBelowExportPath(relative)) {
            spdlog::error("Export destination {} is outside the export path {}", relative.string(),
                          root.string());
            tessel::ExportError refused;
            GeneralUtility::CopyStringToCharArray(entry.sourcePath.string(), refused.source);
            GeneralUtility::CopyStringToCharArray(entry.destinationPath.string(), refused.destination);
            refused.error = tessel::INVALID;
            outside.emplace_back(refused);
            continue;
        }
        entry.ranges.assign(requested.ranges.begin(), requested.ranges.end());
        entry.format = job.format;
        entries.push_back(std::move(entry));
        outside.emplace_back(std::nullopt);
    }

    const std::vector<tessel::ExportError> refusedByExporter = exporter_->queueExport(entries);
    // Both lists follow the request's order; merge them back into it.
    std::vector<tessel::ExportError> errors;
    std::size_t next = 0;
    std::size_t queued = 0;
    for (const auto& refused : outside) {
        if (refused) {
            errors.push_back(*refused);
            continue;
        }
        if (next < refusedByExporter.size() && sameEntry(refusedByExporter[next], entries[queued])) {
            errors.push_back(refusedByExporter[next++]);
        }
        ++queued;
    }
    for (; next < refusedByExporter.size(); ++next) {
        errors.push_back(refusedByExporter[next]);
    }
    spdlog::info("Export jobs enqueued with {} errors", errors.size());
    return errors;
}

tessel::Error CCaptureController::cancelExport() {
    exporter_->cancel();
    return tessel::SUCCESS;
}

void CCaptureController::getExportProgress(ExportProgressResponseInfo& progress) {
    exporter_->getProgress(progress);
}
tessel::Result CCaptureController::getPlugins(std::vector<tessel::PluginInfo>& plugins) {
    plugins.clear();
    try {
        pluginManager_.detectPlugins();
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Failed to load plugins: {}", e.what());
        spdlog::error(text);
        return tessel::Result(tessel::GENERAL, text);
    }
    try {
        plugins = pluginManager_.getPluginInfos();
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Failed to get plugin info: {}", e.what());
        spdlog::error(text);
        return tessel::Result(tessel::GENERAL, text);
    }
    // The reply has room for the first ones only.
    if (plugins.size() > tessel::kMaxPlugins) {
        plugins.resize(tessel::kMaxPlugins);
    }
    return tessel::Result(tessel::SUCCESS, "");
}

tessel::Result CCaptureController::uploadPlugin(const std::string& path) {
    try {
        pluginManager_.uploadPlugin(std::filesystem::path(path));
    } catch (const std::exception& e) {
        return tessel::Result(tessel::INVALID, fmt::format("Failed uploading plugin: {}", e.what()));
    }
    return tessel::Result(tessel::SUCCESS, "");
}
tessel::FirmwareUpdateResponseInfo
CCaptureController::startFirmwareUpdate(const FirmwareUpdateRequestInfo& request) {
    tessel::FirmwareUpdateResponseInfo response;
    std::memset(static_cast<void*>(&response), 0, sizeof(response));
    response.fileInfo.type = request.fileInfo.type;
    std::memcpy(response.fileInfo.path, request.fileInfo.path, sizeof(response.fileInfo.path));
    // Started one after the other: each camera runs its update on a thread of its own.
    for (const tessel::serial_id_t serial : request.cameras) {
        if (CZytCamera* camera = getCamera(serial); camera != nullptr) {
            response.results.push_back(camera->startFirmwareUpdate(request.fileInfo));
        } else {
            response.results.push_back(tessel::ResponseInfo{tessel::OUT_OF_RANGE, serial});
        }
    }
    return response;
}
void CCaptureController::setNicConfig(const tessel::SetNicConfigRequestList& request,
                                      tessel::SetNicConfigResponseList& response) {
    response.clear();
    for (const auto& entry : request) {
        response.push_back(configureNic(entry));
    }
}

tessel::SetNicConfigResponse CCaptureController::configureNic(const tessel::SetNicConfigRequest& entry) {
    tessel::SetNicConfigResponse response;
    response.error = tessel::GENERAL;
    GeneralUtility::CopyStringToCharArray(entry.name, response.request.name);
    std::memcpy(response.request.ip, entry.ip, sizeof entry.ip);
    std::memcpy(response.request.netmask, entry.netmask, sizeof entry.netmask);
    response.request.mtu = entry.mtu;

    const std::string name = tessel::readText(entry.name);
    const std::string ip = tessel::readText(entry.ip);
    const std::string netmask = tessel::readText(entry.netmask);
    const std::string configured =
        fmt::format("Nic {} configured with ip {}/{}, mtu = {}", name, ip, netmask, entry.mtu);
    const std::string problem =
        fmt::format("Problem configuring Nic {} with ip {}/{}, mtu = {}", name, ip, netmask, entry.mtu);

    bool success = false;
    std::string text;
    if (nicDriver_->isInitialized() && nicDriver_->findNicByName(name)) {
        success = nicDriver_->configureIp(name, ip, netmask, entry.mtu);
        text = success ? configured : problem;
    } else {
        // Interfaces the maker's driver does not know (other makers' adapters) are the system's own: only the
        // administration service may change them.
        const InterfaceConfigResult result = adminClient_->configureInterface(name, ip, netmask, entry.mtu);
        success = result.success;
        text = result.message;
    }
    if (success) {
        response.error = tessel::SUCCESS;
        spdlog::debug(text);
    } else {
        spdlog::warn(text);
    }
    return response;
}

// --- camera lists ------------------------------------------------------------------------------------------

std::vector<tessel::OpenCameraResponseInfo>
CCaptureController::openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests) {
    spdlog::stopwatch watch;
    // openCamera replaces a registered camera of the same serial, so two tasks for one serial would destroy
    // the camera the other is still opening: a serial named again shares the task of its first entry.
    std::vector<std::future<tessel::OpenCameraResponseInfo>> opens;
    opens.reserve(requests.size());
    std::vector<std::size_t> taskOfEntry;
    taskOfEntry.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto first =
            std::find_if(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(i),
                         [&](const auto& earlier) { return earlier.serial == requests[i].serial; });
        if (first != requests.begin() + static_cast<std::ptrdiff_t>(i)) {
            taskOfEntry.push_back(taskOfEntry[static_cast<std::size_t>(first - requests.begin())]);
            continue;
        }
        taskOfEntry.push_back(opens.size());
        opens.push_back(
            std::async(std::launch::async, [this, request = requests[i]] { return openCamera(request); }));
    }
    std::vector<tessel::OpenCameraResponseInfo> results;
    results.reserve(opens.size());
    for (auto& open : opens) {
        results.push_back(open.get());
    }
    std::vector<tessel::OpenCameraResponseInfo> responses;
    responses.reserve(requests.size());
    for (const std::size_t task : taskOfEntry) {
        responses.push_back(results[task]);
    }
    spdlog::debug("Time to open camera list: {} s", watch);
    return responses;
}

std::vector<tessel::SetParametersResponseInfo>
CCaptureController::setParametersBroadcast(const BroadcastParametersRequestInfo& request) {
    const std::span<const tessel::serial_id_t> serials{request.cameras.begin(), request.cameras.end()};
    const std::span<const tessel::CAMERA_PARAMETER> parameters{request.parameters.begin(),
                                                               request.parameters.end()};
    std::vector<tessel::SetParametersResponseInfo> responses(serials.size());
    std::vector<std::pair<std::size_t, std::future<tessel::SetParametersResponseInfo>>> sets;
    sets.reserve(serials.size());
    for (std::size_t i = 0; i < serials.size(); ++i) {
        if (CZytCamera* camera = getCamera(serials[i]); camera != nullptr) {
            // The parameters live in the request thread's record until every task has been waited for below.
            sets.emplace_back(i, std::async(std::launch::async, [camera, parameters] {
                                  return camera->setParameters(parameters);
                              }));
        } else {
            responses[i].error = tessel::OUT_OF_RANGE;
        }
    }
    for (auto& [index, set] : sets) {
        responses[index] = set.get();
    }
    return responses;
}

std::vector<tessel::StreamingResponseInfo>
CCaptureController::startStreamingList(std::span<const tessel::StreamingRequestInfo> requests) {
    spdlog::stopwatch watch;
    std::vector<tessel::StreamingResponseInfo> responses;
    responses.reserve(requests.size());
    std::vector<std::future<tessel::StreamingResponseInfo>> starts;
    for (const auto& request : requests) {
        CZytCamera* camera = getCamera(request.serial);
        if (camera == nullptr) {
            tessel::StreamingResponseInfo unknown;
            unknown.result = tessel::Result(tessel::OUT_OF_RANGE, "");
            unknown.serial = request.serial;
            unknown.ptpGated = false;
            responses.push_back(unknown);
            continue;
        }
        starts.push_back(
            std::async(std::launch::async, [camera, &request] { return camera->startStreaming(request); }));
    }
    for (auto& start : starts) {
        responses.push_back(start.get());
    }
    spdlog::debug("Time to start camera list streaming: {} s", watch);
    return responses;
}

std::vector<tessel::StopStreamingResponseInfo>
CCaptureController::stopStreamingList(std::span<const tessel::serial_id_t> serials) {
    spdlog::stopwatch watch;
    std::vector<tessel::StopStreamingResponseInfo> responses;
    responses.reserve(serials.size());
    std::vector<std::future<tessel::StopStreamingResponseInfo>> stops;
    for (const tessel::serial_id_t serial : serials) {
        CZytCamera* camera = getCamera(serial);
        if (camera == nullptr) {
            tessel::StopStreamingResponseInfo unknown;
            unknown.error = tessel::OUT_OF_RANGE;
            unknown.serial = serial;
            responses.push_back(unknown);
            continue;
        }
        stops.push_back(std::async(std::launch::async, [camera] { return camera->stopStreaming(); }));
    }
    for (auto& stop : stops) {
        responses.push_back(stop.get());
    }
    spdlog::debug("Time to stop camera list streaming: {} s", watch);
    return responses;
}

std::vector<tessel::ResponseInfo> CCaptureController::setLut(std::span<const tessel::serial_id_t> serials,
                                                             std::span<const uint32_t> lut) {
    std::vector<std::future<tessel::ResponseInfo>> sets;
    sets.reserve(serials.size());
    for (const tessel::serial_id_t serial : serials) {
        sets.push_back(std::async(std::launch::async,
                                  [this, serial, table = std::vector<uint32_t>(lut.begin(), lut.end())] {
                                      return setCameraLut(serial, table);
                                  }));
    }
    std::vector<tessel::ResponseInfo> responses;
    responses.reserve(serials.size());
    for (auto& set : sets) {
        responses.push_back(set.get());
    }
    return responses;
}

tessel::ResponseInfo CCaptureController::setCameraLut(tessel::serial_id_t serial,
                                                      std::span<const uint32_t> lut) {
    tessel::ResponseInfo response;
    if (CZytCamera* camera = getCamera(serial); camera != nullptr) {
        response.error = static_cast<tessel::Error>(camera->setLut(lut));
        response.serial = camera->getId();
    } else {
        response.error = tessel::OUT_OF_RANGE;
        response.serial = serial;
    }
    return response;
}

// --- recording, playback, pipeline -------------------------------------------------------------------------

tessel::StartRecordingResponseInfo
CCaptureController::startRecord(const tessel::StartRecordingRequestInfo& request) {
    if (CZytCamera* camera = getCamera(request.streaming.serial); camera != nullptr) {
        return camera->startRecording(request);
    }
    tessel::StartRecordingResponseInfo response;
    response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
    response.serial = request.streaming.serial;
    response.ptpGated = false;
    return response;
}

std::vector<tessel::StartRecordingResponseInfo>
CCaptureController::startRecordList(std::span<const tessel::StartRecordingRequestInfo> requests) {
    spdlog::stopwatch watch;
    std::vector<std::future<tessel::StartRecordingResponseInfo>> starts;
    starts.reserve(requests.size());
    for (const auto& request : requests) {
        // The request lives in the request thread's record until every task has been waited for below.
        starts.push_back(std::async(std::launch::async, [this, &request] { return startRecord(request); }));
    }
    std::vector<tessel::StartRecordingResponseInfo> responses;
    responses.reserve(requests.size());
    for (auto& start : starts) {
        responses.push_back(start.get());
    }
    spdlog::debug("Time start recording for camera list: {} s", watch);
    return responses;
}

std::vector<tessel::StopRecordingResponseInfo>
CCaptureController::stopRecordList(std::span<const tessel::serial_id_t> serials) {
    spdlog::stopwatch watch;
    std::vector<tessel::StopRecordingResponseInfo> responses;
    responses.reserve(serials.size());
    std::vector<std::future<tessel::StopRecordingResponseInfo>> stops;
    for (const tessel::serial_id_t serial : serials) {
        CZytCamera* camera = getCamera(serial);
        if (camera == nullptr) {
            tessel::StopRecordingResponseInfo unknown;
            unknown.error = tessel::OUT_OF_RANGE;
            unknown.serial = serial;
            responses.push_back(unknown);
            continue;
        }
        stops.push_back(std::async(std::launch::async, [camera] { return camera->stopRecording(); }));
    }
    for (auto& stop : stops) {
        responses.push_back(stop.get());
    }
    spdlog::debug("Time stop recording for camera list: {} s", watch);
    return responses;
}

std::vector<tessel::GetRecordLimitInfoResponseInfo>
CCaptureController::getRecordLimitInfoList(std::span<const tessel::serial_id_t> serials) {
    std::vector<tessel::GetRecordLimitInfoResponseInfo> responses;
    responses.reserve(serials.size());
    for (const tessel::serial_id_t serial : serials) {
        tessel::GetRecordLimitInfoResponseInfo response;
        response.serial = serial;
        if (CZytCamera* camera = getCamera(serial); camera != nullptr) {
            response.frameRate = static_cast<int32_t>(camera->getFrameRate());
            response.framesSaved = camera->getCurrentRecordInfo().framesSaved;
            response.result = tessel::Result(tessel::SUCCESS, "");
        } else {
            response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
        }
        responses.push_back(response);
    }
    return responses;
}

std::vector<tessel::SetRecordLimitResponseInfo>
CCaptureController::setRecordLimitList(std::span<const tessel::SetRecordLimitRequestInfo> requests) {
    std::vector<tessel::SetRecordLimitResponseInfo> responses;
    responses.reserve(requests.size());
    for (const auto& request : requests) {
        tessel::SetRecordLimitResponseInfo response;
        response.serial = request.serial;
        if (CZytCamera* camera = getCamera(request.serial); camera != nullptr) {
            spdlog::debug("Setting record limit for camera {} to {}. fps: {}, current framecount: {}",
                          request.serial, request.recordLimit, camera->getFrameRate(),
                          camera->getCurrentRecordInfo().framesSaved);
            camera->setRecordLimit(request.recordLimit);
            response.error = tessel::SUCCESS;
        } else {
            response.error = tessel::OUT_OF_RANGE;
        }
        responses.push_back(response);
    }
    return responses;
}
tessel::Error CCaptureController::getRecordFrames(const GetRecordedFrameRequestInfo& request,
                                                  CRequestReplyServer& server) {
    const std::filesystem::path directory = tessel::readText(request.rootPath);
    // Every refusal is one reply with a zero record; nothing follows it.
    const auto refuse = [&server](tessel::Error error) {
        server.sendRecordFramesReply(error, ImageDimensions{});
        return error;
    };

    const auto metadata = recording::readRecordingMetadata(directory);
    // A description whose geometry cannot be a frame is as unusable as a missing one; its numbers are never
    // used to size anything.
    const auto frameBytes = metadata ? recording::recordedFrameBytes(*metadata) : std::nullopt;
    if (!frameBytes) {
        spdlog::error("Problem reading metadata file from location: {} ", directory.string());
        return refuse(tessel::NOT_EXIST);
    }
    if (request.frameId >= metadata->countFrames) {
        return refuse(tessel::OUT_OF_RANGE);
    }
    const std::filesystem::path framePath = recording::rawFramePath(directory, request.frameId);
    std::error_code fileError;
    if (!std::filesystem::exists(framePath, fileError)) {
        spdlog::error("Image file {} does not exist ", framePath.string());
        return refuse(tessel::NOT_EXIST);
    }

    // Only a file of exactly the frame's size holds the frame: a shorter one would go out padded with zeros
    // as if it were the image. The size is checked before the frame buffer is allocated.
    spdlog::stopwatch watch;
    std::unique_ptr<uint8_t[]> frame;
    uint32_t bytesRead = 0;
    const uintmax_t fileBytes = std::filesystem::file_size(framePath, fileError);
    if (!fileError && fileBytes == *frameBytes && *frameBytes > 0 && *frameBytes <= UINT32_MAX) {
        frame = std::make_unique<uint8_t[]>(*frameBytes);
        bytesRead =
            GeneralUtility::ReadFileToBuffer(framePath, frame.get(), static_cast<uint32_t>(*frameBytes));
    }
    spdlog::trace("Time to read {} was {}", framePath.string(), watch);
    if (frame == nullptr || bytesRead != *frameBytes) {
        spdlog::error("Problem reading image file {}", framePath.string());
        return refuse(tessel::FILE_IO);
    }

    const ThumbnailImageInfo frameInfo{metadata->height, metadata->width,
                                       static_cast<uint32_t>(metadata->pixelFormat)};
    const auto exponent = static_cast<int32_t>(request.imageFactor);
    ThumbnailDecimator decimator(metadata->width, metadata->height);
    ThumbnailImageInfo thumbnail;
    try {
        thumbnail = decimator.decimate(frame.get(), frameInfo, exponent);
    } catch (const ThumbnailException& e) {
        spdlog::error("Problem converting image of format {}. {}", metadata->pixelFormat, e.what());
        return refuse(tessel::INVALID);
    }
    frame.reset();

    // Recorded frames go out with session and sequence 0, no times and no boxes.
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, thumbnail.byteSize());
    THUMBNAIL_HEADER::fill(packet, decimator.getBuffer(), thumbnail, exponent,
                           static_cast<int32_t>(request.frameId), 0, 0, nullptr);
    const ImageDimensions dimensions{thumbnail.height, thumbnail.width, thumbnail.pixelFormat};
    if (server.sendRecordFramesReply(tessel::SUCCESS, dimensions) != 0) {
        return tessel::CONNECTION_RESET;
    }
    const int32_t sent = sendThumbnailTcp(server, packet);
    THUMBNAIL_HEADER::freePackets(packet);
    return sent == 0 ? tessel::SUCCESS : tessel::CONNECTION_RESET;
}
int32_t CCaptureController::startPlayback(const StartPlaybackRequestInfo& request,
                                          const std::string& clientAddress) {
    return playback_.startPlayback(clientAddress, request);
}
tessel::Error CCaptureController::stopPlayback() {
    playback_.stopPlayback();
    return tessel::SUCCESS;
}
// The reply carries the session id, so the client can tell the frames of the new session apart.
int32_t CCaptureController::changePlayback(const ChangePlaybackRequestInfo& request) {
    return playback_.changePlayback(request).first;
}
tessel::StartPipelineResponseInfo
CCaptureController::startPipeline(const tessel::StartPipelineRequestInfo& request) {
    tessel::StartPipelineResponseInfo response(tessel::GENERAL, "");
    if (request.size > sizeof(request.json)) {
        // The size comes from the client; parsing it as given would read past the record.
        const std::string text =
            fmt::format("Pipeline description of {} bytes exceeds the {} bytes of the request", request.size,
                        sizeof(request.json));
        spdlog::error(text);
        return tessel::StartPipelineResponseInfo(tessel::OUT_OF_RANGE, text);
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        // Only checked: the server does not build or run pipelines.
        const auto pipeline =
            nlohmann::json::parse(request.json, request.json + request.size, nullptr, true, false);
        static_cast<void>(pipeline);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        spdlog::info("Parsed pipeline {}ms. JSON size: {} bytes",
                     std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000,
                     request.size);
        response = tessel::StartPipelineResponseInfo(tessel::SUCCESS, "");
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Error parsing json for starting pipeline. {}", e.what());
        spdlog::error(text);
        response = tessel::StartPipelineResponseInfo(tessel::FILE_IO, text);
    }
    return response;
}
