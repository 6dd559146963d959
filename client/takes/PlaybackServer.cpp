/*
 * Relays the playback manager's requests for one server to that server's request client and turns
 * the client's replies into the relay's own signals. playbackActive_ records whether a playback
 * session is open. A successful start reply sets it. A stop reply, a new start attempt, a change
 * or deletion of the recording, or a lost server clears it. Stop, parameter and loop requests are
 * sent only while it is set. Skip and still-frame requests that cannot be sent are answered at
 * once with a failure, so a caller waiting for an answer still gets one.
 */
#include "takes/PlaybackServer.h"

#include "RemoteServerClient.h"
#include "servers/Server.h"
#include "servers/ServerInfo.h"
#include "servers/ServerStatus.h"
#include "takes/RecordCameraData.h"

#include <algorithm>
#include <cstring>

namespace vela {

// The server is the parent, so the relay and its connections go when the server is deleted.
PlaybackServer::PlaybackServer(Server* server) : QObject(server), server_(server) {
    RemoteServerClient* client = server->client();
    // Queued: the request client lives on the server's request thread.
    connect(this, &PlaybackServer::startPlaybackRequestSend, client,
            &RemoteServerClient::startPlaybackRequest);
    connect(this, &PlaybackServer::stopPlaybackRequestSend, client, &RemoteServerClient::stopPlaybackRequest);
    connect(this, &PlaybackServer::setPlaybackParametersRequestSend, client,
            &RemoteServerClient::setPlaybackParametersRequest);
    connect(this, &PlaybackServer::playbackLoopRequestSend, client, &RemoteServerClient::playbackLoopRequest);
    connect(this, &PlaybackServer::getRecordedFrameRequestSend, client,
            &RemoteServerClient::getRecordedFrameRequest);
    connect(this, &PlaybackServer::skipToSessionAndFrameRequestSend, client,
            &RemoteServerClient::skipToSessionAndFrameRequest);
    connect(this, &PlaybackServer::skipToSessionRequestSend, client,
            &RemoteServerClient::skipToSessionRequest);

    // Replies arrive on this object's slots and leave under the relay's signal names, so listeners
    // connect only to the relay.
    connect(client, &RemoteServerClient::startPlaybackReply, this, &PlaybackServer::startPlaybackReplyRecv);
    connect(client, &RemoteServerClient::stopPlaybackReply, this, &PlaybackServer::stopPlaybackReplyRecv);
    connect(client, &RemoteServerClient::setPlaybackParametersReply, this,
            &PlaybackServer::setPlaybackParametersReplyRecv);
    connect(client, &RemoteServerClient::playbackLoopReply, this, &PlaybackServer::playbackLoopReplyRecv);
    connect(client, &RemoteServerClient::getRecordedFrameReply, this,
            &PlaybackServer::getRecordedFrameReplyRecv);
    connect(client, &RemoteServerClient::skipToSessionAndFrameReply, this,
            &PlaybackServer::skipToSessionAndFrameReplyRecv);
    connect(client, &RemoteServerClient::skipToSessionReply, this, &PlaybackServer::skipToSessionReplyRecv);

    // A session belongs to one recording.
    connect(this, &PlaybackServer::recordCameraDataChanged, this, [this] { playbackActive_ = false; });
    connect(server->status(), &ServerStatus::serverDisconnected, this, &PlaybackServer::onServerDisconnected);
}

PlaybackServer* PlaybackServer::of(Server* server) {
    // Looks only at direct children, where the constructor puts the relay; later calls return the
    // object the first call made, so callers through this function share its session flag.
    auto* relay = server->findChild<PlaybackServer*>(QString(), Qt::FindDirectChildrenOnly);
    return relay != nullptr ? relay : new PlaybackServer(server);
}

void PlaybackServer::setRecordCameraData(RecordCameraData* data) {
    // Setting the same recording again is ignored, so it does not clear the session flag through
    // recordCameraDataChanged.
    if (data == recordCameraData_) {
        return;
    }
    // The old recording's deletion must no longer signal once another has taken its place.
    if (recordCameraData_) {
        disconnect(recordCameraData_, &QObject::destroyed, this, nullptr);
    }
    recordCameraData_ = data;
    if (data) {
        // Its capture went with its project; whoever played it has stopped the session already.
        connect(data, &QObject::destroyed, this, &PlaybackServer::recordCameraDataChanged);
    }
    // The constructor's lambda clears playbackActive_ on this signal, so any session of the
    // previous recording counts as closed.
    emit recordCameraDataChanged();
}

RecordCameraData* PlaybackServer::recordCameraData() const {
    return recordCameraData_;
}

PlaybackReceiver* PlaybackServer::playbackReceiver() const {
    return server_->client()->playbackReceiver();
}

bool PlaybackServer::recordingUsable() const {
    // A recording whose success flag is not set is neither played nor read for stills.
    return recordCameraData_ && recordCameraData_->success();
}

void PlaybackServer::startPlayback(const tessel::PlaybackPropertyInfo& initialProperties,
                                   const tessel::PlaybackRequestInvariants& invariants) {
    // Cleared first, so requests that need a session are dropped until the start reply reports
    // success.
    playbackActive_ = false;
    if (!recordingUsable()) {
        emit playbackReadyToStart(false, 0);
        return;
    }
    tessel::PlaybackRequestInvariants filled = invariants;
    const QByteArray path = recordCameraData_->recordPath().toUtf8();
    // The UTF-8 path is zero-filled and then cut to one byte less than the buffer, so it always
    // ends in a zero byte; with a 16-byte buffer, a 20-byte path keeps its first 15 bytes.
    std::memset(filled.recordingPath, 0, sizeof(filled.recordingPath));
    std::memcpy(
        filled.recordingPath, path.constData(),
        std::min<std::size_t>(static_cast<std::size_t>(path.size()), sizeof(filled.recordingPath) - 1));
    emit startPlaybackRequestSend(server_->info()->hostAddress(), filled, initialProperties);
}

void PlaybackServer::stopPlayback() {
    // The flag is cleared by the stop reply, not here, so a second stop before that reply is sent
    // too.
    if (playbackActive_) {
        emit stopPlaybackRequestSend();
    }
}

void PlaybackServer::setPlaybackParameters(tessel::PlaybackSpeedMultiplier speed, int startFrame) {
    if (playbackActive_) {
        emit setPlaybackParametersRequestSend(speed, startFrame);
    }
}

void PlaybackServer::playbackLoop(bool doLoop) {
    if (playbackActive_) {
        emit playbackLoopRequestSend(doLoop);
    }
}

void PlaybackServer::skipToSessionAndFrame(uint session, int frameId, uint waitTimeMs) {
    if (playbackActive_) {
        emit skipToSessionAndFrameRequestSend(session, frameId, waitTimeMs);
    } else {
        // Emitted at once, the failure reaches a listener on this thread before the call returns.
        emit skipToSessionAndFrameReady(0, -1);
    }
}

void PlaybackServer::getRecordedFrame(int frameId, uint imageFactor) {
    // Only a frame the recording reports as valid is cast to unsigned and requested.
    if (recordingUsable() && recordCameraData_->isValidFrameId(frameId)) {
        emit getRecordedFrameRequestSend(recordCameraData_->recordPath(), static_cast<uint>(frameId),
                                         imageFactor);
    } else {
        emit recordedFrameReady(false, {});
    }
}

void PlaybackServer::startPlaybackReplyRecv(bool success, uint startFrame) {
    // The session flag follows the start reply's outcome.
    playbackActive_ = success;
    emit playbackReadyToStart(success, startFrame);
}

void PlaybackServer::stopPlaybackReplyRecv(bool success) {
    // A failed stop still counts as closed; the failure is only logged.
    playbackActive_ = false;
    if (!success) {
        server_->log(LogLevel::Debug, "Problem stopping playback");
    }
}

void PlaybackServer::setPlaybackParametersReplyRecv(bool success, uint playbackSessionId, int startFrame) {
    emit playbackParametersSet(success, playbackSessionId, startFrame);
}

// The loop reply carries nothing to pass on.
void PlaybackServer::playbackLoopReplyRecv() {}

void PlaybackServer::getRecordedFrameReplyRecv(bool success, std::shared_ptr<CThumbnailBuffer> frameBuffer) {
    emit recordedFrameReady(success, std::move(frameBuffer));
}

void PlaybackServer::skipToSessionAndFrameReplyRecv(uint sessionId, int firstFrameId) {
    emit skipToSessionAndFrameReady(sessionId, firstFrameId);
}

void PlaybackServer::skipToSessionReplyRecv(uint sessionId, int firstFrameId) {
    // Answered under the same signal as a skip to session and frame, so a listener cannot tell the
    // two replies apart.
    emit skipToSessionAndFrameReady(sessionId, firstFrameId);
}

void PlaybackServer::onServerDisconnected() {
    // Forgetting the recording first clears the session flag before serverDisconnected reaches
    // listeners.
    if (recordCameraData_) {
        setRecordCameraData(nullptr);
    }
    emit serverDisconnected();
}

} // namespace vela
