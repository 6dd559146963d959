#pragma once
// The system as the client sees it: every capture server the operator added, in order, the display groups of
// their cameras, the system-wide health figures, and the operations that reach all servers or all cameras
// at once: camera fan-outs, parameter broadcasts, look-up tables, stream settings, the start and the
// synchronised end of a recording, exports.
//
// Lives on the GUI thread. The servers and the display-group list are its children; the back end creates one
// and the managers hold a pointer to it. Fan-outs are in ServerListFanOut.cpp, the start and stop of a
// recording in ServerListRecording.cpp, exports in ServerListExport.cpp, the health folding in
// ServerListAggregates.cpp, the top level of systemInfo.json in ServerListJson.cpp.

#include "cameras/CQmlCameraParameter.h"
#include "cameras/Camera.h"
#include "devices/StatusSeverityLevel.h"
#include "pipeline/IPipelineHosts.h"
#include "servers/ServerListAggregates.h"
#include "servers/ServerStatus.h"
#include "settings/ApplicationContext.h"

#include "platform/graph/ObjectList.h"
#include "tessel/Records.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vela {

class DisplayGroup;
class DisplayGroupList;
class Exportable;
class Server;

class ServerList : public QObject, public IPipelineHosts {
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* servers READ servers CONSTANT)
    Q_PROPERTY(vela::DisplayGroupList* displayGroups READ displayGroups NOTIFY camreaDisplayListChanged)
    Q_PROPERTY(bool containsLocalHost READ containsLocalHost NOTIFY serversChanged)
    Q_PROPERTY(int numServersRunning READ numServersRunning NOTIFY statusUpdate)
    Q_PROPERTY(int numCameras READ numCameras NOTIFY statusUpdate)
    Q_PROPERTY(int numOpenCameras READ numOpenCameras NOTIFY statusUpdate)
    Q_PROPERTY(int numStreamingCameras READ numStreamingCameras NOTIFY statusUpdate)
    Q_PROPERTY(int hasLongRequest READ hasLongRequest NOTIFY hasLongRequestChanged)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level globalDiskSpaceStatus READ globalDiskSpaceStatus NOTIFY statusUpdate)
    Q_PROPERTY(vela::StatusSeverityLevel::Level globalMemoryUsageStatus READ globalMemoryUsageStatus NOTIFY
                   statusUpdate)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level globalCpuUsageStatus READ globalCpuUsageStatus NOTIFY statusUpdate)
    Q_PROPERTY(
        vela::StatusSeverityLevel::Level globalPtpOffsetStatus READ globalPtpOffsetStatus NOTIFY statusUpdate)
    Q_PROPERTY(vela::StatusSeverityLevel::Level globalTemperatureStatus READ globalTemperatureStatus NOTIFY
                   statusUpdate)
    Q_PROPERTY(vela::StatusSeverityLevel::Level globalLowestCameraStatus READ globalLowestCameraStatus NOTIFY
                   statusUpdate)
    Q_PROPERTY(int totalDroppedFrames READ totalDroppedFrames NOTIFY statusUpdate)
    Q_PROPERTY(int totalMissedSaves READ totalMissedSaves NOTIFY statusUpdate)
    Q_PROPERTY(int largestPtpOffsetNs READ largestPtpOffsetNs NOTIFY statusUpdate)
    Q_PROPERTY(
        vela::ServerStatus::ServerState globalLowestRunState READ globalLowestRunState NOTIFY statusUpdate)
    Q_PROPERTY(
        QString globalLowestRunStateDescription READ globalLowestRunStateDescription NOTIFY statusUpdate)

