// The playback manager's state: capture, camera, mode, direction, speed, loop and the reactions that keep
// the relay, the timers and the painter in step with them.

#include "takes/PlaybackManager.h"

#include "cameras/CThumbnailPainterPlayBack.h"
#include "log/LogMessageList.h"
#include "settings/AppSettings.h"
#include "takes/PlaybackServer.h"
#include "takes/PlaybackSpeed.h"
#include "takes/RecordCameraData.h"
#include "takes/RecordCapture.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace vela {

// The speed and both timers are children of the manager and die with it; the frame interval is
// computed once here because no recordCameraDataChanged has fired yet.
PlaybackManager::PlaybackManager(const ApplicationContext& context, ServerList* serverList, QObject* parent)
    : QObject(parent), context_(context), speed_(new PlaybackSpeed(this)), serverList_(serverList),
      cameraSwitchTimer_(new QTimer(this)), frameTimer_(new QTimer(this)) {
    cameraSwitchTimer_->setInterval(kDefaultCameraSwitchTimeMs);
    wireReactions();
    updateFrameTimerInterval();
}

PlaybackManager::~PlaybackManager() = default;

// Every setter only stores its value and emits; the follow-up work for each change is wired here
// in one place through the manager's own signals.
void PlaybackManager::wireReactions() {
    connect(this, &PlaybackManager::captureChanged, this, &PlaybackManager::onCaptureChanged);
    connect(this, &PlaybackManager::currentCameraIndexChanged, this, &PlaybackManager::onCameraIndexChanged);
    connect(this, &PlaybackManager::recordCameraDataChanged, this,
            &PlaybackManager::updateFrameTimerInterval);
    connect(speed_, &PlaybackSpeed::speedChanged, this, &PlaybackManager::onSpeedChanged);
    connect(this, &PlaybackManager::directionChanged, this, &PlaybackManager::onDirectionChanged);
    connect(this, &PlaybackManager::loopAroundChanged, this, [this] {
        if (playbackServer_) {
            playbackServer_->playbackLoop(loopAround_);
        }
    });
    connect(this, &PlaybackManager::playingChanged, this, &PlaybackManager::onPlayingChanged);
    // Each tick steps one camera in the play direction; setCameraIndex wraps or clamps the step,
    // so without loopAround the index rests at the first or last camera while the timer keeps
    // firing.
    connect(cameraSwitchTimer_, &QTimer::timeout, this,
            [this] { setCameraIndex(direction_ == ForwardDirection ? cameraIndex_ + 1 : cameraIndex_ - 1); });
    // A late frame being awaited takes priority over advancing; until the frame stream is ready,
    // ticks do nothing.
    connect(frameTimer_, &QTimer::timeout, this, [this] {
        if (awaitingLateFrame_) {
            takeLateFrame();
        } else if (frameStreamReady_) {
            updateCurrentFrameId();
        }
    });
}

// The index signal is emitted even when the index was already 0, so the camera data of the new
// capture are always looked up.
void PlaybackManager::onCaptureChanged() {
    setPlaying(false);
    setFrameId(0);
    cameraIndex_ = 0;
    emit currentCameraIndexChanged();
}

// With no capture the relay is dropped and listeners are told the camera data changed;
// recordCameraData then depends only on whether a relay remains.
void PlaybackManager::onCameraIndexChanged() {
    if (capture_) {
        setRecordCameraData(capture_->cameraDataAt(cameraIndex_));
    } else {
        dropPlaybackServer();
        emit recordCameraDataChanged();
    }
}

void PlaybackManager::onSpeedChanged() {
    updateFrameTimerInterval();
    if (playbackServer_) {
        playbackServer_->setPlaybackParameters(speed_->multiplier(), frameId_);
    }
}

// The direction lives in the sign of the speed numerator: 2/1 forward becomes -2/1 backward, with
// the denominator unchanged.
void PlaybackManager::onDirectionChanged() {
    const int magnitude = std::abs(speed_->numerator());
    speed_->setSpeedFraction(direction_ == BackwardDirection ? -magnitude : magnitude, speed_->denominator());
}

// Both timers stop and any wait for a late frame is dropped on every change, then at most one
// timer restarts, chosen by the mode.
void PlaybackManager::onPlayingChanged() {
    cameraSwitchTimer_->stop();
    frameTimer_->stop();
    awaitingLateFrame_ = false;
    if (!playing_) {
        return;
    }
    if (playbackMode_ == CameraSwitchMode) {
        cameraSwitchTimer_->start();
    } else if (playbackServer_) {
        if (!playbackServer_->isPlaybackActive()) {
            startPlaybackAt(frameId_);
        }
        frameTimer_->start();
    }
}

RecordCapture* PlaybackManager::capture() const {
    return capture_;
}

PlaybackServer* PlaybackManager::playbackServer() const {
    return playbackServer_;
}

RecordCameraData* PlaybackManager::recordCameraData() const {
    return playbackServer_ ? playbackServer_->recordCameraData() : nullptr;
}

void PlaybackManager::setCapture(RecordCapture* capture) {
    if (capture != capture_) {
        applyCapture(capture);
    }
}

// Moves the destroyed watch from the old capture to the new one and blanks the painter;
// captureChanged then resets playing, frame and camera through onCaptureChanged.
void PlaybackManager::applyCapture(RecordCapture* capture) {
    if (capture_) {
        disconnect(capture_, &QObject::destroyed, this, nullptr);
    }
    capture_ = capture;
    if (capture) {
        connect(capture, &QObject::destroyed, this, &PlaybackManager::onCaptureDestroyed);
    }
    showEmptyText();
    emit captureChanged();
}

