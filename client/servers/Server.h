#pragma once
// The client's object for one capture server: what the client knows of that machine and everything it can
// ask of it. It lives on the GUI thread and owns the server's information and status, its request/reply
// client on a request thread of its own (shared by every camera's request client), its SSH connection on a
// second thread, its export relay, and the lists of its cameras, network adapters, GPUs, recording devices,
// RTMP endpoints and plug-ins. Requests leave and replies arrive only as queued signals. The playback relay
// (takes/PlaybackServer) is a child it does not know of.
//
// The connection procedure is in ServerConnection.cpp, the status poll and busy indication in
// ServerMonitoring.cpp, lookups and membership in ServerLookups.cpp, the recording targets in
// ServerStorage.cpp; the operator's camera, adapter and GPU actions in ServerCameraActions.cpp and
// ServerDeviceActions.cpp, the settings and connection data in ServerSettingsActions.cpp.

#include "LinkAbort.h"
#include "SshConnection.h"
#include "cameras/CameraHost.h"
#include "devices/IDeviceHost.h"
#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "servers/ServerCommands.h"
#include "servers/ServerHealthSource.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/Records.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMessageBox>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vela {

class Camera;
class CudaDevice;
class CudaProcessingTask;
class DiscoveredCamera;
class DiscoveredCudaDevice;
class DiscoveredDevices;
class DiscoveredNic;
class DiscoveredStorage;
class ExportServer;
class IRecordingDevice;
class IStorageDevice;
class Nic;
struct NicConfigChange;
class Plugin;
class ITakeRecords;
class RemoteServerClient;
class RtmpEndpoint;
class ServerInfo;
class ServerSecret;
class ServerStatus;
class SshConnection;
class StorageDevice;
class StorageDeviceGroup;
class StorageDeviceGroupList;
class StorageDeviceList;

class Server : public IDeviceHost, public ServerHealthSource, public CameraHost {
    Q_OBJECT
    Q_PROPERTY(vela::ServerStatus* status READ status CONSTANT)
    Q_PROPERTY(vela::ExportServer* exportServer READ exportServer CONSTANT)
    Q_PROPERTY(vela::ServerInfo* info READ info CONSTANT)
    Q_PROPERTY(QAbstractItemModel* interfaces READ interfacesModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* allCameras READ camerasModel CONSTANT)
    Q_PROPERTY(vela::StorageDeviceList* storageDeviceList READ storageDeviceList CONSTANT)
    Q_PROPERTY(vela::StorageDeviceGroupList* storageDeviceGroupList READ storageDeviceGroupList CONSTANT)
    Q_PROPERTY(QAbstractItemModel* allRecordingDevices READ recordingDevicesModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* cudaDevices READ cudaDevicesModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* rtmpEndpoints READ rtmpEndpointsModel CONSTANT)
    Q_PROPERTY(vela::DiscoveredDevices* discoveredDevices READ discoveredDevices CONSTANT)
    Q_PROPERTY(QAbstractItemModel* plugins READ pluginsModel NOTIFY pluginsChanged)

public:
    enum ServerRestartType {
        RestartMachine = 0,
        RestartServerProcess = 1,
        ShutdownMachine = 2,
        RestartAllCameras = 3,
        ForceRebootAllCameras = 4,
    };
    Q_ENUM(ServerRestartType)

    // The version this client announces in its handshake.
    static constexpr const char* kAppVersion = "0.1.32";
    // At exit, how long the requests still queued (the disconnection, the cameras' closes) may take to go
    // out before a server that does not answer is cut off: the client ends within about this much.
    static constexpr int kExitGraceMs = 2000;

    // The pauses of the connection procedure; tests shorten them.
    struct ConnectionDelays {
        int connectMs = 1000;         // from starting the capture server to connecting to it
        int retryMs = 2000;           // from a failure to the next attempt
        int machineCommandMs = 20000; // from the disconnection to a machine restart or shut-down command
    };

