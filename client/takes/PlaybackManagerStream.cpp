// The playback manager's traffic with the relay: choosing the server of a camera's recording, sessions,
// jumps, and taking the streamed frames into the painter.

#include "takes/PlaybackManager.h"

#include "PlaybackReceiver.h"
#include "ThumbnailBuffer.h"
#include "cameras/CThumbnailPainterPlayBack.h"
#include "servers/Server.h"
#include "servers/ServerList.h"
#include "settings/AppSettings.h"
#include "takes/PlaybackServer.h"
#include "takes/PlaybackSpeed.h"
#include "takes/RecordCameraData.h"

namespace vela {

void PlaybackManager::setRecordCameraData(RecordCameraData* data) {
    // The picture shown belongs to the camera it was fetched for: another camera's shows nothing until its
    // own frame arrives, so a frame that cannot be fetched never leaves the last camera's under this name.
    if (painter_ && data != recordCameraData()) {
        painter_->showText(QString(), true);
    }
    Server* server = data ? serverList_->findServer(data->serverAddress(), data->serverPort()) : nullptr;
    if (server) {
        setPlaybackServer(PlaybackServer::of(server));
        playbackServer_->setRecordCameraData(data);
        const int imageFactor =
            context_.settings ? context_.settings->displaySettings.playbackImageFactor : 1;
        playbackServer_->getRecordedFrame(frameId_, static_cast<uint>(imageFactor));
    } else {
        dropPlaybackServer();
    }
    emit recordCameraDataChanged();
}

void PlaybackManager::setPlaybackServer(PlaybackServer* server) {
    if (playbackServer_) {
        playbackServer_->stopPlayback();
        disconnect(playbackServer_, nullptr, this, nullptr);
    }
    frameStreamReady_ = false;
    stopAwaitingLateFrame();
    playbackServer_ = server;
    if (!server) {
        return;
    }
    connect(server, &PlaybackServer::playbackParametersSet, this, &PlaybackManager::playbackParametersSetRecv,
            Qt::UniqueConnection);
    connect(server, &PlaybackServer::playbackReadyToStart, this, &PlaybackManager::playbackReadyRecv,
            Qt::UniqueConnection);
    connect(server, &PlaybackServer::recordedFrameReady, this, &PlaybackManager::frameRecv,
            Qt::UniqueConnection);
    connect(server, &PlaybackServer::skipToSessionAndFrameReady, this,
            &PlaybackManager::skipToSessionAndFrameIdRecv, Qt::UniqueConnection);
    connect(server, &PlaybackServer::serverDisconnected, this, &PlaybackManager::reset, Qt::UniqueConnection);
}

void PlaybackManager::dropPlaybackServer() {
    setPlaybackServer(nullptr);
}

void PlaybackManager::startPlaybackAt(int frame) {
    const RecordCameraData* data = recordCameraData();
    if (!playbackServer_ || !data) {
        showUnavailable(QStringLiteral("Image not available - Failed to start playback"));
        return;
    }
    tessel::PlaybackPropertyInfo properties;
    properties.loop = loopAround_;
    properties.restartFrame = frame;
    properties.hold = false;
    properties.speed = speed_->multiplier();
    tessel::PlaybackRequestInvariants invariants;
    if (context_.settings) {
        const DisplaySettings& display = context_.settings->displaySettings;
        invariants.fileReaderCount = static_cast<int32_t>(display.fileReaderCount);
        invariants.decimation = display.playbackImageFactor;
        invariants.displayFrameRate = display.playbackDisplayRate;
    }
    playbackServer_->startPlayback(properties, invariants);
}

void PlaybackManager::playbackReadyRecv(bool success, int startFrame) {
    if (success && playbackServer_) {
        skipTo(0, startFrame);
    } else {
        showUnavailable(QStringLiteral("Image not available - Failed to start playback"));
    }
}

void PlaybackManager::playbackParametersSetRecv(bool success, uint sessionId, int startFrame) {
    if (success && playbackServer_) {
        skipTo(sessionId, startFrame);
    } else {
        showUnavailable(QStringLiteral("Image not available - Failed to set playback parameters"));
    }
}

void PlaybackManager::skipTo(uint sessionId, int frame) {
    frameStreamReady_ = false;
    skipSession_ = sessionId;
    stopAwaitingLateFrame();
    playbackServer_->skipToSessionAndFrame(sessionId, frame, kSkipWaitMs);
}

void PlaybackManager::skipToSessionAndFrameIdRecv(uint sessionId, int startFrame) {
    frameStreamReady_ = true;
    if (startFrame == -1) {
        showUnavailable(QStringLiteral("Image not available - Invalid frame ID"));
        // A loaded server or network may bring the frame after the wait. Playing takes whatever comes next;
        // paused, the operator asked for this step's frame, so it is shown when it comes (takeLateFrame). A
        // reply to an earlier jump is not waited on.
        if (!playing_ && sessionId == skipSession_ && playbackServer_) {
            awaitingLateFrame_ = true;
            frameTimer_->start();
        }
    } else if (!playing_) {
        // A jump while paused: show the frame jumped to.
        updateCurrentFrameId();
    } else if (startFrame != frameId_) {
        setFrameId(startFrame);
    }
}

void PlaybackManager::frameRecv(bool success, std::shared_ptr<CThumbnailBuffer> thumbnailBuffer) {
    if (!success || !thumbnailBuffer) {
        showUnavailable(QStringLiteral("Image not available - Failed to receive frame from server"));
        return;
    }
    if (painter_) {
        painter_->setFrame(*thumbnailBuffer);
    }
}

// The first frame of the awaited session that came: the one asked for, or, when that one was lost on the
// way (a loaded machine's receive buffer overflows), the next the session brings, shown under its own
// number; waiting for the lost one would leave the old picture for good. Frames of earlier sessions, whose
// steps were followed by this one, are freed on the way.
void PlaybackManager::takeLateFrame() {
    PlaybackReceiver* receiver = playbackServer_ ? playbackServer_->playbackReceiver() : nullptr;
    if (!receiver || receiver->skipToSession(skipSession_) == -1) {
        return;
    }
    stopAwaitingLateFrame();
    updateCurrentFrameId();
}

void PlaybackManager::stopAwaitingLateFrame() {
    if (awaitingLateFrame_) {
        awaitingLateFrame_ = false;
        // Paused, the timer ran only to look for the frame.
        if (!playing_) {
            frameTimer_->stop();
        }
    }
}

void PlaybackManager::updateCurrentFrameId() {
    if (!playbackServer_ || !painter_) {
        return;
    }
    const int32_t taken = painter_->updateFromReceiver(playbackServer_->playbackReceiver());
    if (taken < 0) {
        return;
    }
    setFrameId(taken);
    const RecordCameraData* data = recordCameraData();
    if (loopAround_ || !data) {
        return;
    }
    if ((direction_ == ForwardDirection && taken >= data->totalFrames() - 1) ||
        (direction_ == BackwardDirection && taken <= 0)) {
        setPlaying(false);
    }
}

void PlaybackManager::userJumpToFrame(int frame) {
    if (!playbackServer_) {
        return;
    }
    if (const RecordCameraData* data = recordCameraData(); data && !data->isValidFrameId(frame)) {
        return;
    }
    if (!playbackServer_->isPlaybackActive()) {
        startPlaybackAt(frame);
    } else {
        playbackServer_->setPlaybackParameters(speed_->multiplier(), frame);
    }
}

void PlaybackManager::userJumpToCamera(int camIndex) {
    setCameraIndex(camIndex);
}

void PlaybackManager::userJumpToNext() {
    if (playbackMode_ == VideoMode) {
        userJumpToFrame(frameId_ + 1);
    } else {
        setCameraIndex(cameraIndex_ + 1);
    }
}

void PlaybackManager::userJumpToPrev() {
    if (playbackMode_ == VideoMode) {
        userJumpToFrame(frameId_ - 1);
    } else {
        setCameraIndex(cameraIndex_ - 1);
    }
}

} // namespace vela
