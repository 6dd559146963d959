// The server client's requests that move more than one fixed record over the connection: a local file to
// the server (alone, before a firmware update or a plug-in upload) and one recorded frame from it.

#include "RemoteServerClient.h"

#include "ThumbnailBuffer.h"
#include "files/ClientFiles.h"

#include "tessel/TextField.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <span>

namespace vela {

namespace {

template <class Reply> bool succeeded(const Reply& reply) {
    return reply->status.error == tessel::SUCCESS;
}

// The first max bytes of a UTF-8 text, never ending inside a character.
std::string cutUtf8(std::string text, std::size_t max) {
    if (text.size() <= max) {
        return text;
    }
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

constexpr std::size_t kFieldChars = 255;
// A recorded frame is never larger than this many pixels; more would only be a broken stream asking for
// gigabytes.
constexpr uint64_t kMaxFramePixels = uint64_t{1} << 28;

// The answer to an update that did not start: every camera of it with the failure.
tessel::FirmwareUpdateResponseInfo failedUpdate(tessel::FirmwareUpdateType type, const std::string& path,
                                                std::span<const tessel::serial_id_t> cameras,
                                                tessel::Error failure) {
    tessel::FirmwareUpdateResponseInfo response;
    response.fileInfo.type = type;
    GeneralUtility::CopyStringToCharArray(cutUtf8(path, kFieldChars), response.fileInfo.path);
    for (const tessel::serial_id_t serial : cameras) {
        tessel::ResponseInfo& entry = response.results.emplace_back();
        entry.serial = serial;
        entry.error = failure == tessel::SUCCESS ? tessel::GENERAL : failure;
    }
    return response;
}

} // namespace

std::optional<std::string> RemoteServerClient::transferFile(const QUrl& fileUrl) {
    const std::string localPath = fileUrl.toLocalFile().toStdString();
    const std::vector<uint8_t> bytes = localPath.empty() ? std::vector<uint8_t>{} : readFileBytes(localPath);
    if (bytes.empty()) {
        emit fileTransferReply(false, localPath, std::string());
        return std::nullopt;
    }
    const std::string name = cutUtf8(fileUrl.fileName().toStdString(), kFieldChars);
    const auto reply = client_.transferFile(name, bytes);
    if (!succeeded(reply)) {
        emit fileTransferReply(false, localPath, std::string());
        return std::nullopt;
    }
    const char* path = reply->record.path;
    std::string serverPath(path, strnlen(path, sizeof(reply->record.path)));
    emit fileTransferReply(true, localPath, serverPath);
    return serverPath;
}

void RemoteServerClient::firmwareUpdateRequest(std::vector<tessel::serial_id_t> cameras,
                                               tessel::FirmwareUpdateType updateType, QUrl fileToSend) {
    run([&] {
        const std::size_t count = std::min(cameras.size(), tessel::kMaxCameras);
        const std::span<const tessel::serial_id_t> updated = std::span(cameras).first(count);
        const auto serverPath = transferFile(fileToSend);
        if (!serverPath) {
            // The cameras wait in their updating state for this answer: the update ends here for each.
            emit firmwareUpdateReply(
                failedUpdate(updateType, fileToSend.toLocalFile().toStdString(), updated, tessel::GENERAL));
            return;
        }
        const auto reply = client_.firmwareUpdateStart(updateType, *serverPath, updated);
        // A refusal that names no camera would leave every one of them updating.
        if (!succeeded(reply) && reply->record.results.empty()) {
            emit firmwareUpdateReply(failedUpdate(updateType, *serverPath, updated, reply->status.error));
            return;
        }
        emit firmwareUpdateReply(reply->record);
    });
}

void RemoteServerClient::loadXmlRequest(std::vector<tessel::serial_id_t> serialIds, QUrl fileToSend) {
    run([&] {
        const auto serverPath = transferFile(fileToSend);
        emit loadXmlReply(serverPath.has_value(), serialIds, serverPath.value_or(std::string()));
    });
}

void RemoteServerClient::uploadPluginRequest(QUrl pluginPath) {
    run([&] {
        const auto serverPath = transferFile(pluginPath);
        if (serverPath) {
            emit uploadPluginReply(client_.uploadPlugin(*serverPath)->status);
            return;
        }
        tessel::Result failed;
        failed.error = tessel::GENERAL;
        const std::string local = pluginPath.toLocalFile().toStdString();
        GeneralUtility::CopyStringToCharArray(
            cutUtf8(fmt::format("Failed to transfer '{}'", local), kFieldChars), failed.message);
        emit uploadPluginReply(failed);
    });
}

void RemoteServerClient::getRecordedFrameRequest(QString rootPath, uint frameId, uint imageFactor) {
    run([&] {
        const auto reply = client_.getRecordFrames(rootPath.toStdString(), frameId, imageFactor);
        if (!succeeded(reply)) {
            emit getRecordedFrameReply(false, nullptr);
            return;
        }
        const ImageDimensions& dims = reply->record;
        // The image follows on the stream: what cannot be read whole, or not held, leaves the stream out of
        // step, and every later reply would be misread. So each is a broken connection.
        const auto broken = [this](const char* cause) {
            client_.disconnect();
            throw ConnectionException(cause);
        };
        if (uint64_t{dims.width} * dims.height > kMaxFramePixels) {
            broken("Recorded frame beyond bound");
        }
        auto buffer = std::make_shared<CThumbnailBuffer>(dims.width, dims.height, dims.pixelFormat);
        buffer->resetFrame();
        THUMBNAIL_DATA_PACKET* slot = buffer->firstPacket();
        if (client_.receiveBytes(slot, sizeof(THUMBNAIL_HEADER)) != 0) {
            broken(ConnectionException::kReceiveRawData);
        }
        THUMBNAIL_HEADER header;
        std::memcpy(static_cast<void*>(&header), slot, sizeof(header));
        if (header.magic != tessel::kThumbnailHeaderMagic ||
            header.packetCount > static_cast<uint32_t>(buffer->packetCapacity())) {
            broken("Recorded frame header beyond buffer");
        }
        // Takes the header into the buffer as the receivers do; it refuses one whose image it cannot hold.
        buffer->acceptPacket(sizeof(THUMBNAIL_HEADER));
        const bool held =
            buffer->header().frameId == header.frameId && header.frameId != CThumbnailBuffer::kNoFrame;
        for (uint32_t i = 0; i < header.packetCount; ++i) {
            if (client_.receiveBytes(buffer->firstPacket() + i, sizeof(THUMBNAIL_DATA_PACKET)) != 0) {
                broken(ConnectionException::kReceiveRawData);
            }
        }
        if (!held) {
            emit getRecordedFrameReply(false, nullptr);
            return;
        }
        emit getRecordedFrameReply(true, std::move(buffer));
    });
}

} // namespace vela
