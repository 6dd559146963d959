// The capture controller's recording requests (single and list starts and stops, record limits), recorded
// frames, playback and the pipeline check.

#include "control/ControllerFanOut.h"
#include "control/RequestReplyServer.h"
#include "files/FrameFiles.h"
#include "media/ImagePacket.h"
#include "media/ThumbnailDecimator.h"
#include "media/ThumbnailSenders.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Records.h"

#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>
#include <string>
#include <utility>

tessel::StartRecordingResponseInfo
CCaptureController::startRecord(const tessel::StartRecordingRequestInfo& request) {
    if (CZytCamera* camera = getCamera(request.streaming.serial); camera != nullptr) {
        return camera->startRecording(request);
    }
    return control::detail::unknownCameraReply<tessel::StartRecordingResponseInfo>(request.streaming.serial);
}

std::vector<tessel::StartRecordingResponseInfo>
CCaptureController::startRecordList(std::span<const tessel::StartRecordingRequestInfo> requests) {
    spdlog::stopwatch watch;
    // The requests stay in the request thread's record; the fan-out returns only after its last task.
    auto responses = forEachListedCamera<tessel::StartRecordingResponseInfo>(
        requests, control::ReplyOrder::RequestOrder,
        [](CZytCamera& camera, const tessel::StartRecordingRequestInfo& request) {
            return camera.startRecording(request);
        });
    spdlog::debug("Time start recording for camera list: {} s", watch);
    return responses;
}

namespace {

// The reply's message: the first failing camera's whole reason (cut only if it alone is too long) and a count
// of the others, which always fits, since a reason with a take's path fills the field alone.
std::string stopFailuresMessage(std::string first, std::size_t more) {
    constexpr std::size_t kRoom = sizeof(tessel::Result::message) - 1;
    const std::string count = more == 0 ? std::string{}
                                        : fmt::format(" (and {} more camera{}; the server's log names each)",
                                                      more, more == 1 ? "" : "s");
    if (first.size() + count.size() > kRoom) {
        std::size_t cut = kRoom - count.size();
        // Not inside a character of a UTF-8 path.
        while (cut > 0 && (static_cast<unsigned char>(first[cut]) & 0xC0u) == 0x80u) {
            --cut;
        }
        first.resize(cut);
    }
    return first + count;
}

} // namespace

std::vector<tessel::StopRecordingResponseInfo>
CCaptureController::stopRecordList(std::span<const tessel::serial_id_t> serials, std::string* failures) {
    spdlog::stopwatch watch;
    auto responses = forEachListedCamera<tessel::StopRecordingResponseInfo>(
        serials, control::ReplyOrder::UnknownCamerasFirst,
        [](CZytCamera& camera, tessel::serial_id_t) { return camera.stopRecording(); });
    spdlog::debug("Time stop recording for camera list: {} s", watch);
    if (failures != nullptr) {
        std::string first;
        std::size_t more = 0;
        for (const auto& response : responses) {
            CZytCamera* camera = getCamera(response.serial);
            // A refused stop ended nothing: the reason belongs to the one that did.
            const std::string reason = camera != nullptr && response.error != tessel::PERMISSION
                                           ? camera->stopFailure()
                                           : std::string{};
            if (reason.empty()) {
                continue;
            }
            if (first.empty()) {
                first = fmt::format("{}: {}", response.serial, reason);
            } else {
                ++more;
            }
        }
        *failures = stopFailuresMessage(std::move(first), more);
    }
    return responses;
}

std::vector<tessel::GetRecordLimitInfoResponseInfo>
CCaptureController::getRecordLimitInfoList(std::span<const tessel::serial_id_t> serials) {
    std::vector<tessel::GetRecordLimitInfoResponseInfo> responses;
    responses.reserve(serials.size());
    for (const tessel::serial_id_t serial : serials) {
        tessel::GetRecordLimitInfoResponseInfo response;
        response.serial = serial;
        if (CZytCamera* camera = getCamera(serial); camera != nullptr) {
            response.frameRate = static_cast<int32_t>(camera->getFrameRate());
            // The position the common end frame is set against: counted frames, saved or not.
            response.framesSaved = camera->getRecordCountedFrames();
            response.result = tessel::Result(tessel::SUCCESS, "");
        } else {
            response.result = tessel::Result(tessel::OUT_OF_RANGE, "");
        }
        responses.push_back(response);
    }
    return responses;
}