    // `context` is copied (two pointers whose targets outlive every server). Both threads start here, and
    // connectToServer runs once control returns to the event loop.
    Server(const ApplicationContext& context, const QHostAddress& address, int port, const QString& username,
           const QString& password, QObject* parent = nullptr);
    // A connected server is sent a disconnection first and its cameras are closed; then both threads are
    // joined without a time limit (a request or SSH command that never returns blocks here).
    ~Server() override;

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The line "[server {address}:{port}] {message}" at `level` in the application log.
    template <typename... Args> void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

    const ApplicationContext& context() const { return context_; }
    ServerInfo* info() const { return info_; }
    ServerStatus* status() const { return status_; }
    ExportServer* exportServer() const { return exportServer_; }
    DiscoveredDevices* discoveredDevices() const { return discoveredDevices_; }
    StorageDeviceList* storageDeviceList() const override { return storageDeviceList_; }
    StorageDeviceGroupList* storageDeviceGroupList() const override { return storageDeviceGroupList_; }
    bool hasLongRequest() const { return hasLongRequest_; }
    // The SSH password's place in the secret store.
    ServerSecret* secret() const { return secret_; }
    void setConnectionDelays(const ConnectionDelays& delays) { delays_ = delays; }

    // The command texts for the host kind the server is on now (local, or what the last "uname" said).
    HostKind hostKind() const;
    QString serverStartCommand() const;
    QString restartMachineCommand() const;
    QString shutdownMachineCommand() const;

    // The request/reply client lives on clientThread(); a camera's request client shares its connection
    // and thread. Neither may be called from the GUI thread except to take the connection's address.
    RemoteServerClient* client() const { return client_; }
    QThread* clientThread() { return &clientThread_; }
    SshConnection* ssh() const { return ssh_; }
    QThread* sshThread() { return &sshThread_; }

    // The containers; their objects are children of the Server or of its lists.
    const platform::graph::ObjectList<Nic>& interfaces() const { return interfaces_; }
    const platform::graph::ObjectList<CudaDevice>& cudaDevices() const { return cudaDevices_; }
    const platform::graph::ObjectList<IRecordingDevice>& recordingDevices() const {
        return recordingDevices_;
    }
    const platform::graph::ObjectList<RtmpEndpoint>& rtmpEndpoints() const { return rtmpEndpoints_; }
    const platform::graph::ObjectList<Plugin>& plugins() const { return plugins_; }

    // The item models for QML, made on first use and never owned by QML.
    QAbstractItemModel* interfacesModel();
    QAbstractItemModel* camerasModel();
    QAbstractItemModel* recordingDevicesModel();
    QAbstractItemModel* cudaDevicesModel();
    QAbstractItemModel* rtmpEndpointsModel() override;
    QAbstractItemModel* pluginsModel();

    // Lookups (GUI thread; none blocks).
    std::vector<Camera*> cameraList() const;
    Camera* findCamera(tessel::serial_id_t serialId) const;
    bool hasCamera(tessel::serial_id_t serialId) const { return findCamera(serialId) != nullptr; }
    std::vector<Camera*> camerasOnServer(const std::vector<Camera*>& cameras) const;
    bool hasUpdatingCameras() const;
    bool hasCudaDevice(const QByteArray& uuid) const;
    std::vector<Camera*> camerasUsingStorageDevice(const StorageDevice* device) const;
    Nic* findNic(const QString& name) const;
    RtmpEndpoint* findRtmpEndpoint(const QString& name) const;
    // False for a null address, the server's own address, an adapter's current address, or an address
    // another camera of the server has as saved, discovered or target address.
    bool isCameraAddressAvailable(const Camera* camera, const QHostAddress& address) const;
    // The lowest address from network + 1 below the broadcast address that isCameraAddressAvailable
    // accepts for `camera`; the null address when none does (always on a /31 or /32).
    QHostAddress findFreeCameraAddress(const Camera* camera, const QNetworkAddressEntry& entry) const;
    // The position of a GPU task counted over the task lists of all GPUs, in GPU order; -1 when none holds
    // it.
    int cudaTaskIndex(const CudaProcessingTask* task) const;

    // Membership. Each object handed in must be a child of this Server or of one of its lists.
    void addCamera(Camera* camera);
    void addCudaDevice(CudaDevice* device);
    void addDiscoveredCamera(const tessel::CameraDiscoveryInfo& discovery);
    void addStorageDevice(const DiscoveredStorage& storage);
    void addNic(Nic* nic);

