/*
 * Turns each server-level slot into one blocking exchange on client_ and answers with a reply
 * signal. Most slots go through run(), which brackets the work with requestStarted and
 * requestEnded and turns a ConnectionException into connectionLost. The handshake and
 * disconnection slots skip run() and reply on their own. The constructor links connectionLost and
 * the playback receiver's hold and resume signals to this object. The destructor tears down the
 * skip wait, then the receiver, then the socket, in that order.
 */
#include "RemoteServerClient.h"

#include "PlaybackReceiver.h"

#include "tessel/Protocol.h"

#include <QLoggingCategory>

#include <cstring>
#include <fmt/format.h>

namespace vela {

namespace {

// The category for the request log; reportLost writes each lost connection's message to it at
// debug level.
Q_LOGGING_CATEGORY(lc, "lumora.link.requests")

template <class T, std::size_t N> std::vector<T> entriesOf(const tessel::StaticVector<T, N>& list) {
    // size() never exceeds the capacity, whatever count the peer sent.
    return std::vector<T>(list.begin(), list.end());
}

// A reply counts as successful only when its status error is exactly tessel::SUCCESS. The record
// of any other reply is not looked at by the callers that use this.
template <class Reply> bool succeeded(const Reply& reply) {
    return reply->status.error == tessel::SUCCESS;
}

} // namespace

// The receiver is created as a child, so Qt deletes it with this object; its stop() is still
// called explicitly in the destructor.
RemoteServerClient::RemoteServerClient(QObject* parent)
    : QObject(parent), playbackReceiver_(new PlaybackReceiver(this)) {
    // A lost connection ends the playback stream's reception too.
    connect(
        this, &RemoteServerClient::connectionLost, this, [this] { playbackReceiver_->stop(); },
        Qt::DirectConnection);
    // The receiver signals from its receive thread and its taker's thread with its lock held: the requests
    // go out later, here.
    connect(playbackReceiver_, &PlaybackReceiver::holdPlayback, this,
            &RemoteServerClient::holdPlaybackRequest, Qt::QueuedConnection);
    // Both relays are queued, so the hold and resume requests run later on this object's thread,
    // after the slot running now, never inside the receiver's lock.
    connect(playbackReceiver_, &PlaybackReceiver::resumePlayback, this,
            &RemoteServerClient::resumePlaybackRequest, Qt::QueuedConnection);
}

RemoteServerClient::~RemoteServerClient() {
    // Assigning an empty jthread asks the running skip wait to stop and joins it, so no waiting
    // thread can still reach the receiver or the socket below.
    skipWait_ = std::jthread();
    // The receive thread goes before the socket it could otherwise still ask to hold through.
    playbackReceiver_->stop();
    // Closed last, once nothing else can send through it.
    client_.disconnect();
}

// Shared by run() and the handshake so every loss is logged and signalled the same way.
void RemoteServerClient::reportLost(const ConnectionException& lost) {
    qCDebug(lc) << lost.what();
    emit connectionLost(QString::fromStdString(lost.what()));
}

void RemoteServerClient::run(const std::function<void()>& work) {
    // requestStarted and requestEnded are always emitted in pairs, including on the early return
    // below, so a busy count kept by listeners returns to zero.
    emit requestStarted();
    // The session closed the connection itself (the exit, a restart, a loss already reported): the request
    // has nothing to go through, and that is no connection lost again.
    if (!client_.isConnected()) {
        // Nothing is sent and no reply signal is emitted, so callers waiting on a reply get only
        // requestEnded.
        emit requestEnded();
        return;
    }
    try {
        work();
    } catch (const ConnectionException& lost) {
        // The reply signal inside work is never reached, so connectionLost stands in for it.
        reportLost(lost);
    }
    emit requestEnded();
}

void RemoteServerClient::failHandshake(const std::string& text) {
    emit logMsgToServer(LogLevel::Error, text);
    emit connectionReply(false, tessel::ServerHostInfo{});
}

// Not wrapped in run(): it emits no requestStarted or requestEnded, and every path ends in
// connectionReply.
void RemoteServerClient::connectionRequest(QString ipStr, int port, QString appVersion) {
    // The range check comes before the cast; without it, port 70000 would be truncated to 4464 and
    // the client would connect to the wrong port.
    if (port < 0 || port > 0xFFFF ||
        !client_.connectToServer(ipStr.toStdString().c_str(), static_cast<uint16_t>(port))) {
        failHandshake(fmt::format("Failed to connect. {}", tessel::errorName(tessel::NO_CONNECTION)));
        return;
    }
    try {
        const auto version = client_.getTarnAppVersion();
        if (!succeeded(version)) {
            failHandshake(fmt::format("Server failed to return AppVersion. {}",
                                      tessel::errorName(version->status.error)));
            return;
        }
        // Taken from the field itself, so neither the comparison nor the copy below reads past it,
        // even when the server fills every byte without a terminator.
        constexpr std::size_t kVersionChars = sizeof(version->record.text);
        const QByteArray wanted = appVersion.toUtf8();
        // At most kVersionChars bytes are compared, so only the part of the client version that
        // fits the field decides a match.
        if (std::strncmp(version->record.text, wanted.constData(), kVersionChars) != 0) {
            // strnlen stops at the field's end, so a field with no terminator still yields text.
            const std::string serverVersion(version->record.text,
                                            strnlen(version->record.text, kVersionChars));
            failHandshake(
                fmt::format("The connection request was rejected because the client (Vela) and server "
                            "(Tarn) versions do not match: Vela version {} / Tarn version {}",
                            wanted.toStdString(), serverVersion));
            return;
        }
        const auto host = client_.getSysInfo();
        if (!succeeded(host)) {
            failHandshake(
                fmt::format("System info request failed. {}", tessel::errorName(host->status.error)));
            return;
        }
        // Sent only after the version matched and the host info arrived; any earlier failure has
        // already replied with false.
        emit connectionReply(true, host->record);
    } catch (const ConnectionException& lost) {
        // The server is not connected yet, so the loss itself changes nothing there: the handshake fails.
        reportLost(lost);
        // After the loss is reported, connectionReply(false) still answers the handshake, using
        // the exception's text as the log message.
        failHandshake(lost.what());
    }
}

void RemoteServerClient::disconnectionRequest(bool reconnect) {
    // Not wrapped in run(), so it also works when the socket is already closed; the reconnect flag
    // is only echoed back.
    client_.disconnect();
    emit disconnectionReply(reconnect);
}

void RemoteServerClient::cpuPerformanceScalingRequest(bool enableCpuPerformance) {
    run([&] {
        // The whole status is passed on, not a success flag, so the receiver sees which error the
        // server gave.
        emit cpuPerformanceScalingReply(client_.cpuPerformanceScaling(enableCpuPerformance)->status);
    });
}

void RemoteServerClient::mountStorageDeviceRequest(tessel::StorageDeviceMount mountInfo) {
    // mountInfo is echoed back so the receiver can tell which device the result belongs to.
    run([&] { emit mountStorageDeviceReply(succeeded(client_.mountStorageDevice(mountInfo)), mountInfo); });
}

void RemoteServerClient::unmountStorageDeviceRequest(tessel::StorageDeviceMount mountInfo) {
    run([&] {
        emit unmountStorageDeviceReply(succeeded(client_.unmountStorageDevice(mountInfo)), mountInfo);
    });
}

void RemoteServerClient::startFormatStorageDeviceRequest(tessel::StorageDeviceMount mountInfo) {
    run([&] {
        emit startFormatStorageDeviceReply(client_.startFormatStorageDevice(mountInfo)->status, mountInfo);
    });
}

void RemoteServerClient::startFormatUnformattedStorageDeviceRequest(tessel::StorageDeviceMount mountInfo) {
    // The server call is the same as the ordinary format; only the reply signal differs, so each
    // caller's flow gets its own answer.
    run([&] {
        emit startFormatUnformattedStorageDeviceReply(client_.startFormatStorageDevice(mountInfo)->status,
                                                      mountInfo);
    });
}

void RemoteServerClient::getFormatStorageDeviceProgressRequest(tessel::StorageDeviceMount mountInfo) {
    run([&] {
        emit getFormatStorageDeviceProgressReply(client_.getFormatStorageDeviceProgress(mountInfo)->record);
    });
}

void RemoteServerClient::getFormatUnformattedStorageDeviceProgressRequest(
    tessel::StorageDeviceMount mountInfo) {
    // The same server call as getFormatStorageDeviceProgressRequest, answered on the signal of the
    // unformatted-device flow.
    run([&] {
        emit getFormatUnformattedStorageDeviceProgressReply(
            client_.getFormatStorageDeviceProgress(mountInfo)->record);
    });
}

void RemoteServerClient::createRamDiskRequest(tessel::CreateRamDiskRequest request) {
    // The record is emitted without checking the reply's status.
    run([&] { emit createRamDiskReply(client_.createRamDisk(request)->record); });
}

void RemoteServerClient::systemDeviceDiscoveryRequest() {
    run([&] { emit systemDeviceDiscoveryReply(client_.getSystemDevices()->record); });
}

void RemoteServerClient::setNicConfigRequest(tessel::SetNicConfigRequestList requests,
                                             bool autoConfigureCams) {
    run([&] { emit setNicConfigReply(client_.setNicConfig(requests)->record, autoConfigureCams); });
}

void RemoteServerClient::cameraDiscoveryRequest() {
    run([&] {
        const auto reply = client_.getCameraConfig();
        // A failed reply yields an empty list, so a failed record is never read.
        emit cameraDiscoveryReply(succeeded(reply) ? entriesOf(reply->record)
                                                   : std::vector<tessel::CameraDiscoveryInfo>{});
    });
}

void RemoteServerClient::cameraListOpenRequest(std::vector<tessel::OpenCameraRequestInfo> openRequests) {
    // entriesOf copies at most the record's capacity, so a count larger than that from the server
    // cannot overrun.
    run([&] { emit cameraListOpenReply(entriesOf(client_.openCameraList(openRequests)->record)); });
}

void RemoteServerClient::applyLutToCameraListRequest(std::vector<tessel::serial_id_t> cameras,
                                                     std::vector<uint> entries) {
    run([&] { emit applyLutToCameraListReply(entriesOf(client_.setLut(cameras, entries)->record)); });
}

void RemoteServerClient::getPluginsRequest() {
    run([&] {
        const auto reply = client_.getPlugins();
        emit getPluginsReply(succeeded(reply) ? entriesOf(reply->record) : std::vector<tessel::PluginInfo>{});
    });
}

void RemoteServerClient::startStreamingCameraListRequest(std::vector<tessel::StreamingRequestInfo> requests) {
    run([&] { emit startStreamingCameraListReply(entriesOf(client_.startStreamingList(requests)->record)); });
}

void RemoteServerClient::stopStreamingCameraListRequest(std::vector<tessel::serial_id_t> serialIds) {
    run([&] { emit stopStreamingCameraListReply(entriesOf(client_.stopStreamingList(serialIds)->record)); });
}

void RemoteServerClient::startRecordCameraListRequest(
    std::vector<tessel::StartRecordingRequestInfo> recordRequests) {
    run([&] { emit startRecordCameraListReply(entriesOf(client_.startRecordList(recordRequests)->record)); });
}

void RemoteServerClient::stopRecordCameraListRequest(std::vector<tessel::serial_id_t> serialIds) {
    run([&] { emit stopRecordCameraListReply(entriesOf(client_.stopRecordList(serialIds)->record)); });
}

void RemoteServerClient::getRecordLimitInfoRequest(std::vector<tessel::serial_id_t> serialIds) {
    run([&] {
        emit getRecordLimitInfoListReply(entriesOf(client_.getRecordLimitInfoList(serialIds)->record));
    });
}

void RemoteServerClient::setRecordLimitCameraListRequest(
    std::vector<tessel::SetRecordLimitRequestInfo> requests) {
    run([&] { emit setRecordLimitCameraListReply(entriesOf(client_.setRecordLimitList(requests)->record)); });
}

void RemoteServerClient::removeCameraRequest(tessel::serial_id_t serialId) {
    // The serial is echoed back for the same reason mountInfo is in the mount replies.
    run([&] { emit removeCameraReply(succeeded(client_.removeCamera(serialId)), serialId); });
}

void RemoteServerClient::resetAllCamerasErrorsRequest() {
    run([&] { emit resetAllCamerasErrorsReply(succeeded(client_.resetAllCamerasErrors())); });
}

void RemoteServerClient::exportCancelRequest() {
    run([&] { emit exportCancelReply(succeeded(client_.cancelExport())); });
}

void RemoteServerClient::recordMetadataRequest(QString directory) {
    run([&] {
        const auto reply = client_.getRecordMetadata(directory.toStdString());
        const bool found = succeeded(reply);
        // When not found, a value-initialized RecordingMetadata is sent in place of the reply's
        // record.
        emit recordMetadataReply(directory, found, found ? reply->record : tessel::RecordingMetadata{});
    });
}

void RemoteServerClient::startPipelineRequest(tessel::StartPipelineRequestInfo pipelineRequestInfo) {
    run([&] { emit startPipelineReply(client_.startPipeline(pipelineRequestInfo)->record); });
}

} // namespace vela
