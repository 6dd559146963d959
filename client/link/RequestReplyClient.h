#pragma once
// The client's end of the request/reply protocol with one capture server: one request and its reply at a
// time, on the thread of the server's request clients only (no lock). Every operation throws
// ConnectionException when the connection breaks; an error code in a reply is handed back in its status.

#include "ConnectionException.h"
#include "LinkAbort.h"

#include "tessel/ProtocolClient.h"
#include "tessel/Records.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vela {

// The reply header's status followed by the reply record.
template <class Record> struct RequestResult {
    tessel::Result status;
    Record record;
};
// Results live on the heap: some reply records are hundreds of kilobytes.
template <class Record> using Reply = std::unique_ptr<RequestResult<Record>>;

// The body of a status-only reply: its single byte carries nothing.
struct StatusOnly {
    uint8_t unused = 0;
};
// GET_TARN_APP_VERSION's reply.
struct VersionText {
    char text[16] = {};
};
// TRANSFER_FILE's reply: where the server stored the file.
struct ServerPath {
    char path[256] = {};
};
// GET_PLUGINS' reply; at 503304 bytes it stays on the heap with the client's buffers.
using PluginList = tessel::StaticVector<tessel::PluginInfo, 16>;

class CRequestReplyClient : public tessel::ProtocolClient {
public:
    static constexpr int32_t kMaxBody = 0x100000;

    // The request header and body, then the reply header and body, contiguous as they go on the wire.
    struct Buffers {
        int32_t requestType = 0;
        int32_t requestBodySize = 0;
        uint8_t requestBody[kMaxBody] = {};
        tessel::ReplyHeader reply; // the status (error preset to GENERAL, message) and the body size
        uint8_t replyBody[kMaxBody] = {};
    };

