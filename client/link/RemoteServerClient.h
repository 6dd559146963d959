#pragma once
// The worker object through which the client talks to one capture server: it owns the server's request
// connection and its playback receiver, and offers one slot per server-level request. It lives on the
// server's request thread and is reached only through queued signals; every slot blocks that thread for its
// exchange and answers with a reply signal, which crosses back queued.

#include "RequestReplyClient.h"

#include "log/LogLevel.h"

#include "tessel/Records.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vela {

class CThumbnailBuffer;
class PlaybackReceiver;

class RemoteServerClient : public QObject {
    Q_OBJECT
public:
    explicit RemoteServerClient(QObject* parent = nullptr);
    // Closes an open socket; the playback receiver goes with its parent.
    ~RemoteServerClient() override;

    // Owned by this object; handed to the camera clients of the same server, on the same thread.
    CRequestReplyClient* requestReplyClient() { return &client_; }
    // A child of this object; the playback relay takes frames from it.
    PlaybackReceiver* playbackReceiver() const { return playbackReceiver_; }

signals:
    void logMsgToServer(vela::LogLevel level, std::string msg);
    void connectionReply(bool success, tessel::ServerHostInfo hostInfo);
    void disconnectionReply(bool reconnect);
    void cpuPerformanceScalingReply(tessel::Result result);
    void mountStorageDeviceReply(bool success, tessel::StorageDeviceMount mountInfo);
    void unmountStorageDeviceReply(bool success, tessel::StorageDeviceMount mountInfo);
    void startFormatStorageDeviceReply(tessel::Result result, tessel::StorageDeviceMount mountInfo);
    void startFormatUnformattedStorageDeviceReply(tessel::Result result,
                                                  tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressReply(tessel::StorageDeviceFormatProgress formatProgress);
    void getFormatUnformattedStorageDeviceProgressReply(tessel::StorageDeviceFormatProgress formatProgress);
    void createRamDiskReply(tessel::CreateRamDiskResponse response);
    void systemDeviceDiscoveryReply(tessel::SystemDeviceInfo deviceInfo);
    void setNicConfigReply(tessel::SetNicConfigResponseList responses, bool autoConfigureCams);
    void cameraDiscoveryReply(std::vector<tessel::CameraDiscoveryInfo> cameraInfo);
    void cameraListOpenReply(std::vector<tessel::OpenCameraResponseInfo> camOpenResponses);
    void applyLutToCameraListReply(std::vector<tessel::ResponseInfo> responses);
    void getPluginsReply(std::vector<tessel::PluginInfo> pluginInfos);
    void startStreamingCameraListReply(std::vector<tessel::StreamingResponseInfo> responses);
    void stopStreamingCameraListReply(std::vector<tessel::StopStreamingResponseInfo> responses);
    void startRecordCameraListReply(std::vector<tessel::StartRecordingResponseInfo> responses);
    void stopRecordCameraListReply(std::vector<tessel::StopRecordingResponseInfo> responses);
    void getRecordLimitInfoListReply(std::vector<tessel::GetRecordLimitInfoResponseInfo> responses);
    void setRecordLimitCameraListReply(std::vector<tessel::SetRecordLimitResponseInfo> responses);
    void removeCameraReply(bool success, tessel::serial_id_t serialId);
    void resetAllCamerasErrorsReply(bool success);
    // Declared for the server session; no request answers with it.
    void forceCameraIpsReply(bool success);
    void updateSystemStatusReply(bool success, tessel::SystemStatus systemStatus);
    void broadcastParametersReply(bool allSuccess);
    void broadcastParametersToCameraReply(tessel::serial_id_t serialId, bool success,
                                          QList<tessel::CAMERA_PARAMETER> parameterList,
                                          std::vector<std::string> invalidParameters);
    void exportCapturesReply(std::vector<tessel::ExportError> exportErrors);
    void exportCancelReply(bool success);
    void exportProgressReply(tessel::ExportProgressInfo progressInfo,
                             std::vector<tessel::ExportError> exportErrors);
    void deleteDirectoriesReply(std::vector<tessel::DeletePathResponseInfo> responses);
    void startPipelineReply(tessel::StartPipelineResponseInfo result);
    void fileTransferReply(bool success, std::string localFilePath, std::string remoteFilePath);
    void firmwareUpdateReply(tessel::FirmwareUpdateResponseInfo updateResponse);
    void loadXmlReply(bool success, std::vector<tessel::serial_id_t> cameras, std::string remoteXMLFilepath);
    void uploadPluginReply(tessel::Result result);
    // `found` is false when the server holds no description of the recording in `directory` (the
    // metadata is then all zero).
    void recordMetadataReply(QString directory, bool found, tessel::RecordingMetadata metadata);
    // The buffer holds the frame's header and packets as received; the receiver assembles it. Shared: the
    // views keep it as long as they show it.
    void getRecordedFrameReply(bool success, std::shared_ptr<vela::CThumbnailBuffer> frameBuffer);
    void startPlaybackReply(bool success, uint startFram);
    void stopPlaybackReply(bool success);
    void setPlaybackParametersReply(bool success, uint playSessionId, int startFrame);
    void playbackLoopReply(bool success);
    void skipToSessionReply(uint sessionId, int firstFrameId);
    void skipToSessionAndFrameReply(uint sessionId, int firstFrameId);
    // The request that broke the connection gets no reply signal.
    void connectionLost(QString errorMessage);
    // Around every slot but connectionRequest.
    void requestStarted();
    void requestEnded();

public slots:
    // The handshake: connect, compare versions over 16 characters, fetch the host facts.
    void connectionRequest(QString ipStr, int port, QString appVersion);
    // Closes the socket; nothing goes to the server.
    void disconnectionRequest(bool reconnect);
    void cpuPerformanceScalingRequest(bool enableCpuPerformance);
    void mountStorageDeviceRequest(tessel::StorageDeviceMount mountInfo);
    void unmountStorageDeviceRequest(tessel::StorageDeviceMount mountInfo);
    void startFormatStorageDeviceRequest(tessel::StorageDeviceMount mountInfo);
    void startFormatUnformattedStorageDeviceRequest(tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressRequest(tessel::StorageDeviceMount mountInfo);
    void getFormatUnformattedStorageDeviceProgressRequest(tessel::StorageDeviceMount mountInfo);
    void createRamDiskRequest(tessel::CreateRamDiskRequest request);
    void systemDeviceDiscoveryRequest();
    void setNicConfigRequest(tessel::SetNicConfigRequestList requests, bool autoConfigureCams);
    void cameraDiscoveryRequest();
    void cameraListOpenRequest(std::vector<tessel::OpenCameraRequestInfo> openRequests);
    void applyLutToCameraListRequest(std::vector<tessel::serial_id_t> cameras, std::vector<uint> entries);
    void getPluginsRequest();
    void startStreamingCameraListRequest(std::vector<tessel::StreamingRequestInfo> requests);
    void stopStreamingCameraListRequest(std::vector<tessel::serial_id_t> serialIds);
    void startRecordCameraListRequest(std::vector<tessel::StartRecordingRequestInfo> recordRequests);
    void stopRecordCameraListRequest(std::vector<tessel::serial_id_t> serialIds);
    void getRecordLimitInfoRequest(std::vector<tessel::serial_id_t> serialIds);
    void setRecordLimitCameraListRequest(std::vector<tessel::SetRecordLimitRequestInfo> requests);
    void removeCameraRequest(tessel::serial_id_t serialId);
    void resetAllCamerasErrorsRequest();
    // The status, then the server's queued messages into the log until none wait.
    void updateSystemStatusRequest();
    // One request per 26 parameters; each camera is answered once with all of them.
    void broadcastParametersRequest(std::vector<tessel::serial_id_t> serialsToBroadcast,
                                    std::vector<tessel::CAMERA_PARAMETER> parameters);
    void exportCapturesRequest(std::vector<tessel::ExportJob> jobs);
    void exportCancelRequest();
    void exportProgressRequest();
    void deleteDirectoriesRequest(std::vector<tessel::DeletePathRequestInfo> requests);
    void startPipelineRequest(tessel::StartPipelineRequestInfo pipelineRequestInfo);
    // The file goes first; nothing more when it did not arrive.
    void firmwareUpdateRequest(std::vector<tessel::serial_id_t> cameras,
                               tessel::FirmwareUpdateType updateType, QUrl fileToSend);
    void loadXmlRequest(std::vector<tessel::serial_id_t> serialIds, QUrl fileToSend);
    void uploadPluginRequest(QUrl pluginPath);
    // The server rebuilds the description of a recording that was cut short from its journal first.
    void recordMetadataRequest(QString directory);
    // The frame's image follows its reply on the connection.
    void getRecordedFrameRequest(QString rootPath, uint frameId, uint imageFactor);
    void startPlaybackRequest(QHostAddress updAddr, tessel::PlaybackRequestInvariants pbInvariants,
                              tessel::PlaybackPropertyInfo initialProperties);
    void stopPlaybackRequest();
    void setPlaybackParametersRequest(tessel::PlaybackSpeedMultiplier pbSpeed, int startFrame);
    void playbackLoopRequest(bool doLoop);
    // Blocks the request thread for up to its time-out while the playback receiver keeps receiving.
    void skipToSessionRequest(uint sessionId, uint waitTimoutMs);
    // Waits for the frame beside the request thread, which goes on with other requests (a hold or resume
    // of the same playback among them); the reply comes from the waiting thread. A newer skip, or a start
    // or stop of the playback, ends a wait still running, which then replies nothing.
    void skipToSessionAndFrameRequest(uint sessionId, int frameId, uint waitTimeoutMs);

private slots:
    // From the playback receiver, queued: put the server's playback on hold or let it go on.
    void holdPlaybackRequest();
    void resumePlaybackRequest();

private:
    // requestStarted, the work, requestEnded; a broken connection becomes connectionLost in between.
    void run(const std::function<void()>& work);
    void reportLost(const ConnectionException& lost);
    void sendHold(bool hold);
    // The hold change itself, inside a request.
    void changeHold(bool hold);
    // After a skip on the receiver, inside its request: tells the server to go on when the skip lifted the
    // receiver's hold.
    void resumeAfterSkip();
    void failHandshake(const std::string& text);
    // Sends the whole file; the path the server stored it under, or nothing (fileTransferReply told why).
    // A broken connection passes to the calling slot.
    std::optional<std::string> transferFile(const QUrl& fileUrl);

    CRequestReplyClient client_;
    PlaybackReceiver* playbackReceiver_ = nullptr; // child of this object
    // The running skip's wait for its frame; ended (stop asked, joined) before the receiver goes.
    std::jthread skipWait_;
};

} // namespace vela