void PlaybackManager::clearCapture() {
    if (capture_) {
        applyCapture(nullptr);
    }
}

// Its project was unloaded or deleted. The guarded pointer is already null and the camera data are still
// alive (children go after this signal), so the session is stopped before they go.
void PlaybackManager::onCaptureDestroyed() {
    showEmptyText();
    emit captureChanged();
}

// Clearing an absent capture emits nothing, so the explicit setPlaying(false) still stops playback
// when no capture was set.
void PlaybackManager::reset() {
    clearCapture();
    setPlaying(false);
}

// Applying null and then the same capture reruns the capture reactions twice, so the camera data
// are looked up again under the new settings; playback stops at frame 0 of camera 0.
void PlaybackManager::displaySettingsChanged() {
    RecordCapture* capture = capture_;
    if (!capture) {
        return;
    }
    applyCapture(nullptr);
    applyCapture(capture);
}

int PlaybackManager::cameraSwitchTimeMs() const {
    return cameraSwitchTimer_->interval();
}

void PlaybackManager::setCameraSwitchTimeMs(int ms) {
    if (ms == cameraSwitchTimer_->interval()) {
        return;
    }
    cameraSwitchTimer_->setInterval(ms);
    emit cameraSwitchTimeChanged();
}

void PlaybackManager::setPlaybackMode(PlaybackMode mode) {
    if (mode != playbackMode_) {
        playbackMode_ = mode;
        emit playbackModeChanged();
    }
}

void PlaybackManager::setDirection(PlaybackDirection direction) {
    if (direction != direction_) {
        direction_ = direction;
        emit directionChanged();
    }
}

void PlaybackManager::setPlaying(bool playing) {
    if (playing != playing_) {
        playing_ = playing;
        emit playingChanged();
    }
}

void PlaybackManager::setFrameId(int frameId) {
    if (frameId != frameId_) {
        frameId_ = frameId;
        emit currentFrameIdChanged();
    }
}

// With loopAround, any index below 0 becomes the last camera and any at or past the count becomes
// 0 (with 4 cameras, -1 gives 3 and 4 gives 0); otherwise the clamp pins it to 0..3, and to 0 when
// there are no cameras.
void PlaybackManager::setCameraIndex(int index) {
    if (!capture_) {
        return;
    }
    const int count = capture_->numCameras();
    if (loopAround_) {
        if (index < 0) {
            index = count - 1;
        } else if (index >= count) {
            index = 0;
        }
    }
    index = std::clamp(index, 0, std::max(count - 1, 0));
    if (index != cameraIndex_) {
        cameraIndex_ = index;
        emit currentCameraIndexChanged();
    }
}

void PlaybackManager::userTogglePlaying() {
    setPlaying(!playing_);
}

void PlaybackManager::userToggleLoopAround() {
    loopAround_ = !loopAround_;
    emit loopAroundChanged();
}

void PlaybackManager::userToggleDirection() {
    setDirection(direction_ == ForwardDirection ? BackwardDirection : ForwardDirection);
}

void PlaybackManager::userTogglePlaybackMode() {
    setPlaybackMode(playbackMode_ == VideoMode ? CameraSwitchMode : VideoMode);
}

void PlaybackManager::registerPainter(CThumbnailPainterPlayBack* painter) {
    painter_ = painter;
}

// The caller's sign is dropped and the current direction supplies it, so -3/2 while playing
// forward is stored as 3/2.
void PlaybackManager::setAbsSpeedFraction(int num, int den) {
    const int magnitude = std::abs(num);
    speed_->setSpeedFraction(direction_ == BackwardDirection ? -magnitude : magnitude, std::abs(den));
}

int PlaybackManager::frameTimerInterval() const {
    return frameTimer_->interval();
}

// Ticks at the display rate, lowered to the recorded frame rate times the speed when that is
// slower: display 60 with a 30 fps recording at 1/2 speed gives 15, an interval of 66 ms; a rate
// of zero or below becomes 1 (1000 ms).
void PlaybackManager::updateFrameTimerInterval() {
    int rate = context_.settings ? context_.settings->displaySettings.playbackDisplayRate : 0;
    if (const RecordCameraData* data = recordCameraData()) {
        const int64_t num = std::abs(static_cast<int64_t>(speed_->numerator()));
        const int64_t den = std::abs(static_cast<int64_t>(speed_->denominator()));
        // Computed in 64 bits so the frame rate times the numerator cannot overflow; a zero
        // denominator counts as rate 0.
        const int64_t recordRate = den == 0 ? 0 : data->frameRate() * num / den;
        if (recordRate < rate) {
            rate = static_cast<int>(recordRate);
        }
    }
    if (rate <= 0) {
        rate = 1;
    }
    frameTimer_->setInterval(1000 / rate);
}

void PlaybackManager::showEmptyText() {
    if (painter_) {
        painter_->showText(QString(), true);
    }
}

// Nothing is logged unless a painter is registered.
void PlaybackManager::showUnavailable(const QString& text) {
    if (painter_) {
        log(text);
        // A frame of this camera stays (a failed jump keeps what was shown); with none, the reason shows.
        if (!painter_->isRealImage()) {
            painter_->showText(text);
        }
    }
}

void PlaybackManager::log(const QString& text) {
    if (context_.logList) {
        context_.logList->addLog(LogLevel::Warning, QStringLiteral("[Playback] ") + text);
    }
}

} // namespace vela