    // The server's entry in the "servers" array of systemInfo.json (ServerJson.cpp). The reader builds the
    // server with `parent` as its parent; its connection attempt starts once control returns to the event
    // loop. A missing or malformed key takes its default; a port outside 1..65535 becomes 6666.
    static Server* fromJson(const ApplicationContext& context, const QJsonObject& object,
                            QObject* parent = nullptr);
    QJsonObject toJson() const;

    // The recording targets of the server's entry in the system file: "storageDevices", then
    // "storageGroups" (their members looked up among those devices), then "rtmpEndpoints"; the recording
    // devices are then the disks, the groups and the endpoints in that order (ServerStorage.cpp).
    void recordingDevicesFromJson(const QJsonObject& serverObject);
    void recordingDevicesToJson(QJsonObject& serverObject) const;

    // One NIC configuration request for the changes, refused (with an error line) while a camera of the
    // server updates its firmware; nothing without changes. Disables every camera and marks each adapter
    // configuring first (ServerNicConfig.cpp).
    void setNicConfig(const std::vector<NicConfigChange>& changes, bool autoConfigureCams);
    // A /24 camera subnet for every adopted adapter, from 192.168.1.0 upwards, clear of the networks of the
    // machine's other adapters; the adapter at host 100 with MTU 9000, its cameras numbered on the answer.
    void autoConfigureNics();

    // Commands on lists of cameras (ServerCameraLists.cpp). Each sends one request, also for an empty list,
    // with the cameras of the list that belong to this server where a camera must be its own.
    void applyStreamSettingToCameras(const std::vector<Camera*>& cameras, int setting);
    void startRecording(const std::vector<tessel::StartRecordingRequestInfo>& requests);
    void stopRecording(const std::vector<Camera*>& cameras);
    void stopLiveStreams(const std::vector<Camera*>& cameras);
    void requestRecordLimitInfo(const std::vector<Camera*>& cameras);
    // Closed cameras are named in an error each and left out; nothing is sent when none is open.
    void updateCameraFirmware(const std::vector<Camera*>& cameras, tessel::FirmwareUpdateType type,
                              const QUrl& file);
    void loadXmlToCameras(const std::vector<Camera*>& cameras, const QUrl& file);
    void resetAllCamerasErrors();
    void restartCameras(const std::vector<Camera*>& cameras);
    // False (with an error line, nothing sent) for a description larger than the request's field.
    bool startPipeline(const QByteArray& pipelineJson);
    std::vector<RtmpEndpoint*> rtmpEndpointList() const;

    // Cameras (ServerCameraReplies.cpp). A look-up table for every open camera whose depth matches the
    // table's (the others are named in a warning each), or for one camera whatever its depth.
    void applyLutToAllCameras(const std::vector<uint>& entries);
    void applyLutToCamera(Camera* camera, const std::vector<uint>& entries);
    // One request setting the parameters on all the cameras, in the given order.
    void broadcastParameterList(const std::vector<Camera*>& cameras,
                                const QList<tessel::CAMERA_PARAMETER>& parameters);
    // Stream, thumbnail and save CPU numbers of the closed cameras (of all of them when `force` and
    // automatic assignment is on); they reach the server with each camera's next open.
    void autoAssignCpus(bool force);

    // ServerHealthSource.
    std::vector<CameraHealth> camerasForHealth() const override;
    std::vector<NicHealth> nicsForHealth() const override;
    void logServerLine(LogLevel level, const QString& message) override;

    // CameraHost (ServerCameraHost.cpp).
    QObject* cameraParent() override { return this; }
    QThread* cameraRequestThread() override { return &clientThread_; }
    CRequestReplyClient* cameraConnection() override;
    void attachCamera(Camera* camera, RemoteCameraClient* client) override;
    void hostLog(LogLevel level, const std::string& message) override { writeLog(level, message); }
    QString hostIp() const override;
    int hostPort() const override;
    QHostAddress hostAddress() const override;
    bool hostConnected() const override;
    bool hostDirectIO() const override;
    int hostRingBufferFactor() const override;
    int hostFrameOffset() const override;
    int hostPtpSyncThresholdUs() const override;
    StorageDeviceGroup* groupContaining(StorageDevice* storage) override {
        return getGroupContainingStorageDevice(storage);
    }
    int gpuTaskIndex(const CudaProcessingTask* task) const override { return cudaTaskIndex(task); }

