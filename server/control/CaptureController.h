#pragma once
// The server's back end for one client connection: owns every camera and machine resource the connection
// uses and offers one operation per request. Lives exactly as long as the connection. Each section below is
// defined in the source file it names.

#include "camera/ZytCamera.h"
#include "control/NicDriverController.h"
#include "control/StorageDevices.h"
#include "media/PluginManager.h"
#include "recording/ImageExporter.h"
#include "recording/PlaybackStreamer.h"
#include "tessel/Records.h"

#include <Quorvane/QuorvaneGigEVision.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class CAdminServiceClient;
class CRequestReplyServer;
namespace control {
enum class ReplyOrder;
}

class CCaptureController {
public:
    // Starts the System Status thread and sets up the drivers; failures of those are logged, never raised.
    CCaptureController();
    ~CCaptureController();
    CCaptureController(const CCaptureController&) = delete;
    CCaptureController& operator=(const CCaptureController&) = delete;

    // --- camera registry (CaptureController.cpp) ---
    CZytCamera* getCamera(tessel::serial_id_t serial);
    bool hasCamera(tessel::serial_id_t serial);
    bool removeCameraBySerial(tessel::serial_id_t serial);
    tessel::Error removeCamera(tessel::serial_id_t serial);
    tessel::Error resetAllCamerasErrors();
    tessel::OpenCameraResponseInfo openCamera(tessel::OpenCameraRequestInfo request);
    // The device of that serial from the latest discovery.
    std::optional<GigEVisionDeviceInfo> findDiscoveredDevice(tessel::serial_id_t serial);
    // Handed to every camera: the ring-buffer factor of its GPU staging ring.
    int32_t ringBufferFactor() const { return ringBufferFactor_; }

    // --- system (CaptureController.cpp; the status thread in SystemStatus.cpp) ---
    void getSystemInfo(tessel::ServerHostInfo& info);
    tessel::Result setCpuPerformanceScaling(bool enable);
    void getStatus(tessel::SystemStatus& status);
    void getSystemDevices(tessel::SystemDeviceInfo& devices);
    tessel::Result getSystemMessages(std::vector<tessel::SystemMessage>& messages, bool& moreAvailable);
    std::vector<tessel::CameraDiscoveryInfo> getCameraConfig();
    tessel::Error forceUnopenedCameraIp(const tessel::CameraIpInfo& request);
    tessel::Error forceCameraReboot(tessel::serial_id_t serial);
    tessel::CameraCapsResponseInfo getCameraCaps(tessel::serial_id_t serial);

    // --- storage, RAM disks and deleting (CaptureControllerStorage.cpp) ---
    tessel::Error mountStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::Error unmountStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::Result startFormatStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::StorageDeviceFormatProgress
    getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device);
    tessel::CreateRamDiskResponse createRamDisk(const tessel::CreateRamDiskRequest& request);
    std::vector<tessel::DeletePathResponseInfo>
    deleteDirectories(std::span<const tessel::DeletePathRequestInfo> paths);

    // --- export, plug-ins, firmware, network (CaptureControllerExport.cpp) ---
    std::vector<tessel::ExportError> exportImages(const tessel::ExportJob& job);
    tessel::Error cancelExport();
    void getExportProgress(ExportProgressResponseInfo& progress);
    tessel::Result getPlugins(std::vector<tessel::PluginInfo>& plugins);
    tessel::Result uploadPlugin(const std::string& path);
    tessel::FirmwareUpdateResponseInfo startFirmwareUpdate(const FirmwareUpdateRequestInfo& request);
    void setNicConfig(const tessel::SetNicConfigRequestList& request,
                      tessel::SetNicConfigResponseList& response);

    // --- camera lists (CaptureControllerLists.cpp) ---
    std::vector<tessel::OpenCameraResponseInfo>
    openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests);
    std::vector<tessel::SetParametersResponseInfo>
    setParametersBroadcast(const BroadcastParametersRequestInfo& request);
    std::vector<tessel::StreamingResponseInfo>
    startStreamingList(std::span<const tessel::StreamingRequestInfo> requests);
    std::vector<tessel::StopStreamingResponseInfo>
    stopStreamingList(std::span<const tessel::serial_id_t> serials);
    std::vector<tessel::ResponseInfo> setLut(std::span<const tessel::serial_id_t> serials,
                                             std::span<const uint32_t> lut);

    // --- recording, recorded frames, playback, pipeline (CaptureControllerRecording.cpp) ---
    tessel::StartRecordingResponseInfo startRecord(const tessel::StartRecordingRequestInfo& request);
    std::vector<tessel::StartRecordingResponseInfo>
    startRecordList(std::span<const tessel::StartRecordingRequestInfo> requests);
    // failures, when given, gets "<serial>: <reason>" of every camera whose recording did not reach the disk
    // whole (some or all frames, or its metadata), joined by "; ", also when that stop succeeded.
    std::vector<tessel::StopRecordingResponseInfo>
    stopRecordList(std::span<const tessel::serial_id_t> serials, std::string* failures = nullptr);
    std::vector<tessel::GetRecordLimitInfoResponseInfo>
    getRecordLimitInfoList(std::span<const tessel::serial_id_t> serials);
    std::vector<tessel::SetRecordLimitResponseInfo>
    setRecordLimitList(std::span<const tessel::SetRecordLimitRequestInfo> requests);
    // Sends its own reply (and the image after it); returns the request's result.
    tessel::Error getRecordFrames(const GetRecordedFrameRequestInfo& request, CRequestReplyServer& server);
    int32_t startPlayback(const StartPlaybackRequestInfo& request, const std::string& clientAddress);
    tessel::Error stopPlayback();
    int32_t changePlayback(const ChangePlaybackRequestInfo& request);
    tessel::StartPipelineResponseInfo startPipeline(const tessel::StartPipelineRequestInfo& request);

