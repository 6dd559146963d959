// Opening and closing the camera on the server (forcing its address first when needed), its stream setting,
// streaming and live thumbnails, its live painter, and the answers to those requests.

#include "cameras/Camera.h"

#include "RemoteCameraClient.h"
#include "cameras/CThumbnailPainterLive.h"
#include "cameras/CameraHost.h"
#include "settings/AppSettings.h"

#include "tessel/Enums.h"
#include "tessel/GeneralUtility.h"

#include <QTimer>

namespace vela {

namespace {

// The camera needs a moment after taking a new address before it answers an open.
constexpr int kOpenAfterForceIpMs = 1000;

} // namespace

// Fills the open request from the camera's CPU affinities, line-reorder flag and GPU choice, and
// from the host's ring buffer factor. The XML path is copied only while xmlFile_ holds one.
// openReplyRecv clears xmlFile_ after a successful open, so later opens use the device's own XML
// unless a file is chosen again.
tessel::OpenCameraRequestInfo Camera::makeOpenRequest() const {
    tessel::OpenCameraRequestInfo request;
    request.serial = serialId();
    request.configuration.streamCpu = info_->streamCpu();
    request.configuration.thumbnailCpu = info_->thumbnailCpu();
    request.configuration.saveCpu = info_->saveCpu();
    request.configuration.reorderLines = info_->reorderLines();
    request.configuration.gpuDeviceId = cudaDeviceIndex();
    request.configuration.gpuDirect = cudaGpuDirect();
    request.configuration.ringBufferFactor = host_->hostRingBufferFactor();
    if (xmlFile_.has_value()) {
        GeneralUtility::CopyStringToCharArray(xmlFile_->toStdString(), request.configuration.xmlPath);
    }
    return request;
}

tessel::CameraIpInfo Camera::makeForceIpInfo() const {
    tessel::CameraIpInfo ipInfo;
    ipInfo.serial = serialId();
    GeneralUtility::CopyStringToCharArray(info_->targetAddress().toString().toStdString(), ipInfo.ip);
    GeneralUtility::CopyStringToCharArray(info_->targetSubnetMask().toString().toStdString(), ipInfo.mask);
    return ipInfo;
}

// Streams without a gate time; the host's frame offset is narrowed to 16 bits, and the PTP sync
// threshold is passed as the host gives it.
tessel::StreamingRequestInfo Camera::makeStreamingRequest() const {
    tessel::StreamingRequestInfo request;
    request.serial = serialId();
    request.hasGateTime = false;
    request.gateTime = 0;
    request.frameOffset = static_cast<uint16_t>(host_->hostFrameOffset());
    request.ptpSyncThresholdUs = host_->hostPtpSyncThresholdUs();
    return request;
}

// The setting is applied before the state changes: while the camera is not open,
// applyStreamSetting only records it, and openReplyRecv starts streaming from it. When the target
// address differs from the discovered one, only the force-IP request goes out here; the open
// follows from unOpenedForceIpReplyRecv.
void Camera::open(StreamSetting setting) {
    applyStreamSetting(setting);
    status_->setState(CameraStatus::CameraBeingOpened);
    if (info_->targetDiffersFromDiscovered()) {
        const tessel::CameraIpInfo ipInfo = makeForceIpInfo();
        sendToLog(LogLevel::Info, "Forcing Ip to {}/{}", info_->targetAddress().toString(),
                  info_->targetSubnetMask().toString());
        emit unOpenedforceIpRequestSend(ipInfo);
        return;
    }
    sendOpenRequest();
}

void Camera::sendOpenRequest() {
    const tessel::OpenCameraRequestInfo request = makeOpenRequest();
    // Reads back the path just copied into the request, so empty text means no XML file was chosen
    // and the device's own is used.
    const std::string xml = tessel::readText(request.configuration.xmlPath);
    if (!xml.empty()) {
        sendToLog(LogLevel::Info, "Loading XML from location: {}", xml);
    } else {
        sendToLog(LogLevel::Debug, "Using XML on device");
    }
    emit openRequestSend(request);
}

void Camera::unOpenedForceIpReplyRecv(bool success) {
    // A failed address change abandons the open attempt through close().
    if (!success) {
        close();
        sendToLog(LogLevel::Error, "Force Ip failed");
        return;
    }
    // Bound to the camera: a camera that goes before the pause ends sends nothing, and one closed or
    // disabled during it stays closed.
    QTimer::singleShot(kOpenAfterForceIpMs, this, [this] {
        if (status_->state() == CameraStatus::CameraBeingOpened) {
            sendOpenRequest();
        }
    });
}

void Camera::openReplyRecv(tessel::Result result) {
    // Closed while the open was on its way: the close request follows the open on the connection, so the
    // server closes it again and the camera must stay closed.
    if (status_->isClosed() && result.error == tessel::SUCCESS) {
        sendToLog(LogLevel::Debug, "Opened after it was closed");
        return;
    }
    // Any other failure returns the camera to closed and logs the server's error name and message.
    if (result.error != tessel::SUCCESS) {
        status_->setState(CameraStatus::CameraClosed);
        sendToLog(LogLevel::Error, "Opening failed, error: {}. {}", tessel::errorName(result.error),
                  tessel::readText(result.message));
        return;
    }
    // On success the order is: state and log, counters cleared, the chosen XML file dropped, the
    // settings file checked and optionally loaded, the full parameter list requested, streaming
    // started when the setting asks for it, then capabilities requested.
    status_->setState(CameraStatus::CameraOpened);
    sendToLog(LogLevel::Info, "Opened");
    status_->resetCounters();
    xmlFile_.reset();
    checkSettingsFileExists();
    if (info_->loadSettingsOnStart()) {
        loadSettingsFromFile();
    }
    emit fullParameterListRequestSend(CQmlCameraParameter::NO_BROADCAST);
    if (streamSetting_ != NoStream) {
        startStreaming();
    }
    emit getCapsRequestSend();
}

// Only line-reorder support is taken from the capabilities; a failed reply keeps the previous
// value and emits nothing.
void Camera::getCapsReplyRecv(tessel::CameraCapsResponseInfo response) {
    if (response.error != tessel::SUCCESS) {
        sendToLog(LogLevel::Error, "Problem getting camera capabilities");
        return;
    }
    info_->setSupportsLineReorder(response.supportsLineReorder);
    emit capsChanged();
}

// Only logs the outcome; the state is not changed here.
void Camera::closeReplyRecv(bool success) {
    if (success) {
        sendToLog(LogLevel::Info, "Closed");
    } else {
        sendToLog(LogLevel::Error, "Problem Closing");
    }
}

void Camera::userForceReboot() {
    // Refused during a firmware update; otherwise the camera is closed before the reboot is
    // requested.
    if (status_->isUpdating()) {
        sendToLog(LogLevel::Error, "Camera Updating cannont force reboot");
        return;
    }
    close();
    emit forceRebootRequestSend();
}

void Camera::forceRebootReplyRecv(bool success) {
    if (success) {
        sendToLog(LogLevel::Info, "Executed force reboot");
    } else {
        sendToLog(LogLevel::Info, "Problem executing force reboot");
    }
}

void Camera::userApplyStreamSetting(vela::Camera::StreamSetting setting) {
    applyStreamSetting(setting);
}

// Records a new setting, signals it, and acts only on an open camera. NoStream to
// StreamWithThumbnail starts streaming and then the thumbnail; StreamWithThumbnail to
// StreamNoThumbail stops only the thumbnail. Any change to NoStream stops streaming unless a
// recording is active, in which case it warns and keeps streaming; a thumbnail stop is sent either
// way.
void Camera::applyStreamSetting(StreamSetting setting) {
    if (setting == streamSetting_) {
        return;
    }
    const StreamSetting old = streamSetting_;
    streamSetting_ = setting;
    emit streamSettingChanged();
    if (!status_->isOpen()) {
        return;
    }
    switch (setting) {
    case StreamWithThumbnail:
        if (old == NoStream) {
            startStreaming();
        }
        // Sent even when streaming has only just been requested; startStreamingReplyRecv sends
        // another start only while no thumbnail is marked active.
        startThumbnail();
        break;
    case StreamNoThumbail:
        if (old == NoStream) {
            startStreaming();
        } else if (old == StreamWithThumbnail) {
            emit stopThumbnailRequestSend();
        }
        break;
    case NoStream:
        if (status_->isStreaming()) {
            if (status_->isRecordingActive()) {
                sendToLog(LogLevel::Warning, "Recording in progress, cannot change stream status");
            } else {
                emit stopStreamingRequestSend();
            }
        }
        emit stopThumbnailRequestSend();
        break;
    }
}

void Camera::startStreaming() {
    // No request while closed, opening or set to NoStream.
    if (status_->isOpen() && streamSetting_ != NoStream) {
        emit startStreamingRequestSend(makeStreamingRequest());
    }
}

void Camera::startStreamingReplyRecv(tessel::StreamingResponseInfo response) {
    if (response.result.error != tessel::SUCCESS) {
        sendToLog(LogLevel::Warning, "Problem starting streaming ({}). {}",
                  tessel::errorName(response.result.error), tessel::readText(response.result.message));
        return;
    }
    // A camera closed while the request was on its way does not stream any more.
    if (!status_->isOpen()) {
        return;
    }
    // Marks the camera streaming and takes the server's PTP gating flag. The thumbnail is started
    // only when the setting wants one and none is active yet, so an earlier successful start is
    // not repeated.
    status_->setState(CameraStatus::CameraStreaming);
    isPtpTriggered_ = response.ptpGated;
    emit isPtpTriggeredChanged();
    emit startedStreaming(this, response);
    if (streamSetting_ == StreamWithThumbnail && !status_->isThumbnailActive()) {
        startThumbnail();
    }
}

void Camera::stopStreamingReplyRecv(bool success) {
    // The thumbnail is marked inactive whatever the outcome, so the next streaming start requests
    // it again.
    status_->setThumbnailActive(false);
    if (!success) {
        sendToLog(LogLevel::Warning, "Problem stopping streaming");
        return;
    }
    // A camera closed while the request was on its way stays closed.
    if (!status_->isOpen()) {
        return;
    }
    status_->setState(CameraStatus::CameraOpened);
    if (isPtpTriggered_) {
        isPtpTriggered_ = false;
        emit isPtpTriggeredChanged();
    }
    sendToLog(LogLevel::Info, "Streaming stopped");
}

void Camera::startThumbnail() {
    // Uses the live display rate from the settings, or 15 frames per second when the context has
    // no settings.
    const int fps = context_.settings != nullptr ? context_.settings->displaySettings.liveDisplayRate : 15;
    emit startThumbnailRequestSend(host_->hostAddress(), thumbnailDecimationFactor_, fps);
}

void Camera::startThumbnailReplyRecv(bool success) {
    // A camera closed while the request was on its way sends no thumbnails; marked active, it would never
    // start them again once it streams anew.
    if (success && !status_->isOpen()) {
        sendToLog(LogLevel::Debug, "Thumbnail started after the camera closed");
        return;
    }
    if (success) {
        status_->setThumbnailActive(true);
        sendToLog(LogLevel::Debug, "Thumbnail started");
    } else {
        sendToLog(LogLevel::Warning, "Problem starting thumbnail");
    }
}

void Camera::stopThumbnailReplyRecv(bool success) {
    if (success) {
        status_->setThumbnailActive(false);
        sendToLog(LogLevel::Debug, "Thumbnail stopped");
    } else {
        sendToLog(LogLevel::Warning, "Problem stopping thumbnail");
    }
}

void Camera::resetThumbnail() {
    // Resends the start with the current decimation factor and rate, but only for a thumbnail
    // already running; an inactive one picks them up at its next start.
    if (status_->isThumbnailActive()) {
        startThumbnail();
    }
}

void Camera::attachThumbnailPainter(CThumbnailPainterLive* painter) {
    // Detaching first releases the previous painter's regions and connection. Zeroing the stamp
    // makes the next takeThumbnail refresh the new painter, even if the receiver's newest image
    // was already shown on the old one.
    detachThumbnailPainter();
    thumbnailPainter_ = painter;
    shownThumbnailStamp_ = 0;
    if (painter == nullptr) {
        return;
    }
    painter->setImageRoi(info_->imageRoi());
    painter->setAutoAlgorithmRegion(info_->autoAlgorithmRoi());
    connect(painter, &CThumbnailPainterLive::autoAlgorthmRegionSelected, this,
            [this](vela::RegionOfInterestData<int> region) { applyAutoAlgorithmROI(region, true); });
}

CThumbnailPainterLive* Camera::thumbnailPainter() const {
    return thumbnailPainter_;
}

void Camera::detachThumbnailPainter() {
    if (thumbnailPainter_ == nullptr) {
        return;
    }
    // Drops every connection from the painter to this camera and clears its region pointers before
    // forgetting it; the painter is not deleted here.
    disconnect(thumbnailPainter_, nullptr, this, nullptr);
    thumbnailPainter_->setImageRoi(nullptr);
    thumbnailPainter_->setAutoAlgorithmRegion(nullptr);
    thumbnailPainter_ = nullptr;
}

void Camera::setShowAutoAlgorithmRegion(bool show) {
    if (thumbnailPainter_ != nullptr) {
        thumbnailPainter_->setShowAutoAlgorithmRegion(show);
    }
}

QString Camera::thumbnailText() const {
    // Precedence is firmware update, then LUT application, then the stream setting. Example: an
    // update in progress at 42 gives the screen name, a newline and "Updating (42%)"; the
    // percentage is shown only while inProgress is 1.
    QString state;
    if (status_->isUpdating()) {
        state = QStringLiteral("Updating");
        const auto& update = status_->firmwareUpdateStatus();
        if (update.has_value() && update->inProgress == 1) {
            state += QStringLiteral(" (%1%)").arg(update->progress);
        }
    } else if (status_->isLutApplying()) {
        state = QStringLiteral("Applying LUT");
    } else {
        switch (streamSetting_) {
        case NoStream:
            state = QStringLiteral("Streaming Disabled");
            break;
        case StreamNoThumbail:
            state = QStringLiteral("Display Disabled");
            break;
        case StreamWithThumbnail:
            state = QStringLiteral("No Image Available");
            break;
        }
    }
    return info_->screenName() + QLatin1Char('\n') + state;
}

bool Camera::showsThumbnails() const {
    // All five must hold: a painter is attached and visible, the camera streams, the thumbnail is
    // active, and no LUT is being applied.
    return thumbnailPainter_ != nullptr && thumbnailPainter_->isVisible() && status_->isStreaming() &&
           status_->isThumbnailActive() && !status_->isLutApplying();
}

void Camera::takeThumbnail() {
    // The receiver belongs to the request client; taking an image is safe from this thread while the
    // client exists, and it goes only with the server's request thread.
    RemoteCameraClient* client = client_;
    // Expects a painter; it is reached only through showsThumbnails, which requires one.
    if (client == nullptr) {
        thumbnailPainter_->updateFromReceiver(nullptr);
        return;
    }
    ThumbnailReceiver& receiver = client->thumbnailReceiver();
    // Read before the take: an image that arrives in between is taken now and once more next time, never
    // missed.
    const uint64_t stamp = receiver.newestStamp();
    // Skips the copy when no newer image has arrived and the painter already shows a real,
    // non-null image; a placeholder or empty frame is always refreshed from the receiver.
    if (stamp == shownThumbnailStamp_ && thumbnailPainter_->isRealImage() &&
        !thumbnailPainter_->frame().image.isNull()) {
        return;
    }
    shownThumbnailStamp_ = stamp;
    thumbnailPainter_->updateFromReceiver(&receiver);
}

void Camera::refreshThumbnail() {
    if (thumbnailPainter_ == nullptr || !thumbnailPainter_->isVisible()) {
        return;
    }
    // Text replaces the image whenever a visible painter should not show thumbnails, for example
    // while updating or with streaming disabled.
    if (showsThumbnails()) {
        takeThumbnail();
        return;
    }
    thumbnailPainter_->showText(thumbnailText());
}

void Camera::refreshNewThumbnail() {
    // Unlike refreshThumbnail, this never writes the status text; it only takes an image when
    // thumbnails are shown.
    if (showsThumbnails()) {
        takeThumbnail();
    }
}

void Camera::requestCurrentTimestamp() {
    emit getCurrentTimestampRequestSend();
}

void Camera::getCurrentTimestampReplyRecv(tessel::GetCurrentTimestampResponseInfo response) {
    // The reply is re-emitted unchanged as gotCurrentTimestamp.
    emit gotCurrentTimestamp(response);
}

} // namespace vela
