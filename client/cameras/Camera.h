#pragma once
// One camera of a capture server: the single place through which the client talks to it. Every action on the
// camera ends in a request signal that the camera's own request client sends from the server's request
// thread; every answer comes back as a reply signal of that client into a reply slot here. The camera keeps
// its identity and settings (info), its run state (status), its parameters, its recording destination (a
// storage device or up to two GPU tasks of one GPU), its stream setting and its thumbnail settings.
//
// Lives on the GUI thread; a child of its server, which creates it and never lets it outlive itself. The
// wiring, lifecycle and poll are in Camera.cpp, the systemInfo.json entry in CameraJson.cpp; the reply
// opening, streaming and thumbnails in CameraStreaming.cpp, the parameter requests in
// CameraParameterRequests.cpp, the settings-file and saved-address actions in CameraSettingsActions.cpp; the
// recording destinations in CameraDestinations.cpp, the recording request and progress in
// CameraRecording.cpp; the firmware and XML update in CameraFirmware.cpp.

#include "cameras/CQmlCameraParameter.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraParameterList.h"
#include "cameras/CameraStatus.h"
#include "devices/IRecordingDevice.h"
#include "devices/RegionOfInterest.h"
#include "log/LogLevel.h"
#include "log/QtFormat.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/Records.h"

#include <QAbstractItemModel>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vela {

class CThumbnailPainterLive;
class CudaProcessingTask;
class RemoteCameraClient;
class CameraHost;

class Camera : public QObject, public CameraStatusHost {
    Q_OBJECT
    Q_PROPERTY(vela::CameraInfo* info READ info CONSTANT)
    Q_PROPERTY(vela::CameraStatus* status READ status CONSTANT)
    Q_PROPERTY(StreamSetting streamSetting READ streamSetting NOTIFY streamSettingChanged)
    Q_PROPERTY(vela::CameraParameterList* qmlParamerterList READ qmlParamerterList CONSTANT)
    Q_PROPERTY(QString homeDir READ homeDir NOTIFY homeDirChanged)
    Q_PROPERTY(vela::IStorageDevice* storageDevice READ storageDevice NOTIFY storageDeviceChanged)
    Q_PROPERTY(QAbstractItemModel* cudaProcessingTasks READ cudaProcessingTasksModel NOTIFY
                   cudaProcessingTasksChanged)
    Q_PROPERTY(bool canAddCudaTask READ canAddCudaTask NOTIFY cudaProcessingTasksChanged)
    Q_PROPERTY(bool settingsFileExists READ settingsFileExists NOTIFY settingsFileExistsChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY isSelectedChanged)
    Q_PROPERTY(int thumbnailDecimationFactor READ thumbnailDecimationFactor WRITE setThumbnailDecimationFactor
                   NOTIFY thumbnailDecimationFactorChanged)
    Q_PROPERTY(bool supportsLineReorder READ supportsLineReorder NOTIFY capsChanged)
    Q_PROPERTY(bool reorderLines READ reorderLines NOTIFY reorderLinesChanged)
    Q_PROPERTY(int taskProcessingTime READ taskProcessingTime WRITE setTaskProcessingTime NOTIFY
                   taskProcessingTimeChanged)
    Q_PROPERTY(bool isPtpTriggered READ isPtpTriggered NOTIFY isPtpTriggeredChanged)

public:
    enum StreamSetting {
        StreamWithThumbnail = 0,
        StreamNoThumbail = 1,
        NoStream = 2,
    };
    Q_ENUM(StreamSetting)

    // A camera can hold GPU tasks of one GPU only, and at most this many.
    static constexpr int kMaxCudaTasks = 2;
    // How often the selected camera reads its polled parameter values again.
    static constexpr int kPollIntervalMs = 1000;

    // The directory of the camera's current or last recording, then the stop-recording answer's result
    // fields as one block.
    struct RecordingInfo {
        char directory[256] = {};
        tessel::RecordingMetadata result;
    };

    // The host (the server object) gives the parent. The request client is made here and moved to the
    // host's request thread, whose end deletes it: the camera never deletes it. The host ties the camera to
    // itself (its status totals among them) before the camera wires its own requests.
    Camera(const ApplicationContext& context, tessel::serial_id_t serialId, CameraHost* host);
    ~Camera() override;