private:
    struct HostLoad {
        int32_t cpuPercent = 0;
        uint64_t availableMemoryMiB = 0;
        uint64_t totalMemoryMiB = 0;
    };

    // Body of the System Status thread: keeps host load, discovered devices and the device snapshot fresh.
    void systemStatusLoop(std::stop_token stop);
    // One entry of SET_NIC_CONFIG: through the NIC driver when it knows the name, else through the
    // administration service.
    tessel::SetNicConfigResponse configureNic(const tessel::SetNicConfigRequest& entry);
    // `run(camera, entry)` for every entry whose camera is registered, all at once; an entry of an unknown
    // camera is answered OUT_OF_RANGE with its serial. Defined in ControllerFanOut.h.
    template <typename Reply, typename Entry, typename Run>
    std::vector<Reply> forEachListedCamera(std::span<const Entry> entries, control::ReplyOrder order,
                                           Run run);
    void discoverDevices();
    tessel::SystemDeviceInfo buildSystemDeviceInfo();
    void removeAllCameras();
    void addCamera(tessel::serial_id_t serial);
    static int32_t readRingBufferFactor();

    // Declared before the cameras: their recordings link directories through it until the last one is gone.
    std::unique_ptr<CAdminServiceClient> adminClient_;
    std::vector<std::unique_ptr<CZytCamera>> cameras_;
    // Serialises the registry changes of openCamera tasks that run in parallel.
    std::mutex registryLock_;

    // Written only by the System Status thread, under its lock held exclusively; readers copy under shared.
    std::vector<GigEVisionDeviceInfo> discoveredDevices_;
    std::shared_mutex discoveredDevicesLock_;
    std::unique_ptr<tessel::SystemDeviceInfo> systemDevices_ = std::make_unique<tessel::SystemDeviceInfo>();
    std::shared_mutex systemDevicesLock_;
    uint64_t previousCpuTotal_ = 0;
    uint64_t previousCpuIdle_ = 0;
    HostLoad hostLoad_;
    std::shared_mutex hostLoadLock_;

    // --- host information, storage and plug-ins ---
    // Formatting is not offered, so nothing adds to this; the progress request only looks.
    std::vector<std::unique_ptr<StorageDeviceFormatter>> formatJobs_;
    // Cameras hold its address; they are all gone (destructor) before it is.
    PluginManager pluginManager_;

    int32_t ringBufferFactor_ = 0;
    // Installed before the status thread starts, which reads it from its first pass on.
    std::shared_ptr<IZytNicDriverController> nicDriver_;
    std::jthread statusThread_;

    // --- export ---
    // One for the life of the connection; its destructor ends the export thread.
    std::unique_ptr<CImageExporter> exporter_ = std::make_unique<CImageExporter>();

    // --- playback ---
    // One recording at a time; its destructor stops the playback thread.
    CPlaybackStreamer playback_;
};
