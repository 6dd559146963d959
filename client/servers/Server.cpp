/*
 * Builds one capture server's object graph, moves its request client and SSH connection onto their
 * own threads, wires them to the Server by signals, and takes it all down again in the destructor.
 * The constructor runs in a fixed order: connection data and the secret decision, then the timers,
 * then the thread moves and wiring, then the thread starts, and last a first connection attempt
 * deferred to the event loop. The destructor announces the disconnection while connected, quits
 * both threads, gives the request thread a grace period before cutting its link, and blocks
 * signals before the children are deleted. The rest prefixes log lines with the server's address,
 * hands list models to QML under C++ ownership, and copies adapter and camera state into health
 * snapshots.
 */
#include "servers/Server.h"

#include "RemoteServerClient.h"
#include "SshConnection.h"
#include "cameras/Camera.h"
#include "cameras/CameraInfo.h"
#include "cameras/CameraStatus.h"
#include "devices/CudaDevice.h"
#include "devices/IRecordingDevice.h"
#include "devices/Plugin.h"
#include "devices/RtmpEndpoint.h"
#include "devices/StorageDeviceGroupList.h"
#include "devices/StorageDeviceList.h"
#include "log/LogMessageList.h"
#include "servers/DiscoveredDevices.h"
#include "servers/ExportServer.h"
#include "servers/Nic.h"
#include "servers/ServerInfo.h"
#include "servers/ServerSecret.h"
#include "servers/ServerStatus.h"

#include "platform/graph/ObjectListModel.h"
#include "tessel/TextField.h"

#include <QLoggingCategory>
#include <QQmlEngine>

#include <cstring>

namespace vela {

namespace {

// The category the destructor writes to when the request thread misses its grace period.
Q_LOGGING_CATEGORY(lc, "lumora.servers")

constexpr int kLongRequestMs = 100;
// Interval of the single-shot status timer; each timeout runs pollSystem once.
constexpr int kStatusPollMs = 1000;

// Models handed to QML stay owned by their lists.
QAbstractItemModel* keptByCpp(QAbstractItemModel* model) {
    // Explicit C++ ownership keeps the QML engine's garbage collector from deleting a model that
    // the lists still own and reuse.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace

// Members are built in their declaration order in Server.h (info_ before secret_, client_ before
// the storage lists and status_), not in the order written here; that matters for any member whose
// constructor reads another one.
Server::Server(const ApplicationContext& context, const QHostAddress& address, int port,
               const QString& username, const QString& password, QObject* parent)
    : IDeviceHost(parent), context_(context), info_(new ServerInfo(this)), secret_(new ServerSecret(*this)),
      client_(new RemoteServerClient), longRequestTimer_(new QTimer(this)),
      discoveredDevices_(new DiscoveredDevices(this)),
      storageDeviceList_(new StorageDeviceList(context, this)),
      storageDeviceGroupList_(new StorageDeviceGroupList(context, this)),
      status_(new ServerStatus(context, *this, this)), ssh_(new SshConnection),
      exportServer_(new ExportServer(this)), statusTimer_(new QTimer(this)), retryTimer_(new QTimer(this)) {
    // The connection data goes into info_ before anything else; the secret decision below depends
    // only on the password argument.
    info_->setIp(address);
    info_->setPort(port);
    info_->setUsername(username);
    info_->setPassword(password);
    // A typed password (or one from an old file) goes to the secret store at the next save; without one,
    // the store may know it.
    if (password.isEmpty()) {
        secret_->load();
    } else {
        secret_->markForStore();
    }
    // Only an attempt that set waitingForSecret_ resumes on the store's answer; an answer that
    // arrives while nothing waits does nothing here.
    connect(secret_, &ServerSecret::loaded, this, [this] {
        if (waitingForSecret_) {
            // Cleared before connectToServer, so that attempt can set it again if it has to wait
            // once more.
            waitingForSecret_ = false;
            connectToServer();
        }
    });

    // Fires once, 100 ms after each start; longRequestTimeout is where a request that is still
    // running is flagged as long.
    longRequestTimer_->setSingleShot(true);
    longRequestTimer_->setInterval(kLongRequestMs);
    connect(longRequestTimer_, &QTimer::timeout, this, &Server::longRequestTimeout);
    // Single-shot, so each failure schedules exactly one further attempt.
    retryTimer_->setSingleShot(true);
    // Never early: a coarse timer may fire up to 5 % before its time.
    retryTimer_->setTimerType(Qt::PreciseTimer);
    // A retry that comes due on a connection made up in the meantime would replace it.
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (!status_->isConnected()) {
            connectToServer();
        }
    });
    // Single-shot, so polls never pile up on the timer alone: each timeout runs one pollSystem.
    statusTimer_->setSingleShot(true);
    statusTimer_->setInterval(kStatusPollMs);
    connect(statusTimer_, &QTimer::timeout, this, &Server::pollSystem);
    // When the server is fully up, the first poll runs at once instead of waiting kStatusPollMs.
    connect(status_, &ServerStatus::serverFullyUp, this, &Server::pollSystem);

