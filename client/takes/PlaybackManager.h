#pragma once
// Plays a recorded capture back on the operator's screen. The capture's recordings lie on the capture servers
// that made them; the manager drives the playback relay of the server holding the current camera's
// recording and shows the newest frame that server streamed in the registered playback painter, at the
// display rate. VideoMode plays one camera's recording; CameraSwitchMode steps from camera to camera showing
// the same frame number of each. GUI thread only: relay replies arrive as queued signals.

#include "settings/ApplicationContext.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QTimer;

namespace vela {

class CThumbnailBuffer;
class CThumbnailPainterPlayBack;
class PlaybackServer;
class PlaybackSpeed;
class RecordCameraData;
class RecordCapture;
class ServerList;

class PlaybackManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(vela::RecordCapture* capture READ capture WRITE setCapture NOTIFY captureChanged)
    Q_PROPERTY(vela::RecordCameraData* recordCameraData READ recordCameraData NOTIFY recordCameraDataChanged)
    Q_PROPERTY(int cameraSwitchTimeMs READ cameraSwitchTimeMs WRITE setCameraSwitchTimeMs NOTIFY
                   cameraSwitchTimeChanged)
    Q_PROPERTY(PlaybackMode playbackMode READ playbackMode WRITE setPlaybackMode NOTIFY playbackModeChanged)
    Q_PROPERTY(PlaybackDirection direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(vela::PlaybackSpeed* speed READ speed NOTIFY playbackSpeedChanged)
    Q_PROPERTY(int frameId READ frameId NOTIFY currentFrameIdChanged)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY currentCameraIndexChanged)
    Q_PROPERTY(bool loopAround READ loopAround NOTIFY loopAroundChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

public:
    enum PlaybackMode { VideoMode = 0, CameraSwitchMode = 1 };
    Q_ENUM(PlaybackMode)
    enum PlaybackDirection { ForwardDirection = 0, BackwardDirection = 1 };
    Q_ENUM(PlaybackDirection)

    static constexpr int kDefaultCameraSwitchTimeMs = 750;
    // How long the server's request thread waits for the stream to reach a session and frame.
    static constexpr unsigned kSkipWaitMs = 1500;

    // `context` is copied (its targets outlive every model); `serverList` is borrowed and outlives the
    // manager.
    PlaybackManager(const ApplicationContext& context, ServerList* serverList, QObject* parent = nullptr);
    ~PlaybackManager() override;

    RecordCapture* capture() const;
    // The capture is borrowed from its project, which may delete it at any time: the manager then stops the
    // playback and clears the painter.
    void setCapture(RecordCapture* capture);
    RecordCameraData* recordCameraData() const;
    int cameraSwitchTimeMs() const;
    void setCameraSwitchTimeMs(int ms);
    PlaybackMode playbackMode() const { return playbackMode_; }
    void setPlaybackMode(PlaybackMode mode);
    PlaybackDirection direction() const { return direction_; }
    void setDirection(PlaybackDirection direction);
    PlaybackSpeed* speed() const { return speed_; }
    int frameId() const { return frameId_; }
    int cameraIndex() const { return cameraIndex_; }
    bool loopAround() const { return loopAround_; }
    bool playing() const { return playing_; }

    // The relay of the server holding the current camera data; null without one.
    PlaybackServer* playbackServer() const;
    bool frameStreamReady() const { return frameStreamReady_; }
    // Milliseconds between two frames taken from the stream.
    int frameTimerInterval() const;

    Q_INVOKABLE void userTogglePlaying();
    Q_INVOKABLE void userToggleLoopAround();
    Q_INVOKABLE void userToggleDirection();
    Q_INVOKABLE void userTogglePlaybackMode();
    // The painter is borrowed: the view that created it may destroy it at any time.
    Q_INVOKABLE void registerPainter(vela::CThumbnailPainterPlayBack* painter);
    Q_INVOKABLE void reset();
    // Re-applies the capture so that playback restarts at camera 0, frame 0 with the new settings.
    Q_INVOKABLE void displaySettingsChanged();
    Q_INVOKABLE void userJumpToFrame(int frame);
    Q_INVOKABLE void userJumpToCamera(int camIndex);
    // |num| (negated while playing backward) over |den|.
    Q_INVOKABLE void setAbsSpeedFraction(int num, int den);
    Q_INVOKABLE void userJumpToNext();
    Q_INVOKABLE void userJumpToPrev();

public slots:
    void playbackReadyRecv(bool success, int startFrame);
    void playbackParametersSetRecv(bool success, uint sessionId, int startFrame);
    void frameRecv(bool success, std::shared_ptr<vela::CThumbnailBuffer> thumbnailBuffer);
    void skipToSessionAndFrameIdRecv(uint sessionId, int startFrame);

signals:
    void captureChanged();
    void recordCameraDataChanged();
    void cameraSwitchTimeChanged();
    void playbackModeChanged();
    void directionChanged();
    void currentFrameIdChanged();
    void currentCameraIndexChanged();
    void loopAroundChanged();
    void playingChanged();
    // Kept for the views' bindings; never emitted.
    void recordReadyToPlay(int framesTotal, int from, int recordFrameRate);
    void orderedSerialListChanged();
    void playbackSpeedChanged();

private:
    void wireReactions();
    void onCaptureChanged();
    void onCameraIndexChanged();
    void onSpeedChanged();
    void onDirectionChanged();
    void onPlayingChanged();
    void onCaptureDestroyed();
    void applyCapture(RecordCapture* capture);
    void clearCapture();
    void setPlaying(bool playing);
    void setFrameId(int frameId);
    void setCameraIndex(int index);
    void setRecordCameraData(RecordCameraData* data);
    void setPlaybackServer(PlaybackServer* server);
    void dropPlaybackServer();
    void startPlaybackAt(int frame);
    void skipTo(uint sessionId, int frame);
    void takeLateFrame();
    void stopAwaitingLateFrame();
    void updateCurrentFrameId();
    void updateFrameTimerInterval();
    void showEmptyText();
    void showUnavailable(const QString& text);
    void log(const QString& text);

    ApplicationContext context_;
    PlaybackSpeed* speed_;   // child
    ServerList* serverList_; // borrowed
    QPointer<RecordCapture> capture_;
    QPointer<PlaybackServer> playbackServer_;
    QPointer<CThumbnailPainterPlayBack> painter_;
    PlaybackMode playbackMode_ = VideoMode;
    PlaybackDirection direction_ = ForwardDirection;
    int frameId_ = 0;
    int cameraIndex_ = 0;
    bool loopAround_ = false;
    bool playing_ = false;
    bool frameStreamReady_ = false;
    // The session the last jump waits for. A paused jump whose frame was not there within the wait still
    // shows the session's frame when it comes: the frame timer looks for it until then.
    uint skipSession_ = 0;
    bool awaitingLateFrame_ = false;
    QTimer* cameraSwitchTimer_; // child
    QTimer* frameTimer_;        // child
};

} // namespace vela