    // IDeviceHost: what its disks, groups, GPUs and pipeline tasks see of the server (ServerCameraHost.cpp).
    bool hostAutoMount() const override;
    QString hostRootDir() const override;
    QList<RtmpEndpoint*> hostRtmpEndpoints() const override;
    bool deleteHostDirectories(const QStringList& paths) override;

    // QML invokables.
    Q_INVOKABLE void userReconfigureConnectionInfo(QString newIpStr, int newPort, QString newUsername,
                                                   QString newPassword);
    // The operator's answer to sshHostKeyQuestion. Trusting records the key the question named (only that
    // one, and only while it is still unknown: the SSH thread checks it against the key presented again) and
    // then tries the start again; refusing leaves the host refused.
    Q_INVOKABLE void trustSshHostKey(QString fingerprint);
    Q_INVOKABLE void refuseSshHostKey();
    Q_INVOKABLE void userCloseAllCameras();
    Q_INVOKABLE void userOpenAllCameras();
    Q_INVOKABLE void userSetDirectIO(bool isDirectIO);
    Q_INVOKABLE void userSetAutoConfigureCpus(bool autoConfigure);
    Q_INVOKABLE void userSetServerAlias(QString alias);
    Q_INVOKABLE void userDeleteAllCamerasTakes(vela::ITakeRecords* db);
    Q_INVOKABLE void userRequestServerRestart(vela::Server::ServerRestartType restartType);
    Q_INVOKABLE int getNumCamerasUsingStorageDevice(vela::StorageDevice* storage);
    Q_INVOKABLE void userAssignStorageDeviceToAllCameras(vela::IStorageDevice* device);
    Q_INVOKABLE void userAssignCudaProcessingTaskToAllCameras(vela::CudaProcessingTask* task);
    // One of the camera's stream settings: 0 with thumbnails, 1 without, 2 no stream.
    Q_INVOKABLE void userApplyStreamSettingToCameras(int setting);
    Q_INVOKABLE void userAutoConfigureNics();
    Q_INVOKABLE void userAddAllCameras();
    Q_INVOKABLE void userAddCameraToSystem(vela::DiscoveredCamera cam);
    Q_INVOKABLE void userAddNicToSystem(vela::DiscoveredNic nic);
    Q_INVOKABLE void userAddStorageToSystem(vela::DiscoveredStorage storage);
    Q_INVOKABLE void userAddStorageGroupToSystem();
    Q_INVOKABLE void userAddCudaDeviceToSystem(vela::DiscoveredCudaDevice dev);
    Q_INVOKABLE void userAddRtmpEndpointToSystem();
    Q_INVOKABLE void userRemoveCameraFromSystem(vela::Camera* cam);
    Q_INVOKABLE void userRemoveNicFromSystem(vela::Nic* nic);
    Q_INVOKABLE void userRemoveStorageFromSystem(vela::StorageDevice* storage);
    Q_INVOKABLE void userRemoveStorageGroupFromSystem(vela::StorageDeviceGroup* group);
    Q_INVOKABLE void userRemoveCudaDeviceFromSystem(vela::CudaDevice* device);
    Q_INVOKABLE void userRemoveRtmpEndpointFromSystem(vela::RtmpEndpoint* rtmp);
    Q_INVOKABLE void userFormatStorageDevice(vela::DiscoveredStorage storage);
    Q_INVOKABLE void userSetCpuPerformanceScaling(bool enable);
    Q_INVOKABLE void userUploadPlugin(QUrl pluginUrl);
    Q_INVOKABLE bool isCameraAliasExist(QString cameraAlias, QString currentDisplayName);
    Q_INVOKABLE bool isStorageDeviceInGroup(vela::StorageDevice* storage);
    Q_INVOKABLE bool isRtmpNameExist(QString name);
    Q_INVOKABLE vela::StorageDeviceGroup* getGroupContainingStorageDevice(vela::StorageDevice* storage);

signals:
    // Requests, each queued to the request/reply client's slot of the same name without "Send".
    void connectionRequestSend(QString ipStr, int port, QString appVersion);
    void disconnectionRequestSend(bool reconnect);
    void cpuPerformanceScalingRequestSend(bool enable);
    void systemDeviceDiscoveryRequestSend();
    void setNicConfigRequestSend(tessel::SetNicConfigRequestList requests, bool autoConfigureCams);
    void cameraDiscoveryRequestSend();
    void cameraListOpenRequestSend(std::vector<tessel::OpenCameraRequestInfo> openRequests);
    void applyLutToCameraListRequestSend(std::vector<tessel::serial_id_t> serialIds,
                                         std::vector<uint> entries);
    void getPluginsRequestSend();
    void startStreamingCameraListRequestSend(std::vector<tessel::StreamingRequestInfo> streamRequests);
    void stopStreamingCameraListRequestSend(std::vector<tessel::serial_id_t> serialIds);
    void startRecordCameraListRequestSend(std::vector<tessel::StartRecordingRequestInfo> recordRequests);
    void stopRecordCameraListRequestSend(std::vector<tessel::serial_id_t> serialIds);
    void getRecordLimitInfoRequestSend(std::vector<tessel::serial_id_t> serialIds);
    void setRecordLimitCameraListRequestSend(std::vector<tessel::SetRecordLimitRequestInfo> requests);
    void removeCameraRequestSend(tessel::serial_id_t serialId);
    void resetAllCamerasErrorsRequestSend();
    void updateSystemStatusRequestSend();
    void firmwareUpdateRequestSend(std::vector<tessel::serial_id_t> serialIds,
                                   tessel::FirmwareUpdateType updateType, QUrl fileToSend);
    void broadcastParametersRequestSend(std::vector<tessel::serial_id_t> camsToBroadcast,
                                        std::vector<tessel::CAMERA_PARAMETER> parameters);
    void loadXmlRequestSend(std::vector<tessel::serial_id_t> serialIds, QUrl fileToSend);
    void uploadPluginRequestSend(QUrl pluginUrl);
    void startFormatStorageDeviceRequestSend(tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressRequestSend(tessel::StorageDeviceMount mountInfo);
    void startPipelineRequestSend(tessel::StartPipelineRequestInfo pipelineRequestInfo);
    void recordMetadataRequestSend(QString directory);
    // The answer to recordMetadataRequestSend, passed on from the request thread.
    void recordMetadataReceived(QString directory, bool found, tessel::RecordingMetadata metadata);
    // Declared for the views; connected to nothing, so emitting it sends no request.
    void forceCameraIpsRequestSend(QVector<tessel::CameraIpInfo> cameraIps);

    // A camera's parameter broadcast, passed on to the server list.
    void forwardBroadcastParameter(vela::Camera* camera, tessel::CAMERA_PARAMETER parameter,
                                   int broadcastType);
    void forwardBroadcastParameterList(vela::Camera* camera, QList<tessel::CAMERA_PARAMETER> parameters,
                                       int broadcastType);
    void connectAndLoginSSHSend(QString hostIp, QString user, QString password);
    void executeCommandSSHSend(QString command);
    // A command whose standard input gets `input` (the sudo password of a Linux host), never logged.
    void executeCommandWithInputSSHSend(QString command, QString input);
    // Asks the SSH thread to record this host key as trusted (answered by hostKeyAcceptedSSHRecv).
    void acceptHostKeySSHSend(QString hostIp, QString fingerprint);
    // The SSH host refused the start with a key that is not trusted: the host, the "SHA256:..." fingerprint
    // it presents now, and whether a different key is recorded for it (then there is nothing to trust).
    void sshHostKeyQuestion(QString host, QString fingerprint, bool changed);
    void camerasAddedToTheSystem(std::vector<vela::Camera*> cams);
    void camerasRemovedFromSystem(std::vector<vela::Camera*> cams);
    void storageDeviceGroupRemovedFromSystem(vela::StorageDeviceGroup* group);
    void recordingDeviceRemovedFromSystem(vela::IRecordingDevice* device);
    void cudaDeviceRemovedFromSystem();
    void cudaProcessingTaskRemovedFromSystem(vela::CudaProcessingTask* task);
    void rtmpEndpointRemovedFromSystem(vela::RtmpEndpoint* endpoint);
    void pluginsChanged();
    void hasLongRequestChanged();
    void recordLimitInfoReceived(std::vector<tessel::GetRecordLimitInfoResponseInfo> recordLimitInfo);

public slots:
    // Connection and start-up (ServerConnection.cpp).
    void connectToServer();
    void connectToCaptureApp();
    void connectAndLoginResultSSHRecv(vela::SshConnection::SshError connectionResult);
    void disconnectFromHostSSHRecv();
    void hostKeyRefusedSSHRecv(QString hostIp, QString fingerprint, bool changed);
    void hostKeyAcceptedSSHRecv(QString hostIp, bool accepted);
    void commandExecutedSSHRecv(QString command, vela::SshConnection::SshError errorCode, QString response);
    void connectionReplyRecv(bool success, tessel::ServerHostInfo hostInfo);
    void disconnectionReplyRecv(bool reconnect);
    void serverLostRemoteConnection(QString errorMessage);

    // Status poll and busy indication (ServerMonitoring.cpp).
    void pollSystem();
    void requestStarted();
    void requestEnded();
    void longRequestTimeout();
    void systemDeviceDiscoveryReplyRecv(tessel::SystemDeviceInfo deviceInfo);
    void updateSystemStatusReplyRecv(bool success, tessel::SystemStatus systemStatus);

    // Other replies of the request/reply client.
    void sendToLog(vela::LogLevel level, std::string msg);
    void cpuPerformanceScalingReplyRecv(tessel::Result result);
    void setNicConfigReplyRecv(tessel::SetNicConfigResponseList responses, bool autoConfigureCams);
    void cameraDiscoveryReplyRecv(std::vector<tessel::CameraDiscoveryInfo> cameraInfo);
    void cameraListOpenListReplyRecv(std::vector<tessel::OpenCameraResponseInfo> camOpenResponses);
    void applyLutToCameraListReplyRecv(std::vector<tessel::ResponseInfo> responses);
    void getPluginsReplyRecv(std::vector<tessel::PluginInfo> pluginInfos);
    void startStreamingCameraListReplyRecv(std::vector<tessel::StreamingResponseInfo> responses);
    void stopStreamingCameraListReplyRecv(std::vector<tessel::StopStreamingResponseInfo> responses);
    void startRecordCameraListReplyRecv(std::vector<tessel::StartRecordingResponseInfo> responses);
    void stopRecordCameraListReplyRecv(std::vector<tessel::StopRecordingResponseInfo> responses);
    void getRecordLimitInfoCameraListReplyRecv(std::vector<tessel::GetRecordLimitInfoResponseInfo> responses);
    void setRecordLimitCameraListReplyRecv(std::vector<tessel::SetRecordLimitResponseInfo> responses);
    void removeCameraReplyRecv(bool success, tessel::serial_id_t serialId);
    void resetAllCamerasErrorsRequestRecv(bool success);
    void fileTransferReplyRecv(bool success, std::string localFilePath, std::string remoteFilePath);
    void firmwareUpdateReplyRecv(tessel::FirmwareUpdateResponseInfo updateResponse);
    void broadcastParametersReplyRecv(bool allSuccess);
    void broadcastParametersToCameraRecv(tessel::serial_id_t serialId, bool success,
                                         QList<tessel::CAMERA_PARAMETER> parameterList,
                                         std::vector<std::string> invalidParameters);
    void loadXmlReplyRecv(bool success, std::vector<tessel::serial_id_t> serialIds,
                          std::string remoteXmlPath);
    void uploadPluginReply(tessel::Result result);
    void startFormatStorageDeviceReplyRecv(tessel::Result result, tessel::StorageDeviceMount mountInfo);
    void getFormatStorageDeviceProgressReplyRecv(tessel::StorageDeviceFormatProgress formatProgress);
    void startPipelineReplyRecv(tessel::StartPipelineResponseInfo result);

    void fimwareUpdateStatusCheck();
    void reopenRequiredForCamerasConnectedToGpu(int deviceId);

private:
    void wireClient();
    void wireSsh();
    void wireStorage();
    void writeLog(LogLevel level, const std::string& message);
    // Connection procedure (ServerConnection.cpp).
    void startLocalServerProcess();
    // SystemDown; with `reconnect`, connectToServer after the retry delay.
    void handleDisconnection(bool reconnect);
    void retryLater();
    void sendSshCommand(const QString& command);
    void closeAllCameras();
    // Enables the cameras that a network configuration disabled and lets its adapters be reported again;
    // for a configuration whose answer was lost with the connection.
    void releaseNicConfiguration();
    // Reconciliation with a device-discovery reply (ServerMonitoring.cpp).
    void reconcileNics(const tessel::SystemDeviceInfo& deviceInfo);
    void reconcileStorage(const tessel::SystemDeviceInfo& deviceInfo);
    void reconcileGpus(const tessel::SystemDeviceInfo& deviceInfo);
    void applySystemStatus(const tessel::SystemStatus& systemStatus);
    // Until its handler is built, a reply is only noted in the log at debug level.
    void replyNotHandled(const char* slot);
    bool isOwnOrAdapterAddress(const QHostAddress& address) const;
    // The first adapter whose camera list holds the camera; none when no adapter does.
    Nic* nicHoldingCamera(const Camera* camera) const;
    // The cameras of the list that are open; the others each named in an error line.
    std::vector<Camera*> openCamerasForUpdate(const std::vector<Camera*>& cameras);
    // The warning message box, with its warning icon.
    QMessageBox& warningBox();

    ApplicationContext context_;
    ServerInfo* info_;     // child
    ServerSecret* secret_; // child
    // A remote start waits for the secret store's answer about the SSH password.
    bool waitingForSecret_ = false;
    // The fingerprint of the unknown host key the last question offered to trust; empty when none is open.
    QString offeredHostKey_;
    RemoteServerClient* client_; // no parent; lives on clientThread_, deleted when it finishes
    // The request connection's abort, shared with client_'s request client: usable after client_ is gone.
    std::shared_ptr<LinkAbort> linkAbort_;
    bool hasLongRequest_ = false; // a request has run for longer than 100 ms
    QTimer* longRequestTimer_;    // child; single-shot, 100 ms
    platform::graph::ObjectList<Nic> interfaces_;
    platform::graph::ObjectList<Camera> cameras_;
    platform::graph::ObjectList<CudaDevice> cudaDevices_;
    // Storage devices, then storage groups, then RTMP endpoints after loading; then in the order added.
    platform::graph::ObjectList<IRecordingDevice> recordingDevices_;
    platform::graph::ObjectList<RtmpEndpoint> rtmpEndpoints_;
    platform::graph::ObjectList<Plugin> plugins_;
    DiscoveredDevices* discoveredDevices_; // child
    // The unformatted devices (by device path) whose formatting was requested.
    QHash<QString, bool> formattingDevices_;
    StorageDeviceList* storageDeviceList_;           // child
    StorageDeviceGroupList* storageDeviceGroupList_; // child
    ServerStatus* status_;                           // child
    QThread clientThread_;
    SshConnection* ssh_; // no parent; lives on sshThread_, deleted when it finishes
    QThread sshThread_;
    ExportServer* exportServer_; // child
    QTimer* statusTimer_;        // child; single-shot, 1000 ms; paces the status poll
    // Child; single-shot; the next attempt after a failure. Every attempt stops it, so an attempt the
    // operator starts at once is not followed by a second one on a connection that is up by then.
    QTimer* retryTimer_;
    // Handshakes sent and not answered yet. The failure of one that a newer attempt follows is not acted on:
    // its disconnection would end the newer connection.
    int handshakesInFlight_ = 0;
    // The cameras are disabled for a network configuration whose answer has not arrived.
    bool nicConfigurationPending_ = false;
    ConnectionDelays delays_;
    // No parent; shows storage-format failures. Made on first use, so that a server can exist before (or
    // without) a widget application, as in the model's tests.
    std::unique_ptr<QMessageBox> warningBox_;
};

// The "servers" array: each server's entry, in list order.
QJsonArray serversToJson(const std::vector<Server*>& servers);

} // namespace vela

Q_DECLARE_METATYPE(vela::Server*)
