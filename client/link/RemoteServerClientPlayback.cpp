// The server client's playback requests: the stream's frames arrive over UDP at the playback receiver,
// which this object starts and stops around the server's playback.

#include "RemoteServerClient.h"

#include "PlaybackReceiver.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <chrono>
#include <cstring>

namespace vela {

namespace {

Q_LOGGING_CATEGORY(lc, "lumora.link.playback")

template <class Reply> bool succeeded(const Reply& reply) {
    return reply->status.error == tessel::SUCCESS;
}

constexpr unsigned long kSkipPollMs = 25;

// Asks lookup every 25 ms until it finds something (not -1) or waitMs have passed; -1 on time-out.
template <class Lookup> int32_t pollReceiver(uint waitMs, const Lookup& lookup) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < static_cast<qint64>(waitMs)) {
        const int32_t found = lookup();
        if (found != -1) {
            return found;
        }
        QThread::msleep(kSkipPollMs);
    }
    return -1;
}

} // namespace

void RemoteServerClient::startPlaybackRequest(QHostAddress updAddr,
                                              tessel::PlaybackRequestInvariants pbInvariants,
                                              tessel::PlaybackPropertyInfo initialProperties) {
    skipWait_ = std::jthread();
    run([&] {
        const std::string recording(pbInvariants.recordingPath,
                                    strnlen(pbInvariants.recordingPath, sizeof(pbInvariants.recordingPath)));
        const auto metadata = client_.getRecordMetadata(recording);
        if (!succeeded(metadata)) {
            emit startPlaybackReply(false, 0);
            return;
        }
        ImageReceiverSettings settings;
        settings.address = updAddr.toString().toStdString();
        settings.maxHeight = metadata->record.height;
        settings.maxWidth = metadata->record.width;
        const RecieveStartResult started = playbackReceiver_->start(settings);
        if (started.error != tessel::SUCCESS) {
            emit startPlaybackReply(false, 0);
            return;
        }
        const auto reply = client_.startPlayback(started.port, recording, pbInvariants, initialProperties);
        if (!succeeded(reply)) {
            playbackReceiver_->stop();
        }
        emit startPlaybackReply(succeeded(reply), static_cast<uint>(initialProperties.restartFrame));
    });
}

void RemoteServerClient::stopPlaybackRequest() {
    skipWait_ = std::jthread();
    run([&] {
        const auto reply = client_.stopPlayback();
        playbackReceiver_->stop();
        emit stopPlaybackReply(succeeded(reply));
    });
}

void RemoteServerClient::setPlaybackParametersRequest(tessel::PlaybackSpeedMultiplier pbSpeed,
                                                      int startFrame) {
    run([&] {
        tessel::PlaybackPropertyInfo properties;
        properties.restartFrame = startFrame;
        properties.speed = pbSpeed;
        const auto reply = client_.changePlayback(ChangePlaybackRequestInfo::kApplyRestart, properties);
        emit setPlaybackParametersReply(succeeded(reply), static_cast<uint>(reply->record), startFrame);
    });
}

void RemoteServerClient::playbackLoopRequest(bool doLoop) {
    run([&] {
        tessel::PlaybackPropertyInfo properties;
        properties.loop = doLoop;
        emit playbackLoopReply(
            succeeded(client_.changePlayback(ChangePlaybackRequestInfo::kApplyLoop, properties)));
    });
}

void RemoteServerClient::skipToSessionRequest(uint sessionId, uint waitTimoutMs) {
    run([&] {
        const int32_t first = pollReceiver(waitTimoutMs, [&] {
            const int32_t firstWaiting = playbackReceiver_->skipToSession(sessionId);
            resumeAfterSkip();
            return firstWaiting;
        });
        if (first != -1) {
            qCDebug(lc) << "First frame from sessionId: " << sessionId << " is " << first;
        } else {
            qCDebug(lc) << "No frame found mataching sessionId: " << sessionId;
        }
        emit skipToSessionReply(sessionId, first);
    });
}

void RemoteServerClient::skipToSessionAndFrameRequest(uint sessionId, int frameId, uint waitTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitTimeoutMs);
    // Assigning ends the wait of an earlier skip first. The receiver outlives the thread (see skipWait_).
    skipWait_ = std::jthread([this, sessionId, frameId, deadline](std::stop_token stop) {
        const bool found = playbackReceiver_->waitForSessionAndFrame(sessionId, frameId, deadline, stop);
        if (stop.stop_requested()) {
            return;
        }
        if (!found) {
            qCDebug(lc) << "No frame found mataching sessionId: " << sessionId << " and frameId" << frameId;
        }
        // Queued to the receivers on other threads.
        emit skipToSessionAndFrameReply(sessionId, found ? frameId : -1);
    });
}

void RemoteServerClient::sendHold(bool hold) {
    run([&] { changeHold(hold); });
}

void RemoteServerClient::changeHold(bool hold) {
    tessel::PlaybackPropertyInfo properties;
    properties.hold = hold;
    const auto reply = client_.changePlayback(ChangePlaybackRequestInfo::kApplyHold, properties);
    if (reply->status.error != tessel::SUCCESS) {
        qCDebug(lc) << "Problem putting playback on hold";
    }
}

// Both send the receiver's state as it is now, not as it was at the signal: a skip lifts a hold and tells
// the server directly, and a hold signal queued before it must not hold the server again afterwards.
void RemoteServerClient::holdPlaybackRequest() {
    sendHold(playbackReceiver_->holdRequested());
}

void RemoteServerClient::resumePlaybackRequest() {
    sendHold(playbackReceiver_->holdRequested());
}

// A skip frees the frames of earlier sessions without taking them. When that lifts the hold the receiver
// asked for, the server hears it now: the frames looked for come only once it goes on, and the resume the
// receiver would queue waits behind this very poll. Without it a playback restarted while held froze.
void RemoteServerClient::resumeAfterSkip() {
    if (playbackReceiver_->liftHoldIfDrained()) {
        changeHold(false);
    }
}

} // namespace vela
