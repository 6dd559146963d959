#pragma once
// The worker object through which the client talks to one camera of a capture server: its requests go over
// the server's connection (owned by the server's RemoteServerClient) and it owns the camera's thumbnail
// receiver. It lives on the server's request thread with the server client and is reached only through
// queued signals; every slot but openResonseHandler blocks that thread for its exchanges.

#include "ConnectionException.h"
#include "ThumbnailReceiver.h"

#include "tessel/Records.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vela {

class CRequestReplyClient;

// Which other cameras the camera model hands a full parameter list on to; passed through untouched.
enum class ParameterBroadcast : int32_t { NO_BROADCAST = 0, ALL_BROADCAST = 1, GROUP_BROADCAST = 2 };

class RemoteCameraClient : public QObject {
    Q_OBJECT
public:
    // The most parameter records a full list may announce; a larger count is taken as a broken stream.
    static constexpr uint32_t kMaxFullParameterCount = 65536;

    // connection: the server client's, not owned; it outlives this object and is used on its thread only.
    RemoteCameraClient(tessel::serial_id_t serial, CRequestReplyClient* connection);
    // Stops and joins the thumbnail receiver's thread.
    ~RemoteCameraClient() override;

    // The camera model takes the newest live image from it.
    ThumbnailReceiver& thumbnailReceiver() { return thumbnailReceiver_; }
    bool isOpened() const { return opened_; }

signals:
    void openReply(tessel::Result result);
    void closeReply(bool success);
    void forceUnopenedIpReply(bool success);
    void forceCameraRebootReply(bool success);
    void pollForUpdateCompletionReply(bool success, tessel::FirmwareUpdateStatus updateStatus);
    void startStreamingReply(tessel::StreamingResponseInfo response);
    void stopStreamingReply(bool success);
    void startThumbnailReply(bool success);
    void stopThumbnailReply(bool success);
    void setParameterReply(bool success, tessel::CAMERA_PARAMETER parameter,
                           std::vector<std::string> invalidParameters);
    void setParameterListReply(bool success, QList<tessel::CAMERA_PARAMETER> parameterList,
                               std::vector<std::string> invalidParameters);
    void getParameterReply(bool success, tessel::CAMERA_PARAMETER parameter);
    void getParameterListReply(QList<tessel::CAMERA_PARAMETER> parameterList);
    void fullParameterListReply(QList<tessel::CAMERA_PARAMETER> fullParameterList,
                                vela::ParameterBroadcast broadcastType);
    void startRecordingReply(tessel::StartRecordingResponseInfo response);
    void stopRecordingReply(tessel::StopRecordingResponseInfo response);
    void getRecordingProgressUpdateReply(bool success, tessel::RecordingProgressUpdate update);
    void getCameraCapsReply(tessel::CameraCapsResponseInfo response);
    void getCurrentTimestampReply(tessel::GetCurrentTimestampResponseInfo response);
    // Declared for the camera model; no request of this class answers with them.
    void firmwareUpdateReply(bool success, QString fileName);
    void xmlUpdateReply(bool success, QString fileName);
    void imageROIChanged(uint offsetX, uint offsetY, uint width, uint height);
    void autoAlgorithmROIChanged(uint autoOffsetX, uint autoOffsetY, uint autoSizeX, uint autoSizeY);
    // The request that broke the connection gets no reply signal.
    void connectionLost(QString errorMessage);
    void requestStarted();
    void requestEnded();

public slots:
    void openRequest(tessel::OpenCameraRequestInfo openReq);
    // The camera's part of an open done for several cameras at once; sends nothing.
    void openResonseHandler(tessel::OpenCameraResponseInfo openResponse);
    void closeRequest();
    void forceUnopenedIpRequest(tessel::CameraIpInfo cameraInfo);
    void forceCameraRebootRequest();
    void pollForUpdateCompletionRequest();
    void startStreamingRequest(tessel::StreamingRequestInfo request);
    void stopStreamingRequest();
    void stopThumbnailRequest();
    // The receiver is started first so its port can go into the request.
    void startThumbnailRequest(QHostAddress updAddr, int sizeFactor, int thumbnailFps);
    void setParameterRequest(tessel::CAMERA_PARAMETER parameter);
    // One request per 26 parameters; the invalid names of later requests come first.
    void setParameterListRequest(QList<tessel::CAMERA_PARAMETER> parameters);
    void getParameterRequest(QString paramName);
    void getParameterListRequest(QStringList paramNameList);
    // The count in the reply, then that many raw parameter records on the connection.
    void fullParameterListRequest(vela::ParameterBroadcast broadcastType);
    void startRecordingRequest(tessel::StartRecordingRequestInfo recordingRequest);
    void stopRecordingRequest();
    void getRecordingProgressUpdateRequest();
    void getCapsRequest();
    void getCurrentTimestampRequest();

private:
    // requestStarted, the work, requestEnded; a broken connection becomes connectionLost in between.
    void run(const std::function<void()>& work);

    ThumbnailReceiver thumbnailReceiver_;
    CRequestReplyClient* connection_; // not owned
    tessel::serial_id_t serial_;
    uint32_t imageHeight_ = 0;
    uint32_t imageWidth_ = 0;
    bool opened_ = false;
};

} // namespace vela

Q_DECLARE_METATYPE(vela::ParameterBroadcast)