    // Taken before the move: afterwards client_ belongs to the request thread, and the shared
    // handle stays usable even after client_ is deleted there.
    linkAbort_ = client_->requestReplyClient()->abortHandle();
    // client_ was created without a parent, which moveToThread requires; its deletion is left to
    // the thread's finished signal.
    client_->moveToThread(&clientThread_);
    connect(&clientThread_, &QThread::finished, client_, &QObject::deleteLater);
    // Both wirings are done before the threads start, so every request signal already has its
    // receiver when the first one can be emitted.
    wireClient();
    wireStorage();

    ssh_->moveToThread(&sshThread_);
    connect(&sshThread_, &QThread::finished, ssh_, &QObject::deleteLater);
    wireSsh();

    // InheritPriority: both worker threads run at the priority of the thread that creates the
    // server.
    clientThread_.start(QThread::InheritPriority);
    sshThread_.start(QThread::InheritPriority);

    // From the event loop, so that a server read from systemInfo.json has the rest of its entry first.
    QTimer::singleShot(0, this, &Server::connectToServer);

    // Signal-to-signal: storage devices and groups that are removed are re-announced as recording
    // devices, so listeners of recordingDeviceRemovedFromSystem see both kinds.
    connect(this, &Server::storageDeviceRemovedFromSystem, this, &Server::recordingDeviceRemovedFromSystem);
    connect(this, &Server::storageDeviceGroupRemovedFromSystem, this,
            &Server::recordingDeviceRemovedFromSystem);
    // The streaming level is the worst of the cameras that are still there.
    connect(this, &Server::camerasRemovedFromSystem, status_, &ServerStatus::findStreamingStatus);
}

// Created on first use and then reused for every warning; non-modal, so a storage-format failure
// does not block the GUI.
QMessageBox& Server::warningBox() {
    if (!warningBox_) {
        warningBox_ = std::make_unique<QMessageBox>();
        warningBox_->setIcon(QMessageBox::Warning);
        warningBox_->setModal(false);
    }
    return *warningBox_;
}

Server::~Server() {
    if (status_->isConnected()) {
        // false: the disconnection asks for no reconnection.
        emit disconnectionRequestSend(false);
        for (Camera* camera : cameras_) {
            camera->close();
        }
    }
    // The requests queued above go out before each thread's loop ends; the threads' finished signals then
    // delete the request clients and the SSH connection on their own threads.
    clientThread_.quit();
    sshThread_.quit();
    // A server that stopped answering holds the request thread in a receive until the reply time-out: cut
    // the connection instead, so that the requests still queued fail at once and the thread ends.
    if (!clientThread_.wait(kExitGraceMs)) {
        // Through the category, not the log list itself: the list may be gone already at the application's
        // exit, and the line reaches it only while it still receives.
        qCWarning(lc).noquote() << QStringLiteral(
                                       "Server %1:%2 did not answer within %3 ms of the exit; connection cut")
                                       .arg(info_->ip())
                                       .arg(info_->port())
                                       .arg(kExitGraceMs);
        // The abort goes through the shared handle, which does not depend on client_ still
        // existing.
        linkAbort_->abort();
        // This second wait has no limit, so the destructor returns only once the request thread
        // has finished.
        clientThread_.wait();
    }
    // The SSH thread gets neither a grace limit nor an abort.
    sshThread_.wait();
    // The children go one by one from here, the cameras last: neither the server nor its storage lists may
    // announce a member's removal to cameras whose server is already half gone (its info object, say).
    blockSignals(true);
    // blockSignals on the Server does not reach its children, so each storage list is blocked on
    // its own.
    storageDeviceList_->blockSignals(true);
    storageDeviceGroupList_->blockSignals(true);
}

// Automatic connections: queued, since the client lives on the request thread.
void Server::wireClient() {
    // Each request signal goes to the client slot of the same name without "Send", and each reply
    // to the matching Recv slot. Since client_ is on another thread, the arguments travel as
    // copies in queued events, so their types must be known to Qt's meta-type system.
    RemoteServerClient* c = client_;
    connect(this, &Server::connectionRequestSend, c, &RemoteServerClient::connectionRequest);
    connect(this, &Server::disconnectionRequestSend, c, &RemoteServerClient::disconnectionRequest);
    connect(this, &Server::cpuPerformanceScalingRequestSend, c,
            &RemoteServerClient::cpuPerformanceScalingRequest);
    connect(this, &Server::systemDeviceDiscoveryRequestSend, c,
            &RemoteServerClient::systemDeviceDiscoveryRequest);
    connect(this, &Server::setNicConfigRequestSend, c, &RemoteServerClient::setNicConfigRequest);
    connect(this, &Server::cameraDiscoveryRequestSend, c, &RemoteServerClient::cameraDiscoveryRequest);
    connect(this, &Server::cameraListOpenRequestSend, c, &RemoteServerClient::cameraListOpenRequest);
    connect(this, &Server::applyLutToCameraListRequestSend, c,
            &RemoteServerClient::applyLutToCameraListRequest);
    connect(this, &Server::getPluginsRequestSend, c, &RemoteServerClient::getPluginsRequest);
    connect(this, &Server::startStreamingCameraListRequestSend, c,
            &RemoteServerClient::startStreamingCameraListRequest);
    connect(this, &Server::stopStreamingCameraListRequestSend, c,
            &RemoteServerClient::stopStreamingCameraListRequest);
    connect(this, &Server::startRecordCameraListRequestSend, c,
            &RemoteServerClient::startRecordCameraListRequest);
    connect(this, &Server::stopRecordCameraListRequestSend, c,
            &RemoteServerClient::stopRecordCameraListRequest);
    connect(this, &Server::getRecordLimitInfoRequestSend, c, &RemoteServerClient::getRecordLimitInfoRequest);
    connect(this, &Server::setRecordLimitCameraListRequestSend, c,
            &RemoteServerClient::setRecordLimitCameraListRequest);
    connect(this, &Server::removeCameraRequestSend, c, &RemoteServerClient::removeCameraRequest);
    connect(this, &Server::resetAllCamerasErrorsRequestSend, c,
            &RemoteServerClient::resetAllCamerasErrorsRequest);
    connect(this, &Server::updateSystemStatusRequestSend, c, &RemoteServerClient::updateSystemStatusRequest);
    connect(this, &Server::firmwareUpdateRequestSend, c, &RemoteServerClient::firmwareUpdateRequest);
    connect(this, &Server::broadcastParametersRequestSend, c,
            &RemoteServerClient::broadcastParametersRequest);
    connect(this, &Server::loadXmlRequestSend, c, &RemoteServerClient::loadXmlRequest);
    connect(this, &Server::uploadPluginRequestSend, c, &RemoteServerClient::uploadPluginRequest);
    // The Server's signal names leave out "Unformatted", which the client's slot names carry.
    connect(this, &Server::startFormatStorageDeviceRequestSend, c,
            &RemoteServerClient::startFormatUnformattedStorageDeviceRequest);
    connect(this, &Server::getFormatStorageDeviceProgressRequestSend, c,
            &RemoteServerClient::getFormatUnformattedStorageDeviceProgressRequest);
    connect(this, &Server::startPipelineRequestSend, c, &RemoteServerClient::startPipelineRequest);
    connect(this, &Server::recordMetadataRequestSend, c, &RemoteServerClient::recordMetadataRequest);

    // These two feed the busy indication (longRequestTimer_, hasLongRequest_).
    connect(c, &RemoteServerClient::requestStarted, this, &Server::requestStarted);
    connect(c, &RemoteServerClient::requestEnded, this, &Server::requestEnded);
    connect(c, &RemoteServerClient::connectionReply, this, &Server::connectionReplyRecv);
    // Log lines made on the request thread come back through sendToLog and get the server prefix
    // here.
    connect(c, &RemoteServerClient::logMsgToServer, this, &Server::sendToLog);
    connect(c, &RemoteServerClient::disconnectionReply, this, &Server::disconnectionReplyRecv);
    connect(c, &RemoteServerClient::cpuPerformanceScalingReply, this,
            &Server::cpuPerformanceScalingReplyRecv);
    connect(c, &RemoteServerClient::systemDeviceDiscoveryReply, this,
            &Server::systemDeviceDiscoveryReplyRecv);
    connect(c, &RemoteServerClient::setNicConfigReply, this, &Server::setNicConfigReplyRecv);
    connect(c, &RemoteServerClient::cameraDiscoveryReply, this, &Server::cameraDiscoveryReplyRecv);
    connect(c, &RemoteServerClient::cameraListOpenReply, this, &Server::cameraListOpenListReplyRecv);
    connect(c, &RemoteServerClient::applyLutToCameraListReply, this, &Server::applyLutToCameraListReplyRecv);
    connect(c, &RemoteServerClient::getPluginsReply, this, &Server::getPluginsReplyRecv);
    connect(c, &RemoteServerClient::startStreamingCameraListReply, this,
            &Server::startStreamingCameraListReplyRecv);
    connect(c, &RemoteServerClient::stopStreamingCameraListReply, this,
            &Server::stopStreamingCameraListReplyRecv);
    connect(c, &RemoteServerClient::startRecordCameraListReply, this,
            &Server::startRecordCameraListReplyRecv);
    connect(c, &RemoteServerClient::stopRecordCameraListReply, this, &Server::stopRecordCameraListReplyRecv);
    connect(c, &RemoteServerClient::getRecordLimitInfoListReply, this,
            &Server::getRecordLimitInfoCameraListReplyRecv);
    connect(c, &RemoteServerClient::setRecordLimitCameraListReply, this,
            &Server::setRecordLimitCameraListReplyRecv);
    connect(c, &RemoteServerClient::removeCameraReply, this, &Server::removeCameraReplyRecv);
    connect(c, &RemoteServerClient::resetAllCamerasErrorsReply, this,
            &Server::resetAllCamerasErrorsRequestRecv);
    connect(c, &RemoteServerClient::updateSystemStatusReply, this, &Server::updateSystemStatusReplyRecv);
    connect(c, &RemoteServerClient::fileTransferReply, this, &Server::fileTransferReplyRecv);
    connect(c, &RemoteServerClient::firmwareUpdateReply, this, &Server::firmwareUpdateReplyRecv);
    connect(c, &RemoteServerClient::broadcastParametersReply, this, &Server::broadcastParametersReplyRecv);
    connect(c, &RemoteServerClient::broadcastParametersToCameraReply, this,
            &Server::broadcastParametersToCameraRecv);
    connect(c, &RemoteServerClient::loadXmlReply, this, &Server::loadXmlReplyRecv);
    // A dropped link arrives as its own signal, not as a reply, and is handled by
    // serverLostRemoteConnection.
    connect(c, &RemoteServerClient::connectionLost, this, &Server::serverLostRemoteConnection);
    connect(c, &RemoteServerClient::uploadPluginReply, this, &Server::uploadPluginReply);
    connect(c, &RemoteServerClient::startFormatUnformattedStorageDeviceReply, this,
            &Server::startFormatStorageDeviceReplyRecv);
    connect(c, &RemoteServerClient::getFormatUnformattedStorageDeviceProgressReply, this,
            &Server::getFormatStorageDeviceProgressReplyRecv);
    connect(c, &RemoteServerClient::startPipelineReply, this, &Server::startPipelineReplyRecv);
    // Signal-to-signal: the metadata answer is re-emitted as the Server's own
    // recordMetadataReceived, with no slot in between.
    connect(c, &RemoteServerClient::recordMetadataReply, this, &Server::recordMetadataReceived);
}

// Same scheme for the SSH connection on its own thread; host-key trust goes out as
// acceptHostKeySSHSend and comes back through hostKeyAccepted or hostKeyRefused.
void Server::wireSsh() {
    connect(this, &Server::connectAndLoginSSHSend, ssh_, &SshConnection::connectAndLogin);
    connect(this, &Server::executeCommandSSHSend, ssh_, &SshConnection::executeCommand);
    connect(this, &Server::executeCommandWithInputSSHSend, ssh_, &SshConnection::executeCommandWithInput);
    connect(ssh_, &SshConnection::connectAndLoginResult, this, &Server::connectAndLoginResultSSHRecv);
    connect(ssh_, &SshConnection::disconnected, this, &Server::disconnectFromHostSSHRecv);
    connect(ssh_, &SshConnection::commandExecuted, this, &Server::commandExecutedSSHRecv);
    connect(this, &Server::acceptHostKeySSHSend, ssh_, &SshConnection::acceptHostKey);
    connect(ssh_, &SshConnection::hostKeyRefused, this, &Server::hostKeyRefusedSSHRecv);
    connect(ssh_, &SshConnection::hostKeyAccepted, this, &Server::hostKeyAcceptedSSHRecv);
}

void Server::writeLog(LogLevel level, const std::string& message) {
    // Without a log list the line is dropped, not kept for later.
    if (context_.logList == nullptr) {
        return;
    }
    // The prefix is read from info_ at each call, so a changed address or port shows in every
    // later line.
    context_.logList->addLog(level, fmt::format("[server {}:{}] {}", info_->ip(), info_->port(), message));
}

void Server::replyNotHandled(const char* slot) {
    // `slot` names the reply handler; at Debug level these lines stay out of the normal log.
    log(LogLevel::Debug, "{}: reply not handled", slot);
}

void Server::logServerLine(LogLevel level, const QString& message) {
    // The message is passed as an argument to "{}" rather than used as the format, so braces in
    // the server's text cannot break fmt's parsing.
    log(level, "{}", message);
}

void Server::sendToLog(vela::LogLevel level, std::string msg) {
    // Same as above for lines from the request thread: the text is an argument, never a format
    // string.
    log(level, "{}", msg);
}

QAbstractItemModel* Server::interfacesModel() {
    // Each accessor hands out the list's own model and marks it C++-owned again at every call.
    return keptByCpp(interfaces_.model());
}
QAbstractItemModel* Server::camerasModel() {
    return keptByCpp(cameras_.model());
}
QAbstractItemModel* Server::recordingDevicesModel() {
    return keptByCpp(recordingDevices_.model());
}
QAbstractItemModel* Server::cudaDevicesModel() {
    return keptByCpp(cudaDevices_.model());
}
QAbstractItemModel* Server::rtmpEndpointsModel() {
    return keptByCpp(rtmpEndpoints_.model());
}
QAbstractItemModel* Server::pluginsModel() {
    return keptByCpp(plugins_.model());
}

// One entry per adapter, in list order; the temperature is copied as reported, so an adapter that
// reported none shows -1.0.
std::vector<NicHealth> Server::nicsForHealth() const {
    std::vector<NicHealth> nics;
    for (const Nic* nic : interfaces_) {
        nics.push_back({nic, nic->name(), static_cast<double>(nic->temp())});
    }
    return nics;
}

// A snapshot copied field by field from each camera's status, in list order; the camera pointer
// serves only as the entry's identity.
std::vector<CameraHealth> Server::camerasForHealth() const {
    std::vector<CameraHealth> cameras;
    for (const Camera* camera : cameras_) {
        const CameraStatus* status = camera->status();
        CameraHealth health;
        health.identity = camera;
        health.screenName = camera->info()->screenName();
        health.isOpen = status->isOpen();
        health.isStreaming = status->isStreaming();
        health.ptpNsOffset = status->ptpNsOffset();
        health.temperature = status->temperature();
        health.streamingStatus = status->streamingStatus();
        health.droppedFrameCount = status->dropFramesCount();
        health.missedSaveCount = status->missedSaveCount();
        cameras.push_back(health);
    }
    return cameras;
}

} // namespace vela
