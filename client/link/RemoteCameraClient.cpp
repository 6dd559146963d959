/*
 * Sends the requests for one camera serial over a shared request connection and turns each reply
 * into a Qt signal. Each request goes through run(), which brackets it with requestStarted and
 * requestEnded. run() also skips the work when the connection is already down and turns a
 * ConnectionException into connectionLost. A successful open records the camera's largest image
 * size, which startThumbnailRequest later uses to size the thumbnail receiver. Parameter lists are
 * set and fetched in pieces of at most kPiece entries.
 */
#include "RemoteCameraClient.h"

#include "RequestReplyClient.h"
#include "files/ClientFiles.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

namespace vela {

namespace {

Q_LOGGING_CATEGORY(lc, "lumora.link.requests")

template <class Reply> bool succeeded(const Reply& reply) {
    // Only tessel::SUCCESS in the reply's status counts as success; the record is read separately
    // by each caller.
    return reply->status.error == tessel::SUCCESS;
}

// The names are zero-terminated texts of up to 32 bytes; one without its terminator still ends at the field.
std::vector<std::string> invalidNamesOf(const tessel::SetParametersResponseInfo& response) {
    std::vector<std::string> names;
    for (const auto& name : response.invalidParameters) {
        // strnlen stops at the first NUL or at the end of the field, so a name that fills the
        // field without a terminator keeps all its bytes.
        names.emplace_back(name, strnlen(name, sizeof(name)));
    }
    return names;
}

constexpr std::size_t kPiece = tessel::kMaxParametersPerRequest;

} // namespace

RemoteCameraClient::RemoteCameraClient(tessel::serial_id_t serial, CRequestReplyClient* connection)
    : connection_(connection), serial_(serial) {}

RemoteCameraClient::~RemoteCameraClient() = default;

// The work runs on the calling thread. Only ConnectionException is caught, so any other exception
// leaves this method without requestEnded being emitted.
void RemoteCameraClient::run(const std::function<void()>& work) {
    emit requestStarted();
    // The server's session closed the connection itself (the exit, a restart, a loss already reported): the
    // request has nothing to go through, and that is no connection lost again.
    if (!connection_->isConnected()) {
        // Even here, each requestStarted is matched by a requestEnded, and no connectionLost is
        // emitted.
        emit requestEnded();
        return;
    }
    try {
        work();
    } catch (const ConnectionException& lost) {
        qCDebug(lc) << lost.what();
        // The message already carries the "Connection error: " prefix added by the exception's
        // constructor.
        emit connectionLost(QString::fromStdString(lost.what()));
    }
    emit requestEnded();
}

void RemoteCameraClient::openRequest(tessel::OpenCameraRequestInfo openReq) {
    run([&] {
        const auto reply = connection_->openCamera(openReq);
        // On failure the signal carries the reply's status; on success it carries the record's own
        // result.
        if (!succeeded(reply)) {
            emit openReply(reply->status);
            return;
        }
        opened_ = true;
        // These sizes later become the thumbnail receiver's maxHeight and maxWidth.
        imageHeight_ = static_cast<uint32_t>(reply->record.maxHeight);
        imageWidth_ = static_cast<uint32_t>(reply->record.maxWidth);
        emit openReply(reply->record.result);
    });
}

// Records an open response as openRequest does on success, without checking any status. It runs
// outside run(), so it emits no requestStarted or requestEnded.
void RemoteCameraClient::openResonseHandler(tessel::OpenCameraResponseInfo openResponse) {
    opened_ = true;
    imageHeight_ = static_cast<uint32_t>(openResponse.maxHeight);
    imageWidth_ = static_cast<uint32_t>(openResponse.maxWidth);
    emit openReply(openResponse.result);
}

void RemoteCameraClient::closeRequest() {
    run([&] {
        // Not opened whatever the server answers: a camera it could not close is not one to stream from.
        opened_ = false;
        emit closeReply(succeeded(connection_->closeCamera(serial_)));
    });
}

void RemoteCameraClient::forceUnopenedIpRequest(tessel::CameraIpInfo cameraInfo) {
    run([&] { emit forceUnopenedIpReply(succeeded(connection_->forceUnopenedCameraIp(cameraInfo))); });
}

void RemoteCameraClient::forceCameraRebootRequest() {
    run([&] { emit forceCameraRebootReply(succeeded(connection_->forceCameraReboot(serial_))); });
}

void RemoteCameraClient::pollForUpdateCompletionRequest() {
    run([&] {
        // The record is emitted even when the status reports failure; receivers must test the flag
        // before using it.
        const auto reply = connection_->updateCheck(serial_);
        emit pollForUpdateCompletionReply(succeeded(reply), reply->record);
    });
}

void RemoteCameraClient::startStreamingRequest(tessel::StreamingRequestInfo request) {
    // Only the reply's record goes to the signal; its status is not checked here.
    run([&] { emit startStreamingReply(connection_->startStreaming(request)->record); });
}

void RemoteCameraClient::stopStreamingRequest() {
    run([&] {
        // The images stop with the stream even when the request then fails.
        thumbnailReceiver_.stop();
        emit stopStreamingReply(succeeded(connection_->stopStreaming(serial_)));
    });
}

void RemoteCameraClient::stopThumbnailRequest() {
    run([&] {
        // Unlike stopStreamingRequest, the receiver stops only after the request returns, so a
        // ConnectionException thrown here skips the stop.
        const bool success = succeeded(connection_->stopThumbnail(serial_));
        thumbnailReceiver_.stop();
        emit stopThumbnailReply(success);
    });
}

void RemoteCameraClient::startThumbnailRequest(QHostAddress updAddr, int sizeFactor, int thumbnailFps) {
    run([&] {
        // Refused before a successful open, because imageHeight_ and imageWidth_ would not yet
        // hold the camera's size.
        if (!opened_) {
            emit startThumbnailReply(false);
            return;
        }
        ImageReceiverSettings settings;
        settings.address = updAddr.toString().toStdString();
        settings.maxHeight = imageHeight_;
        settings.maxWidth = imageWidth_;
        // start returns once the socket is open, so started.port can go straight into the
        // thumbnail request.
        const RecieveStartResult started = thumbnailReceiver_.start(settings);
        if (started.error != tessel::SUCCESS) {
            emit startThumbnailReply(false);
            return;
        }
        // On an error reply the receiver keeps running until a stop request.
        emit startThumbnailReply(
            succeeded(connection_->startThumbnail(serial_, started.port, sizeFactor, thumbnailFps)));
    });
}

void RemoteCameraClient::setParameterRequest(tessel::CAMERA_PARAMETER parameter) {
    run([&] {
        // A span of one over the local copy of the parameter; the reply lists any names the server
        // rejected.
        const auto reply = connection_->setParameters(serial_, std::span(&parameter, 1));
        emit setParameterReply(succeeded(reply), parameter, invalidNamesOf(reply->record));
    });
}

void RemoteCameraClient::setParameterListRequest(QList<tessel::CAMERA_PARAMETER> parameters) {
    run([&] {
        bool allSucceeded = true;
        std::vector<std::string> invalid;
        const std::vector<tessel::CAMERA_PARAMETER> all(parameters.begin(), parameters.end());
        // Pieces start at 0, kPiece, 2*kPiece and so on. If kPiece were 8, a list of 20 would go
        // as 8, 8 and 4 entries.
        for (std::size_t first = 0; first < all.size(); first += kPiece) {
            const std::size_t count = std::min(kPiece, all.size() - first);
            const auto reply = connection_->setParameters(serial_, std::span(all).subspan(first, count));
            // One failed piece makes the whole list fail, but the remaining pieces are still sent.
            allSucceeded = allSucceeded && succeeded(reply);
            auto names = invalidNamesOf(reply->record);
            // Each piece's names are inserted at the front, so the names from later pieces come
            // before those from earlier ones.
            invalid.insert(invalid.begin(), names.begin(), names.end());
        }
        // The signal carries the whole list as it was asked for, not only the accepted entries.
        emit setParameterListReply(allSucceeded, parameters, invalid);
    });
}

void RemoteCameraClient::getParameterRequest(QString paramName) {
    run([&] {
        const std::string name = paramName.toStdString();
        const auto reply = connection_->getParameters(serial_, std::span(&name, 1));
        const auto& entries = reply->record;
        // Success needs three things: the request's status, exactly one entry back, and that
        // entry's own status. Anything else emits false with a default-built parameter.
        if (succeeded(reply) && entries.size() == 1 && entries[0].error == tessel::SUCCESS) {
            emit getParameterReply(true, entries[0].parameter);
        } else {
            emit getParameterReply(false, tessel::CAMERA_PARAMETER{});
        }
    });
}

void RemoteCameraClient::getParameterListRequest(QStringList paramNameList) {
    run([&] {
        const std::vector<std::string> names = toStdStringVector(paramNameList);
        QList<tessel::CAMERA_PARAMETER> found;
        for (std::size_t first = 0; first < names.size(); first += kPiece) {
            const std::size_t count = std::min(kPiece, names.size() - first);
            const auto reply = connection_->getParameters(serial_, std::span(names).subspan(first, count));
            for (const auto& entry : reply->record) {
                // Entries the server could not read are left out silently, so the list can be
                // shorter than the names asked for and carries no failure flag.
                if (entry.error == tessel::SUCCESS) {
                    found.append(entry.parameter);
                }
            }
        }
        emit getParameterListReply(found);
    });
}

void RemoteCameraClient::fullParameterListRequest(ParameterBroadcast broadcastType) {
    run([&] {
        const auto reply = connection_->getParameterList(serial_);
        QList<tessel::CAMERA_PARAMETER> list;
        // On success, the record is the count of parameter records that follow the reply on the
        // same stream.
        const uint32_t count = reply->record;
        if (succeeded(reply) && count > 0) {
            // The records follow on the stream: a count nobody could mean, or records that do not all
            // arrive, leave the stream out of step, so every later reply would be misread.
            if (count > kMaxFullParameterCount) {
                connection_->disconnect();
                throw ConnectionException("Parameter count beyond bound");
            }
            std::vector<tessel::CAMERA_PARAMETER> records(count);
            // Any nonzero result from receiveBytes is treated as a failed receive.
            if (connection_->receiveBytes(
                    records.data(), static_cast<int32_t>(count * sizeof(tessel::CAMERA_PARAMETER))) != 0) {
                connection_->disconnect();
                throw ConnectionException(ConnectionException::kReceiveRawData);
            }
            list = QList<tessel::CAMERA_PARAMETER>(records.begin(), records.end());
        }
        // A failed reply or a count of zero emits an empty list.
        emit fullParameterListReply(list, broadcastType);
    });
}

void RemoteCameraClient::startRecordingRequest(tessel::StartRecordingRequestInfo recordingRequest) {
    // The start-recording signal carries only the reply's record; the status is not consulted.
    run([&] { emit startRecordingReply(connection_->startRecord(recordingRequest)->record); });
}

void RemoteCameraClient::stopRecordingRequest() {
    run([&] { emit stopRecordingReply(connection_->stopRecord(serial_)->record); });
}

void RemoteCameraClient::getRecordingProgressUpdateRequest() {
    run([&] {
        const auto reply = connection_->getCurrentRecordInfo(serial_);
        // As with the update check, the record is emitted next to the success flag whatever the
        // status.
        emit getRecordingProgressUpdateReply(succeeded(reply), reply->record);
    });
}

void RemoteCameraClient::getCapsRequest() {
    // The capabilities record goes out with no status check, as with the timestamp request below.
    run([&] { emit getCameraCapsReply(connection_->getCameraCaps(serial_)->record); });
}

void RemoteCameraClient::getCurrentTimestampRequest() {
    run([&] { emit getCurrentTimestampReply(connection_->getCurrentTimestamp(serial_)->record); });
}

} // namespace vela
