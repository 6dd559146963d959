#pragma once
// A capture server's playback relay: the object through which the playback manager plays one recording of
// that server. It checks that the recording is usable and that a session is open, fills in what only it
// knows (the recording's path and the server's address), and forwards each request to the server's request
// client as a queued signal; the answers come back to its slots and leave as its own signals. A child of its
// server, made the first time the server's recordings are played (the server itself knows nothing of
// takes); GUI thread only.

#include "tessel/RecordingRecords.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace vela {

class CThumbnailBuffer;
class PlaybackReceiver;
class RecordCameraData;
class Server;

class PlaybackServer : public QObject {
    Q_OBJECT
public:
    // `server` becomes the parent; its request client and status must exist already.
    explicit PlaybackServer(Server* server);
    // The relay of `server`, made (as its child) on the first call; it lives as long as the server.
    static PlaybackServer* of(Server* server);

    // The recording is borrowed from its capture, which may delete it at any time; it is then forgotten.
    void setRecordCameraData(RecordCameraData* data);
    RecordCameraData* recordCameraData() const;
    bool isPlaybackActive() const { return playbackActive_; }
    // The request client's receiver of played-back frames; lives as long as the server.
    PlaybackReceiver* playbackReceiver() const;

    // The recording's path goes into `invariants`; answers playbackReadyToStart.
    void startPlayback(const tessel::PlaybackPropertyInfo& initialProperties,
                       const tessel::PlaybackRequestInvariants& invariants);
    // These three send only while a session is open.
    void stopPlayback();
    void setPlaybackParameters(tessel::PlaybackSpeedMultiplier speed, int startFrame);
    void playbackLoop(bool doLoop);
    // Answers skipToSessionAndFrameReady; (0, -1) at once without an open session.
    void skipToSessionAndFrame(uint session, int frameId, uint waitTimeMs);
    // One still frame; needs no session. Answers recordedFrameReady, (false, empty) at once for an unusable
    // recording or a frame out of range.
    void getRecordedFrame(int frameId, uint imageFactor);

signals:
    void startPlaybackRequestSend(QHostAddress updAddr, tessel::PlaybackRequestInvariants pbInvariants,
                                  tessel::PlaybackPropertyInfo initialProperties);
    void stopPlaybackRequestSend();
    void setPlaybackParametersRequestSend(tessel::PlaybackSpeedMultiplier pbSpeed, int startFrame);
    void playbackLoopRequestSend(bool doLoop);
    void getRecordedFrameRequestSend(QString dir, uint frameId, uint imageFactor);
    void skipToSessionAndFrameRequestSend(uint playbackSession, int frameId, uint waitTimeMs);
    void skipToSessionRequestSend(uint playbackSession, uint waitTimeMs);

    void playbackReadyToStart(bool success, uint startFrame);
    void playbackParametersSet(bool success, uint playbackSessionId, int startframe);
    void recordedFrameReady(bool success, std::shared_ptr<vela::CThumbnailBuffer> frameBuffer);
    void skipToSessionAndFrameReady(uint sessionId, int firstFrameId);
    void recordCameraDataChanged();
    void serverDisconnected();

public slots:
    void startPlaybackReplyRecv(bool success, uint startFrame);
    void stopPlaybackReplyRecv(bool success);
    void setPlaybackParametersReplyRecv(bool success, uint playbackSessionId, int startFrame);
    void playbackLoopReplyRecv();
    void getRecordedFrameReplyRecv(bool success, std::shared_ptr<vela::CThumbnailBuffer> frameBuffer);
    void skipToSessionAndFrameReplyRecv(uint sessionId, int firstFrameId);
    void skipToSessionReplyRecv(uint sessionId, int firstFrameId);

private:
    bool recordingUsable() const;
    void onServerDisconnected();

    Server* server_;
    QPointer<RecordCameraData> recordCameraData_;
    bool playbackActive_ = false;
};

} // namespace vela
