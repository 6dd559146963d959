#pragma once
// The server's back end for one client connection: owns every camera and machine resource the connection
// uses and offers one operation per request. Lives exactly as long as the connection.

#include "camera/ZytCamera.h"
#include "tessel/Records.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CRequestReplyServer;

class CCaptureController {
public:
    CCaptureController() = default;
    ~CCaptureController() = default;
    CCaptureController(const CCaptureController&) = delete;
    CCaptureController& operator=(const CCaptureController&) = delete;

    // --- camera registry ---
    CZytCamera* getCamera(tessel::serial_id_t serial);
    bool hasCamera(tessel::serial_id_t serial);
    bool removeCameraBySerial(tessel::serial_id_t serial);
    tessel::Error removeCamera(tessel::serial_id_t serial);
    tessel::Error resetAllCamerasErrors();
    tessel::OpenCameraResponseInfo openCamera(tessel::OpenCameraRequestInfo request);

    // --- system ---
    void getSystemInfo(tessel::ServerHostInfo& info);
    tessel::Result setCpuPerformanceScaling(bool enable);
    void getStatus(tessel::SystemStatus& status);
    void getSystemDevices(tessel::SystemDeviceInfo& devices);
    tessel::Result getSystemMessages(std::vector<tessel::SystemMessage>& messages, bool& moreAvailable);
    std::vector<tessel::CameraDiscoveryInfo> getCameraConfig();
    tessel::Error forceUnopenedCameraIp(const tessel::CameraIpInfo& request);
    tessel::Error forceCameraReboot(tessel::serial_id_t serial);
    tessel::CameraCapsResponseInfo getCameraCaps(tessel::serial_id_t serial);

    // --- storage ---
    tessel::Error mountStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::Error unmountStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::Result startFormatStorageDevice(const tessel::StorageDeviceMount& device);
    tessel::StorageDeviceFormatProgress getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device);
    tessel::CreateRamDiskResponse createRamDisk(const tessel::CreateRamDiskRequest& request);
    std::vector<tessel::DeletePathResponseInfo> deleteDirectories(std::span<const tessel::DeletePathRequestInfo> paths);

    // --- export, plug-ins, firmware, network ---
    std::vector<tessel::ExportError> exportImages(const tessel::ExportJob& job);
    tessel::Error cancelExport();
    void getExportProgress(ExportProgressResponseInfo& progress);
    tessel::Result getPlugins(std::vector<tessel::PluginInfo>& plugins);
    tessel::Result uploadPlugin(const std::string& path);
    tessel::FirmwareUpdateResponseInfo startFirmwareUpdate(const FirmwareUpdateRequestInfo& request);
    void setNicConfig(const tessel::SetNicConfigRequestList& request, tessel::SetNicConfigResponseList& response);

    // --- camera lists ---
    std::vector<tessel::OpenCameraResponseInfo> openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests);
    std::vector<tessel::SetParametersResponseInfo> setParametersBroadcast(const BroadcastParametersRequestInfo& request);
    std::vector<tessel::StreamingResponseInfo> startStreamingList(std::span<const tessel::StreamingRequestInfo> requests);
    std::vector<tessel::StopStreamingResponseInfo> stopStreamingList(std::span<const tessel::serial_id_t> serials);
    std::vector<tessel::ResponseInfo> setLut(std::span<const tessel::serial_id_t> serials, std::span<const uint32_t> lut);

    // --- recording, playback, pipeline ---
    tessel::StartRecordingResponseInfo startRecord(const tessel::StartRecordingRequestInfo& request);
    std::vector<tessel::StartRecordingResponseInfo> startRecordList(
        std::span<const tessel::StartRecordingRequestInfo> requests);
    std::vector<tessel::StopRecordingResponseInfo> stopRecordList(std::span<const tessel::serial_id_t> serials);
    std::vector<tessel::GetRecordLimitInfoResponseInfo> getRecordLimitInfoList(std::span<const tessel::serial_id_t> serials);
    std::vector<tessel::SetRecordLimitResponseInfo> setRecordLimitList(
        std::span<const tessel::SetRecordLimitRequestInfo> requests);
    // Sends its own reply (and the image after it); returns the request's result.
    tessel::Error getRecordFrames(const GetRecordedFrameRequestInfo& request, CRequestReplyServer& server);
    int32_t startPlayback(const StartPlaybackRequestInfo& request, const std::string& clientAddress);
    tessel::Error stopPlayback();
    int32_t changePlayback(const ChangePlaybackRequestInfo& request);
    tessel::StartPipelineResponseInfo startPipeline(const tessel::StartPipelineRequestInfo& request);

private:
    std::vector<std::unique_ptr<CZytCamera>> cameras_;
};