public:
    using Level = StatusSeverityLevel::Level;
    static constexpr int kStatusUpdateMs = 1000;

    // `context` is copied (two pointers whose targets outlive the list). The status timer starts here.
    explicit ServerList(const ApplicationContext& context, QObject* parent = nullptr);
    ~ServerList() override;

    QAbstractItemModel* servers();
    int serverCount() const { return servers_.size(); }
    // The servers in list order, for the managers that reach every server; the list owns them.
    const platform::graph::ObjectList<Server>& serverObjects() const { return servers_; }
    DisplayGroupList* displayGroups() const { return displayGroups_; }
    QTimer* statusTimer() const { return statusTimer_; }
    // The servers ("address:port") whose part of the current export is awaited; those whose part failed
    // (files not exported, or the server lost or removed), each with its reason; and the source frames the
    // recordings of the finished parts did not have, by camera (ExportPartOutcome::missingFrames).
    const QStringList& exportingServers() const { return exportingServers_; }
    const QMap<QString, QString>& exportFailures() const { return exportFailures_; }
    const QMap<QString, quint64>& exportMissingFrames() const { return exportMissingFrames_; }

    // Health, recomputed at every read from the servers as they are now.
    bool containsLocalHost() const;
    int numServersRunning() const { return figures().serversRunning; }
    int numCameras() const { return figures().cameras; }
    int numOpenCameras() const { return figures().openCameras; }
    int numStreamingCameras() const { return figures().streamingCameras; }
    int hasLongRequest() const { return hasLongRequest_ ? 1 : 0; }
    Level globalDiskSpaceStatus() const { return figures().diskSpace; }
    Level globalMemoryUsageStatus() const { return figures().memoryUsage; }
    Level globalCpuUsageStatus() const { return figures().cpuUsage; }
    Level globalPtpOffsetStatus() const { return figures().ptpOffset; }
    Level globalTemperatureStatus() const { return figures().temperature; }
    Level globalLowestCameraStatus() const { return figures().lowestCamera; }
    int totalDroppedFrames() const { return figures().droppedFrames; }
    int totalMissedSaves() const { return figures().missedSaves; }
    int largestPtpOffsetNs() const { return figures().largestPtpOffsetNs; }
    ServerStatus::ServerState globalLowestRunState() const { return figures().lowestRunState; }
    QString globalLowestRunStateDescription() const;

    // Every camera of every server: servers in list order, each server's cameras in its own order.
    std::vector<Camera*> allCameras() const;
    // The cameras of allCameras whose 8-digit serial number is in the list.
    std::vector<Camera*> camerasFromSerials(const QStringList& serials) const;
    // Each server in list order with the cameras of `cameras` it holds (by serial id, in list order); servers
    // holding none are left out.
    std::vector<std::pair<Server*, std::vector<Camera*>>>
    serverCameraGroups(const std::vector<Camera*>& cameras) const;
    // The first server with exactly this address text and port; null when none.
    Server* findServer(const QString& address, int port) const;

    // The body of systemInfo.json: "servers" in list order, then "displayGroups". Reading replaces every
    // server and group; a file without groups gets the group "default" with every camera. The new servers
    // start connecting once control returns to the event loop.
    void fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // Recording (ServerListRecording.cpp). Every server is given the whole list and keeps its own cameras'
    // records.
    void startRecordingOnServers(const std::vector<tessel::StartRecordingRequestInfo>& requests);
    // Ends the recording of `cameras`: PTP-triggered cameras that record to a disk stop at one common frame
    // per frame rate once every connected server has told how far its cameras are; the others are stopped
    // at once. When a server cannot answer any more (it disconnects or is removed first), every camera
    // still recording is stopped at once instead.
    void stopRecordingOnServers(const std::vector<Camera*>& cameras);
    // Gives up waiting for record-limit information and stops every camera of the pending stop that still
    // records; nothing when no synchronised stop is pending.
    void stopRecordingWithoutLimit();
    bool isWaitingForRecordLimits() const { return !recordLimitReplies_.isEmpty(); }

    // Exports (ServerListExport.cpp). `item` is borrowed for the call.
    void startExportOnServers(Exportable* item, ExportFormat format);
    void cancelExportOnAllServers();

    // The pipeline goes to every server (ServerListFanOut.cpp).
    void startPipelineOnServers(const QByteArray& pipelineJson) override;

    // Look-up tables and overlays (ServerListFanOut.cpp).
    void applyLutToAllCameras(std::vector<uint> entries);
    // A camera that no server holds is named in a warning and sent nothing.
    void applyLutToCamera(vela::Camera* camera, std::vector<uint> entries);
    void showAutoAlgorithmRegions(bool show);

    // The 1000 ms status tick and the busy cursor.
    void updateHasLongRequest();

    Q_INVOKABLE void userAddServer(QString ipAddress, int port, QString username, QString password);
    Q_INVOKABLE void userAddServer(QString ipAddress, int port, QString username);
    Q_INVOKABLE void userAddServer(QString ipAddress, int port);
    Q_INVOKABLE bool userRemoveServer(vela::Server* server);
    Q_INVOKABLE void updateAllThumbnails();
    // Only the thumbnails that arrived since their painters took one; run as images arrive.
    void refreshNewThumbnails();
    Q_INVOKABLE void startAllLiveStreams();
    Q_INVOKABLE void stopAllLiveStreams();
    Q_INVOKABLE void applyStreamSettingToAll(vela::Camera::StreamSetting setting);
    Q_INVOKABLE void applyStreamSettingToSerials(QStringList serials, vela::Camera::StreamSetting setting);
    Q_INVOKABLE void applyStreamSettingToGroup(vela::DisplayGroup* group,
                                               vela::Camera::StreamSetting setting);
    Q_INVOKABLE void userCloseAllCameras();
    Q_INVOKABLE void userOpenAllCameras();
    Q_INVOKABLE void userRestartAllCameras();
    Q_INVOKABLE void userRestartCameras(QList<vela::Camera*> cams);
    Q_INVOKABLE void userResetAllCamerasErrors();
    Q_INVOKABLE void userUpdateFirmware(QUrl fileUrl, QList<vela::Camera*> cams);
    Q_INVOKABLE void userUpdateXML(QUrl fileUrl, QList<vela::Camera*> cams);
    Q_INVOKABLE void userLoadXML(QUrl fileUrl, QList<vela::Camera*> cams);