    // How long a reply may take before the connection counts as lost: most replies come at once; the
    // requests that open, start or stop cameras and recordings, move files or change the machine may take
    // the server minutes. Keep-alive probes notice a peer that is gone well before either.
    static constexpr std::chrono::milliseconds kReplyTimeout{30'000};
    static constexpr std::chrono::milliseconds kLongReplyTimeout{600'000};
    static constexpr std::chrono::milliseconds kConnectTimeout{10'000};

    // The buffers (over 2 MiB) are allocated once here, on the heap, and reused by every exchange.
    CRequestReplyClient();
    ~CRequestReplyClient() override;

    // As the plain client's, but bounded by kConnectTimeout and by the abort handle, with keep-alive on.
    bool connectToServer(const char* address, uint16_t port);
    int disconnect();

    // Reads one reply into the reply buffers; its error code. A reply that does not come within the
    // request's time-out closes the connection: arriving late, it would be read as the next one's.
    tessel::Error receiveReply();
    // Raw data after a reply, under the same time-out and with the same consequence.
    int32_t receiveBytes(void* buffer, int32_t n);

    // Shared with whoever must end the connection's waits from another thread (the server object at exit).
    std::shared_ptr<LinkAbort> abortHandle() const { return abort_; }
    // The time-out of ordinary replies (the long ones keep theirs); any thread, for tests that cannot wait.
    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeoutMs_ = timeout.count(); }
    const Buffers& buffers() const { return *buffers_; }

    // --- the server's own requests
    Reply<VersionText> getTarnAppVersion();
    Reply<tessel::ServerHostInfo> getSysInfo();
    Reply<StatusOnly> cpuPerformanceScaling(bool enable);
    Reply<StatusOnly> mountStorageDevice(const tessel::StorageDeviceMount& device);
    Reply<StatusOnly> unmountStorageDevice(const tessel::StorageDeviceMount& device);
    Reply<StatusOnly> startFormatStorageDevice(const tessel::StorageDeviceMount& device);
    Reply<tessel::StorageDeviceFormatProgress>
    getFormatStorageDeviceProgress(const tessel::StorageDeviceMount& device);
    Reply<tessel::CreateRamDiskResponse> createRamDisk(const tessel::CreateRamDiskRequest& request);
    // fileName loses its directories; the bytes follow the request record. A name longer than 255
    // characters is refused.
    Reply<ServerPath> transferFile(std::string_view fileName, std::span<const uint8_t> bytes);
    Reply<tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors>>
    exportImages(const tessel::ExportJob& job);
    Reply<StatusOnly> cancelExport();
    Reply<ExportProgressResponseInfo> getExportProgress();
    // The first 24 paths; a path that does not fit its field refuses the whole request.
    Reply<tessel::StaticVector<tessel::DeletePathResponseInfo, tessel::kMaxDeletePaths>>
    deleteDirectories(std::span<const std::string> paths);
    Reply<tessel::FirmwareUpdateResponseInfo>
    firmwareUpdateStart(tessel::FirmwareUpdateType type, std::string_view path,
                        std::span<const tessel::serial_id_t> cameras);
    Reply<tessel::SystemDeviceInfo> getSystemDevices();
    Reply<tessel::SetNicConfigResponseList> setNicConfig(const tessel::SetNicConfigRequestList& list);
    Reply<tessel::StaticVector<tessel::CameraDiscoveryInfo, tessel::kMaxCameras>> getCameraConfig();
    Reply<StatusOnly> forceUnopenedCameraIp(const tessel::CameraIpInfo& camera);
    Reply<StatusOnly> forceCameraReboot(tessel::serial_id_t serial);
    Reply<tessel::SystemStatus> getTarnStatus();
    Reply<tessel::RecordingMetadata> getRecordMetadata(std::string_view recordingPath);
    Reply<PluginList> getPlugins();
    Reply<StatusOnly> uploadPlugin(std::string_view serverPath);
    Reply<SystemMessageResponseInfo> getSystemMessages();

    // --- camera requests
    Reply<tessel::OpenCameraResponseInfo> openCamera(const tessel::OpenCameraRequestInfo& request);
    Reply<tessel::StaticVector<tessel::OpenCameraResponseInfo, tessel::kMaxCameras>>
    openCameraList(std::span<const tessel::OpenCameraRequestInfo> requests);
    Reply<tessel::CameraCapsResponseInfo> getCameraCaps(tessel::serial_id_t serial);
    // The count of parameter records that follow the reply; the caller reads them with receiveBytes.
    Reply<uint32_t> getParameterList(tessel::serial_id_t serial);
    Reply<tessel::SetParametersResponseInfo>
    setParameters(tessel::serial_id_t serial, std::span<const tessel::CAMERA_PARAMETER> parameters);
    Reply<tessel::StaticVector<tessel::SetParametersResponseInfo, tessel::kMaxCameras>>
    setParametersBroadcast(std::span<const tessel::serial_id_t> cameras,
                           std::span<const tessel::CAMERA_PARAMETER> parameters);
    // Names longer than 31 characters are cut: the camera knows none that long.
    Reply<tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>>
    getParameters(tessel::serial_id_t serial, std::span<const std::string> names);
    Reply<tessel::StreamingResponseInfo> startStreaming(const tessel::StreamingRequestInfo& request);
    Reply<tessel::StaticVector<tessel::StreamingResponseInfo, tessel::kMaxCameras>>
    startStreamingList(std::span<const tessel::StreamingRequestInfo> requests);
    Reply<tessel::StopStreamingResponseInfo> stopStreaming(tessel::serial_id_t serial);
    Reply<tessel::StaticVector<tessel::StopStreamingResponseInfo, tessel::kMaxCameras>>
    stopStreamingList(std::span<const tessel::serial_id_t> cameras);
    Reply<StatusOnly> startThumbnail(tessel::serial_id_t serial, uint16_t udpPort, int32_t sizeFactor,
                                     int32_t frameRate);
    Reply<StatusOnly> stopThumbnail(tessel::serial_id_t serial);
    Reply<StatusOnly> closeCamera(tessel::serial_id_t serial);
    Reply<StatusOnly> removeCamera(tessel::serial_id_t serial);
    Reply<StatusOnly> resetAllCamerasErrors();
    Reply<tessel::StaticVector<tessel::ResponseInfo, tessel::kMaxCameras>>
    setLut(std::span<const tessel::serial_id_t> cameras, std::span<const uint32_t> entries);
    Reply<tessel::FirmwareUpdateStatus> updateCheck(tessel::serial_id_t serial);
    Reply<tessel::GetCurrentTimestampResponseInfo> getCurrentTimestamp(tessel::serial_id_t serial);

    // --- recording, playback and pipelines
    Reply<tessel::StartRecordingResponseInfo> startRecord(const tessel::StartRecordingRequestInfo& request);
    Reply<tessel::StaticVector<tessel::StartRecordingResponseInfo, tessel::kMaxCameras>>
    startRecordList(std::span<const tessel::StartRecordingRequestInfo> requests);
    Reply<tessel::StopRecordingResponseInfo> stopRecord(tessel::serial_id_t serial);
    Reply<tessel::StaticVector<tessel::StopRecordingResponseInfo, tessel::kMaxCameras>>
    stopRecordList(std::span<const tessel::serial_id_t> cameras);
    Reply<tessel::StaticVector<tessel::GetRecordLimitInfoResponseInfo, tessel::kMaxCameras>>
    getRecordLimitInfoList(std::span<const tessel::serial_id_t> cameras);
    Reply<tessel::StaticVector<tessel::SetRecordLimitResponseInfo, tessel::kMaxCameras>>
    setRecordLimitList(std::span<const tessel::SetRecordLimitRequestInfo> limits);
    Reply<tessel::RecordingProgressUpdate> getCurrentRecordInfo(tessel::serial_id_t serial);
    // The image follows the reply (a header and its packets); the caller reads it.
    Reply<ImageDimensions> getRecordFrames(std::string_view rootPath, uint32_t frameId, uint32_t imageFactor);
    // The invariants' recording path is taken from recordingPath.
    Reply<int32_t> startPlayback(uint16_t udpPort, std::string_view recordingPath,
                                 const tessel::PlaybackRequestInvariants& invariants,
                                 const tessel::PlaybackPropertyInfo& properties);
    Reply<StatusOnly> stopPlayback();
    // Exactly one of ChangePlaybackRequestInfo's bits; the fields it does not select keep their defaults.
    Reply<int32_t> changePlayback(uint32_t changeBit, const tessel::PlaybackPropertyInfo& properties);
    Reply<tessel::StartPipelineResponseInfo> startPipeline(const tessel::StartPipelineRequestInfo& request);

private:
    // The plain client's ways to connect, wait and read bypass the abort handle and the time-outs above.
    using tessel::ProtocolClient::close;
    using tessel::ProtocolClient::connect;
    using tessel::ProtocolClient::receiveRaw;
    using tessel::ProtocolClient::receiveReplyInto;
    using tessel::ProtocolClient::setReceiveTimeout;

    template <class Record>
    Reply<Record> exchange(RequestType type, const void* body, int32_t size,
                           std::span<const uint8_t> raw = {});
    template <class Record, class Body> Reply<Record> exchange(RequestType type, const Body& body) {
        static_assert(sizeof(Body) <= kMaxBody);
        return exchange<Record>(type, &body, static_cast<int32_t>(sizeof(Body)));
    }
    template <class Record> Reply<Record> exchange(RequestType type) {
        const uint8_t zero = 0;
        return exchange<Record>(type, &zero, 1);
    }
    // The result of a request that was refused before anything was sent.
    template <class Record> static Reply<Record> refused(const std::string& why);
    template <class Record> Reply<Record> decode() const;

    // Sets the socket's receive and send time-outs for a request of this type, when they differ.
    void armTimeouts(RequestType type);
    // After a failed receive: a time-out leaves the stream out of step, so the connection goes.
    void dropIfTimedOut(int error);

    std::unique_ptr<Buffers> buffers_;
    std::shared_ptr<LinkAbort> abort_ = std::make_shared<LinkAbort>();
    std::atomic<long long> replyTimeoutMs_{kReplyTimeout.count()};
    long long armedTimeoutMs_ = -1; // what the socket has; -1 for a new socket
};

} // namespace vela