    // One camera object of a server's "cameras" array; the caller adds it to the server. The stored storage
    // device name and GPU task ids are resolved by the server.
    static Camera* fromJson(const ApplicationContext& context, const QJsonObject& object, CameraHost* host);
    QJsonObject toJson() const;
    static QJsonArray listToJson(const std::vector<Camera*>& cameras);

    // The line "[server:{address}] [camera:{serial}] {text}" at `level` in the application log.
    template <typename... Args>
    void sendToLog(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
        writeLog(level, fmt::format(format, std::forward<Args>(args)...));
    }

    // Identity (forwarded to info).
    tessel::serial_id_t serialId() const;
    // The serial id as eight decimal digits, zero-filled.
    QString serialNumber() const;
    int serverPort() const;
    CameraHost* host() const { return host_; }
    CameraInfo* info() const { return info_; }
    CameraStatus* status() const { return status_; }
    CameraParameterList* qmlParamerterList() const { return qmlParamerterList_; }
    // Null once the request thread has finished. Reached from the GUI thread only to connect to it or to
    // compare it; its slots run on the request thread.
    RemoteCameraClient* requestClient() const;

    StreamSetting streamSetting() const { return streamSetting_; }
    void setStreamSetting(StreamSetting setting);
    QString homeDir() const;
    IStorageDevice* storageDevice() const { return storageDevice_; }
    // The GPU tasks the camera records through, in the order assigned; the list holds pointers to tasks
    // that belong to their GPUs.
    const platform::graph::ObjectList<CudaProcessingTask>& cudaProcessingTasks() const {
        return cudaProcessingTasks_;
    }
    // Made and owned by the camera, never by QML.
    QAbstractItemModel* cudaProcessingTasksModel();
    bool canAddCudaTask() const { return cudaProcessingTasks_.size() < kMaxCudaTasks; }
    bool settingsFileExists() const { return settingsFileExists_; }
    bool isSelected() const { return isSelected_; }
    // Emits isSelectedChanged on change, which starts or stops the poll.
    void setIsSelected(bool selected);
    int thumbnailDecimationFactor() const { return thumbnailDecimationFactor_; }
    void setThumbnailDecimationFactor(int factor);
    bool supportsLineReorder() const;
    bool reorderLines() const;
    int taskProcessingTime() const { return taskProcessingTime_; }
    void setTaskProcessingTime(int timeUs);
    bool isPtpTriggered() const { return isPtpTriggered_; }
    bool isEnabledByUser() const { return enabledByUser_; }
    bool isPolling() const { return pollTimer_->isActive(); }
    const std::optional<QString>& xmlFile() const { return xmlFile_; }
    QStringList settingParameterNames() const { return settingParameterNames_; }

    // Lifecycle: discovered, closed and enabled.
    bool isReadyToOpen() const;
    void open(StreamSetting setting);
    // Ends an active recording, asks the server to close the camera and marks it closed; a closed camera
    // only loses its reopen-required flag.
    void close();
    // Marks the camera enabled and closes it when it is open or opening, so that its server opens it again;
    // refused (with a warning) while it records.
    void restart();
    // Hands the camera's share of a list-open answer to its request client, which answers it as if it were
    // the camera's own open request.
    void injectOpenResponse(const tessel::OpenCameraResponseInfo& response);
    void startStreaming();
    void startThumbnail();
    void applyStreamSetting(StreamSetting setting);
    // The painter is not owned: QML owns it, and the camera forgets it when it goes.
    void attachThumbnailPainter(CThumbnailPainterLive* painter);
    void detachThumbnailPainter();
    CThumbnailPainterLive* thumbnailPainter() const;
    void setShowAutoAlgorithmRegion(bool show);
    // Pushes the newest thumbnail, or the status text, into the painter; an image the painter already
    // shows is neither copied nor repainted.
    void refreshThumbnail();
    // Only a thumbnail the painter does not show yet; a status text waits for refreshThumbnail.
    void refreshNewThumbnail();
    void requestCurrentTimestamp();
    tessel::OpenCameraRequestInfo makeOpenRequest() const;
    tessel::CameraIpInfo makeForceIpInfo() const;
    tessel::StreamingRequestInfo makeStreamingRequest() const;