std::vector<tessel::SetRecordLimitResponseInfo>
CCaptureController::setRecordLimitList(std::span<const tessel::SetRecordLimitRequestInfo> requests) {
    std::vector<tessel::SetRecordLimitResponseInfo> responses;
    responses.reserve(requests.size());
    for (const auto& request : requests) {
        tessel::SetRecordLimitResponseInfo response;
        response.serial = request.serial;
        if (CZytCamera* camera = getCamera(request.serial); camera != nullptr) {
            spdlog::debug("Setting record limit for camera {} to {}. fps: {}, current framecount: {}",
                          request.serial, request.recordLimit, camera->getFrameRate(),
                          camera->getRecordCountedFrames());
            camera->setRecordLimit(request.recordLimit);
            response.error = tessel::SUCCESS;
        } else {
            response.error = tessel::OUT_OF_RANGE;
        }
        responses.push_back(response);
    }
    return responses;
}
tessel::Error CCaptureController::getRecordFrames(const GetRecordedFrameRequestInfo& request,
                                                  CRequestReplyServer& server) {
    const std::filesystem::path directory = tessel::readText(request.rootPath);
    // Every refusal is one reply with a zero record; nothing follows it.
    const auto refuse = [&server](tessel::Error error) {
        server.sendRecordFramesReply(error, ImageDimensions{});
        return error;
    };

    const auto metadata = recording::readRecordingMetadata(directory);
    // A description whose geometry cannot be a frame is as unusable as a missing one; its numbers are never
    // used to size anything.
    const auto frameBytes = metadata ? recording::recordedFrameBytes(*metadata) : std::nullopt;
    if (!frameBytes) {
        spdlog::error("Problem reading metadata file from location: {} ", directory.string());
        return refuse(tessel::NOT_EXIST);
    }
    if (request.frameId >= metadata->countFrames) {
        return refuse(tessel::OUT_OF_RANGE);
    }
    const std::filesystem::path framePath = recording::rawFramePath(directory, request.frameId);
    std::error_code fileError;
    if (!std::filesystem::exists(framePath, fileError)) {
        spdlog::error("Image file {} does not exist ", framePath.string());
        return refuse(tessel::NOT_EXIST);
    }

    // Only a file of exactly the frame's size holds the frame: a shorter one would go out padded with zeros
    // as if it were the image. The size is checked before the frame buffer is allocated.
    spdlog::stopwatch watch;
    std::unique_ptr<uint8_t[]> frame;
    uint32_t bytesRead = 0;
    const uintmax_t fileBytes = std::filesystem::file_size(framePath, fileError);
    if (!fileError && fileBytes == *frameBytes && *frameBytes > 0 && *frameBytes <= UINT32_MAX) {
        frame = std::make_unique<uint8_t[]>(*frameBytes);
        bytesRead =
            GeneralUtility::ReadFileToBuffer(framePath, frame.get(), static_cast<uint32_t>(*frameBytes));
    }
    spdlog::trace("Time to read {} was {}", framePath.string(), watch);
    if (frame == nullptr || bytesRead != *frameBytes) {
        spdlog::error("Problem reading image file {}", framePath.string());
        return refuse(tessel::FILE_IO);
    }

    const ThumbnailImageInfo frameInfo{metadata->height, metadata->width,
                                       static_cast<uint32_t>(metadata->pixelFormat)};
    const auto exponent = static_cast<int32_t>(request.imageFactor);
    ThumbnailDecimator decimator(metadata->width, metadata->height);
    ThumbnailImageInfo thumbnail;
    try {
        thumbnail = decimator.decimate(frame.get(), frameInfo, exponent);
    } catch (const ThumbnailException& e) {
        spdlog::error("Problem converting image of format {}. {}", metadata->pixelFormat, e.what());
        return refuse(tessel::INVALID);
    }
    frame.reset();

    // Recorded frames go out with session and sequence 0, no times and no boxes.
    ImagePacket packet;
    THUMBNAIL_HEADER::allocatePackets(packet, thumbnail.byteSize());
    THUMBNAIL_HEADER::fill(packet, decimator.getBuffer(), thumbnail, exponent,
                           static_cast<int32_t>(request.frameId), 0, 0, nullptr);
    const ImageDimensions dimensions{thumbnail.height, thumbnail.width, thumbnail.pixelFormat};
    if (server.sendRecordFramesReply(tessel::SUCCESS, dimensions) != 0) {
        return tessel::CONNECTION_RESET;
    }
    const int32_t sent = sendThumbnailTcp(server, packet);
    THUMBNAIL_HEADER::freePackets(packet);
    return sent == 0 ? tessel::SUCCESS : tessel::CONNECTION_RESET;
}
int32_t CCaptureController::startPlayback(const StartPlaybackRequestInfo& request,
                                          const std::string& clientAddress) {
    return playback_.startPlayback(clientAddress, request);
}
tessel::Error CCaptureController::stopPlayback() {
    playback_.stopPlayback();
    return tessel::SUCCESS;
}
// The reply carries the session id, so the client can tell the frames of the new session apart.
int32_t CCaptureController::changePlayback(const ChangePlaybackRequestInfo& request) {
    return playback_.changePlayback(request).first;
}
tessel::StartPipelineResponseInfo
CCaptureController::startPipeline(const tessel::StartPipelineRequestInfo& request) {
    tessel::StartPipelineResponseInfo response(tessel::GENERAL, "");
    if (request.size > sizeof(request.json)) {
        // The size comes from the client; parsing it as given would read past the record.
        const std::string text =
            fmt::format("Pipeline description of {} bytes exceeds the {} bytes of the request", request.size,
                        sizeof(request.json));
        spdlog::error(text);
        return tessel::StartPipelineResponseInfo(tessel::OUT_OF_RANGE, text);
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        // Only checked: the server does not build or run pipelines.
        const auto pipeline =
            nlohmann::json::parse(request.json, request.json + request.size, nullptr, true, false);
        static_cast<void>(pipeline);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        spdlog::info("Parsed pipeline {}ms. JSON size: {} bytes",
                     std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000,
                     request.size);
        response = tessel::StartPipelineResponseInfo(tessel::SUCCESS, "");
    } catch (const std::exception& e) {
        const std::string text = fmt::format("Error parsing json for starting pipeline. {}", e.what());
        spdlog::error(text);
        response = tessel::StartPipelineResponseInfo(tessel::FILE_IO, text);
    }
    return response;
}
