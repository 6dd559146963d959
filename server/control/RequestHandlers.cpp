/*
 * Serves three requests whose work is more than one controller call: TRANSFER_FILE takes in the
 * content that follows its request record, GET_RECORD_METADATA reads a recording directory's
 * metadata, and GET_PARAMETER_LIST sends a value reply followed by raw parameter records. Each
 * handler sends its reply itself and returns the error it reported, which serveRequest only logs.
 */
#include "control/RequestHandlers.h"

#include "control/CaptureController.h"
#include "control/FileUpload.h"
#include "control/RequestReplyServer.h"
#include "recording/RecordingMetadataFiles.h"

#include <cstring>
#include <spdlog/spdlog.h>
#include <vector>

// The content arrives on this same connection right after the request record. receiveUploadedFile
// reads all of it before any reply goes out. Only Refused and WriteFailed log an error here;
// ChecksumMismatch and ConnectionLost go straight to the FILE_IO reply with an empty path.
tessel::Error handleTransferFile(CRequestReplyServer& server) {
    const auto info = server.requestRecord<FileTransferInfo>();
    spdlog::debug("Receiving file {} of size{}", tessel::readText(info.fileName), info.size);

    const auto upload = receiveUploadedFile(server, info);
    if (upload.outcome == UploadResult::Outcome::Stored) {
        spdlog::debug("File successfully written to {}", upload.path.string());
        server.sendTransferFileReply(tessel::SUCCESS, upload.path.string());
        return tessel::SUCCESS;
    }
    if (upload.outcome == UploadResult::Outcome::Refused ||
        upload.outcome == UploadResult::Outcome::WriteFailed) {
        spdlog::error("Could not get a temporary file location to store file");
    }
    // A failed upload is reported as such: the client takes only SUCCESS as a stored file.
    server.sendTransferFileReply(tessel::FILE_IO, "");
    return tessel::FILE_IO;
}

// The request body is a 256-character path text, the same layout as the TRANSFER_FILE reply and
// the UPLOAD_PLUGIN request.
tessel::Error handleGetRecordMetadata(CRequestReplyServer& server) {
    struct PathText {
        char text[256];
    };
    const std::string directory = tessel::readText(server.requestRecord<PathText>().text);
    std::optional<tessel::RecordingMetadata> metadata;
    // A read that throws is caught here, so a bad directory is answered CAM_NOT_FOUND. Without
    // this catch it would reach serveRequest's catch and be answered GENERAL with the exception
    // text.
    try {
        metadata = recording::readRecordingMetadata(directory);
    } catch (const std::exception& e) {
        spdlog::error("Error: {}", e.what());
    }
    if (metadata) {
        spdlog::debug("Got metadata for record at: {}", directory);
        server.sendRecordMetadataReply(tessel::SUCCESS, *metadata);
        return tessel::SUCCESS;
    }
    spdlog::debug("Could not find metatdata for record at: {}", directory);
    tessel::RecordingMetadata zero;
    // memset instead of value-initialisation, so every byte of the record, padding included, goes
    // out as zero.
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    server.sendRecordMetadataReply(tessel::CAM_NOT_FOUND, zero);
    return tessel::CAM_NOT_FOUND;
}

tessel::Error handleGetParameterList(CRequestReplyServer& server, CCaptureController& controller) {
    // Buffer for the camera's list. getParameterList receives it together with count.
    constexpr int32_t kMaxParameters = 300;
    auto* camera = controller.getCamera(server.requestRecord<tessel::serial_id_t>());
    if (camera == nullptr) {
        server.sendValueReply(tessel::OUT_OF_RANGE, 0);
        return tessel::OUT_OF_RANGE;
    }
    std::vector<tessel::CAMERA_PARAMETER> parameters(kMaxParameters);
    int32_t count = 0;
    const auto error = static_cast<tessel::Error>(camera->getParameterList(parameters, count));
    // Keeps the byte count inside the buffer. A camera reporting 350 sends 300 records; a negative
    // count sends none.
    count = std::clamp(count, 0, kMaxParameters);
    server.sendValueReply(error, count);
    // Raw records follow only after a successful value reply with a positive count, so the client
    // reads exactly count records after that reply, or nothing.
    if (error == tessel::SUCCESS && count > 0) {
        server.sendBytes(parameters.data(), static_cast<int32_t>(count * sizeof(tessel::CAMERA_PARAMETER)));
    }
    return error;
}