    // Recording destinations.
    // Assigns or clears the recording target; the GPU tasks go with the old target.
    void assignStorageDevice(IStorageDevice* device);
    // Ignored when present, when it runs on another GPU than the tasks held, or when the camera holds
    // kMaxCudaTasks already.
    void addCudaProcessingTask(CudaProcessingTask* task);
    int cudaDeviceIndex() const;
    // Whether frames go straight into the memory of the first GPU task's GPU; false without a GPU task.
    bool cudaGpuDirect() const;
    // The assigned storage device, else the disk (not a group) of the first GPU task that records to one.
    IStorageDevice* recordingStorageDevice() const;
    QString recordingStorageDeviceName() const;
    tessel::RecordingFileExtension recordingFileExtension() const;
    uint64_t frameSizeBytes() const;
    // The camera's element of a start-recording request: `framesToSave` -1 continuous, n a take of n frames;
    // the PTP gate of `head`. Nothing (with a warning) when a directory, output path or URL does not fit
    // its field: the camera is then not ready to record.
    std::optional<tessel::StartRecordingRequestInfo>
    makeStartRecordingRequest(int32_t framesToSave, const tessel::RecordingTimestamp& takeTime,
                              const tessel::StreamingRequestInfo& head);
    std::optional<tessel::FileSavingStartInfo> makeFileSavingInfo(const tessel::RecordingTimestamp& takeTime,
                                                                  bool dummy) const;
    std::optional<tessel::CudaTaskInfo> makeCudaTaskInfo(const CudaProcessingTask* task,
                                                         const tessel::RecordingTimestamp& takeTime) const;
    void stopRecording();
    void markStoppingRecording();
    RecordingInfo* lastRecordingInfo() { return &lastRecordingInfo_; }

    // Parameters. A single set is remembered in settingParameterNames until it is answered.
    void setParameter(const tessel::CAMERA_PARAMETER& parameter);
    void sendParameterList(const QList<tessel::CAMERA_PARAMETER>& parameters);
    // The order in which a camera accepts the values: sensor layout first, then a frame rate behind a short
    // exposure, then the rest as given.
    QList<tessel::CAMERA_PARAMETER> orderParametersForSending(QList<tessel::CAMERA_PARAMETER> list) const;
    void syncImageRoi();
    void syncAutoAlgorithmRegion();
    void syncDeviceInfo();
    bool requiresReopenAfterSet(const tessel::CAMERA_PARAMETER& parameter) const;
    // The records named in `names` that may be written to another camera, in list order.
    static QList<tessel::CAMERA_PARAMETER>
    selectListedParameters(const QList<tessel::CAMERA_PARAMETER>& parameters,
                           const std::vector<std::string>& names);

    // The camera's own settings file.
    bool checkSettingsFileExists();
    bool loadSettingsFromFile();
    bool saveSettingsToFile(const std::filesystem::path& path);

    // Firmware and look-up tables.
    void setLutApplying(bool applying);
    void markUpdating();
    void setXmlFile(const QString& file);

    // Forwarded to info and status.
    void updateStatus(const tessel::THUMBNAIL_CAMERA_STATUS& record);
    void setCpuAssignment(int streamCpu, int thumbnailCpu, int saveCpu);
    void setStreamCpu(int cpu);
    void setThumbnailCpu(int cpu);
    void setSaveCpu(int cpu);
    void setReopenRequired(bool required);