signals:
    void camerasRemovedFromSystem(std::vector<vela::Camera*> cams);
    void serversChanged();
    void statusUpdate();
    // Declared for the views; never emitted.
    void logMessageListChanged();
    // Declared for the views; never emitted.
    void camreaDisplayListChanged();
    void allServersFinishedExport();
    void hasLongRequestChanged();
    void cudaDeviceRemovedFromSystem();
    void pluginsChanged();
    // A server's SSH host refused its start with an untrusted key (Server::sshHostKeyQuestion), for the
    // window's question; the answer goes to `server`.
    void sshHostKeyQuestion(vela::Server* server, QString host, QString fingerprint, bool changed);

public slots:
    void broadcastParameter(vela::Camera* cam, tessel::CAMERA_PARAMETER parameter,
                            vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void broadcastParameterList(vela::Camera* cam, QList<tessel::CAMERA_PARAMETER> parameters,
                                vela::CQmlCameraParameter::BROADCAST_TYPE broadcastType);
    void addCamerasToDefaultDisplayGroup(std::vector<vela::Camera*> cams);
    // `endpoint` ("address:port") is done with the current export.
    void serverFinishedCurrentExport(QString endpoint);
    void resetAllThumbnails();
    // A server's answer to the record-limit request of a synchronised stop.
    void recordLimitInfoReceived(vela::Server* responseServer,
                                 std::vector<tessel::GetRecordLimitInfoResponseInfo> recordLimitInfo);

private:
    SystemFigures figures() const;
    void connectServer(Server* server);
    // Takes `server` (a child of the list) into the list, wired, and announces it.
    void appendServer(Server* server);
    // Takes a server out of the list and deletes it later (which ends its connection).
    void dropServer(Server* server);
    // A server stops answering (down, or removed): a synchronised stop waiting for it cannot end.
    void serverCannotAnswer(Server* server);
    // A server leaving the list after it answered: the stop goes on with the answers of the others.
    void forgetRecordLimitReply(Server* server);
    // Each server in list order with the cameras of `cameras` it holds, also when it holds none.
    void forEachServerWith(const std::vector<Camera*>& cameras,
                           const std::function<void(Server*, const std::vector<Camera*>&)>& action) const;
    void applyStreamSetting(const std::vector<Camera*>& cameras, Camera::StreamSetting setting);
    void sendRecordLimits();
    // A server's part of the current export ended (ServerListExport.cpp).
    void serverExportEnded(Server* server);
    static QString endpointOf(const Server* server);
    void log(LogLevel level, const std::string& message) const;

    ApplicationContext context_;
    platform::graph::ObjectList<Server> servers_;
    DisplayGroupList* displayGroups_; // child
    QTimer* statusTimer_;             // child; repeating
    QStringList exportingServers_;
    QMap<QString, QString> exportFailures_;
    QMap<QString, quint64> exportMissingFrames_;
    // Each part of the current export under the name its server had when the part started: the operator
    // may change a connected server's address or port while its part runs, and the part's end must still
    // take out the entry its start put in. The servers are only compared, never reached through this.
    QHash<const Server*, QString> exportPartKeys_;
    bool hasLongRequest_ = false;
    // One entry per connected server during a synchronised stop; no value while its answer is outstanding.
    QHash<Server*, std::optional<std::vector<tessel::GetRecordLimitInfoResponseInfo>>> recordLimitReplies_;
    // The cameras of the pending synchronised stop; a camera deleted meanwhile is a null entry.
    std::vector<QPointer<Camera>> stoppingCameras_;
};

} // namespace vela