    // QML invokables.
    Q_INVOKABLE void userDisable();
    Q_INVOKABLE void userRestart();
    Q_INVOKABLE void userForceReboot();
    Q_INVOKABLE void userEnable();
    Q_INVOKABLE void userApplyStreamSetting(vela::Camera::StreamSetting setting);
    Q_INVOKABLE void userSetParameter(vela::CQmlCameraParameter* parameter);
    Q_INVOKABLE void userBroadcastParameter(vela::CQmlCameraParameter* parameter,
                                            vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    Q_INVOKABLE void userGetFullParameterList();
    Q_INVOKABLE void userGetParamListForBroadcast(vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    Q_INVOKABLE bool userResetToInitializationSettings();
    Q_INVOKABLE void userSetLoadSettingOnStart(bool load);
    Q_INVOKABLE void userClearSavedSettingsFile();
    Q_INVOKABLE void userSaveSettingsToInitializationFile();
    Q_INVOKABLE void userImportSettingsFromFile(QUrl file);
    Q_INVOKABLE void userExportSettingsToFile(QUrl file);
    Q_INVOKABLE void userAssignStorageDevice(vela::IStorageDevice* device);
    Q_INVOKABLE void userUnAssignStorageDevice();
    Q_INVOKABLE void userAssignCudaProcessingTask(vela::CudaProcessingTask* task);
    Q_INVOKABLE void userAddCudaProcessingTask(vela::CudaProcessingTask* task);
    Q_INVOKABLE void userRemoveCudaProcessingTask(vela::CudaProcessingTask* task);
    Q_INVOKABLE void userUnAssignCudaProcessingTasks();
    Q_INVOKABLE void userSetSavedAddress(QString savedIp, QString savedNetmask);
    Q_INVOKABLE void userClearSavedAddress();
    Q_INVOKABLE void userSetLineReorder(bool reorder);
    Q_INVOKABLE bool userIsSettingParameter(QString name);

    // CameraStatusHost.
    QString logServerAddress() const override;
    QString logSerialNumber() const override { return serialNumber(); }
    void closeCamera() override { close(); }

public slots:
    // Asks for the values namesToPoll gives; nothing when there are none.
    void pollNodes();
    void resetThumbnail();
    void applyAutoAlgorithmROI(vela::RegionOfInterestData<int> region, bool showOnDisplay);
    void applyAutoAlgorithmROI(vela::RegionOfInterestData<int> region) {
        applyAutoAlgorithmROI(region, true);
    }

    // Replies of the request client (queued, on the GUI thread); the server model calls some directly with
    // the camera's share of a list answer.
    void openReplyRecv(tessel::Result result);
    void closeReplyRecv(bool success);
    void unOpenedForceIpReplyRecv(bool success);
    void forceRebootReplyRecv(bool success);
    void pollForUpdateCompletionReplyRecv(bool success, tessel::FirmwareUpdateStatus updateStatus);
    void startStreamingReplyRecv(tessel::StreamingResponseInfo response);
    void stopStreamingReplyRecv(bool success);
    void startThumbnailReplyRecv(bool success);
    void stopThumbnailReplyRecv(bool success);
    void setParameterReplyRecv(bool success, tessel::CAMERA_PARAMETER parameter,
                               std::vector<std::string> invalidParameters);
    void setParameterListReplyRecv(bool success, QList<tessel::CAMERA_PARAMETER> parameterList,
                                   std::vector<std::string> invalidParameters);
    void getParameterReplyRecv(bool success, tessel::CAMERA_PARAMETER parameter);
    void getParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER> parameterList);
    void fullParameterListReplyRecv(QList<tessel::CAMERA_PARAMETER> fullParameterList,
                                    vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void startRecordingReplyRecv(tessel::StartRecordingResponseInfo response);
    void stopRecordingReplyRecv(tessel::StopRecordingResponseInfo response);
    void getRecordingProgressUpdateReplyRecv(bool success, tessel::RecordingProgressUpdate update);
    void getCapsReplyRecv(tessel::CameraCapsResponseInfo response);
    void getCurrentTimestampReplyRecv(tessel::GetCurrentTimestampResponseInfo response);
    // Called by the server model, not by the request client.
    void applyLutReplyRecv(bool success);
    void firmwareUpdateStartReplyRecv(tessel::FirmwareFileInfo fileInfo, tessel::ResponseInfo response);
    // Connected to nothing.
    void setLineReorderReplyRecv(tessel::Error error);

signals:
    // Requests, each queued to the request client's slot in the table of Camera.cpp.
    void openRequestSend(tessel::OpenCameraRequestInfo request);
    void injectedOpenResponseSend(tessel::OpenCameraResponseInfo response);
    void unOpenedforceIpRequestSend(tessel::CameraIpInfo ipInfo);
    void forceRebootRequestSend();
    void closeRequestSend();
    void pollForUpdateCompletionRequestSend();
    void startStreamingRequestSend(tessel::StreamingRequestInfo request);
    void stopStreamingRequestSend();
    void stopThumbnailRequestSend();
    void startThumbnailRequestSend(QHostAddress updAddr, int sizeFactor, int thumbnailFps);
    void setParameterRequestSend(tessel::CAMERA_PARAMETER parameter);
    void setParameterListRequestSend(QList<tessel::CAMERA_PARAMETER> parameters);
    void getParameterRequestSend(QString paramName);
    void getParameterListRequestSend(QStringList paramNameList);
    void fullParameterListRequestSend(vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void startRecordingRequestSend(tessel::StartRecordingRequestInfo request);
    void stopRecordingRequestSend();
    void getRecordingProgressUpdateRequestSend();
    void getCapsRequestSend();
    void getCurrentTimestampRequestSend();
    // Connected to nothing: line reordering reaches the server with the open request.
    void setLineReorderRequestSend(bool enable);

    void isSelectedChanged();
    // Declared for the views; never emitted.
    void unexpectedDisconnect();
    void displayNameChanged();
    void thumbnailDecimationFactorChanged();
    void cameraClosed();
    void parameterListUpdated();
    void parameterListAboutToUpdate();
    void streamSettingChanged();
    // Declared for the views; never emitted.
    void discoveryStatusChanged();
    void storageDeviceChanged();
    void cudaProcessingTasksChanged();
    void settingsFileExistsChanged();
    void homeDirChanged();
    void capsChanged();
    // Relayed from info's reorderLinesChanged.
    void reorderLinesChanged();
    void isPtpTriggeredChanged();
    void settingsSavedToFile();
    void broadcastParameter(vela::Camera* camera, tessel::CAMERA_PARAMETER parameter,
                            vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void broadcastParameterList(vela::Camera* camera, QList<tessel::CAMERA_PARAMETER> parameters,
                                vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void startedStreaming(vela::Camera* camera, tessel::StreamingResponseInfo response);
    void startedRecording(vela::Camera* camera, tessel::StartRecordingResponseInfo response);
    void recordingCompleted(vela::Camera* camera, bool success);
    void taskProcessingTimeChanged();
    void gotCurrentTimestamp(tessel::GetCurrentTimestampResponseInfo response);

public:
    // The host's news, connected by the host: a recording device or GPU task it removed, a change of the
    // members of its storage groups.
    void onRecordingDeviceRemoved(IRecordingDevice* device);
    void onGroupMembersChanged();
    void onCudaProcessingTaskRemoved(CudaProcessingTask* task);

private:
    void wireRequests(RemoteCameraClient* client);
    void wireReplies(RemoteCameraClient* client);
    void writeLog(LogLevel level, const std::string& message) const;
    // True while the camera updates and its server is connected: only then is its update polled.
    bool followsUpdate() const;
    // The next update poll, 1000 ms from now, unless the update is no longer followed by then.
    void pollUpdateLater();
    bool holdsCudaTask(const CudaProcessingTask* task) const;
    // Runs `change` and marks the camera for a reopen when its GPU index changed.
    template <typename Change> void changeDestination(Change&& change);
    // Asks for the recording progress in a second, while the recording is still active.
    void scheduleProgressPoll();
    void sendOpenRequest();
    // The painter's text when it has no live image: the screen name and what keeps the image away.
    QString thumbnailText() const;
    // A visible painter and a stream whose thumbnails it shows (not a status text).
    bool showsThumbnails() const;
    // The receiver's newest image into the painter, unless the painter shows it already.
    void takeThumbnail();
    void readBackInvalid(const std::vector<std::string>& invalidParameters);
    // Reads a settings file and sends what may be written to this camera; the records sent, none when the
    // file gave nothing.
    std::optional<QList<tessel::CAMERA_PARAMETER>> applySettingsFile(const std::filesystem::path& path);

    ApplicationContext context_;
    CameraHost* host_;                    // the parent
    CameraInfo* info_;                    // child
    CameraStatus* status_;                // child
    QPointer<RemoteCameraClient> client_; // no parent; lives on the server's request thread
    QPointer<CThumbnailPainterLive> thumbnailPainter_;
    uint64_t shownThumbnailStamp_ = 0; // the receiver's stamp of the image the painter took last; 0: none
    int thumbnailDecimationFactor_ = 2;
    bool settingsFileExists_ = false;
    QPointer<IStorageDevice> storageDevice_;
    platform::graph::ObjectList<CudaProcessingTask> cudaProcessingTasks_; // not owned
    StreamSetting streamSetting_ = StreamWithThumbnail;
    CameraParameterList* qmlParamerterList_; // child
    bool isSelected_ = false;
    QTimer* pollTimer_; // child
    bool enabledByUser_ = true;
    std::optional<QString> xmlFile_;
    RecordingInfo lastRecordingInfo_;
    QStringList settingParameterNames_;
    int taskProcessingTime_ = -1;
    bool isPtpTriggered_ = false;
};

// The directory with the take's time stamp ("YYYY_MM_DD_hh_mm_ss_mmm") as a last component.
QString timestampedPath(const QString& directory, const tessel::RecordingTimestamp& time);

} // namespace vela

Q_DECLARE_METATYPE(vela::Camera*)
