// Recording set-up of one camera: the frame handlers built from a start request, their registration on the
// Dispatcher, the record limit and the stop that writes the recording's metadata files.

#include "camera/ZytCamera.h"

#include "frames/TarnException.h"
#include "media/ImagePreviewFrameHandler.h"
#include "recording/RawRecordingFrameHandler.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

// --- start
// ---------------------------------------------------------------------------------------------------

tessel::StreamingResponseInfo CZytCamera::startRecording(const tessel::StartRecordingRequestInfo& request) {
    // recordingLock_ serialises start, stop, setRecordLimit and stopFailure, so handlers_ and
    // stopFailure_ are never changed by two of them at once.
    std::lock_guard recordingLock(recordingLock_);
    tessel::StreamingResponseInfo reply;
    reply.result = tessel::Result(tessel::GENERAL, "");
    reply.serial = serial_;
    reply.ptpGated = false;

    const CameraState state = getState();
    // A camera that is already recording answers PERMISSION; that recording has to be stopped
    // first.
    if (state == Closed || state == Updating || recording_.load()) {
        reply.result = tessel::Result(tessel::PERMISSION, "");
        return reply;
    }
    // A request that saves no frames is refused before the stream or any handler is touched.
    if (request.common.framesToSave == 0) {
        reply.result = tessel::Result(tessel::OUT_OF_RANGE, "");
        return reply;
    }
    const std::string startText = GeneralUtility::TimestampToString(request.common.recordingTimestamp);
    // An Open camera has no stream to clear; startStreaming starts one later either way.
    if (state == Streaming) {
        // Frames already queued belong to no recording: the stream restarts once the handlers exist.
        const auto stopped = stopStreaming();
        if (stopped.error != tessel::SUCCESS) {
            log(spdlog::level::err,
                "[recording:{}] Cannot stop acquisition to clear frames. Recording aborted.", startText);
            reply.result = tessel::Result(stopped.error, "");
            return reply;
        }
    }

    status_.resetErrors();
    // The recording's description (its journal's first line) carries the tick rate, which the camera is
    // otherwise first asked for when the stream starts after the handlers: the first take after an open
    // would be described with a rate of 0.
    if (!readTickFrequency()) {
        log(spdlog::level::warn, "[recording:{}] Cannot read the timestamp tick frequency", startText);
    }
    try {
        // The limit comes from the current geometry and frame buffers. A failure here still goes
        // through abortRecordingStart, so a stream stopped just above runs again.
        frameLimit_ = computeFrameLimit();
    } catch (const TarnException& e) {
        reply.result = errorResult(e.code, "{}", e.what());
        return abortRecordingStart(request, reply);
    }
    // This is set before the handlers are built, since each handler is given frameLimit_ as well.
    dispatcher_.setFrameLimit(frameLimit_);
    log(spdlog::level::debug, "Ring buffer factor/capacity: {}/{} during start recording", ringBufferFactor_,
        frameLimit_);

    // Tasks are configured in request order. The first failure aborts the whole start, and
    // abortRecordingStart discards the handlers of the tasks already configured.
    for (std::size_t i = 0; i < request.tasks.size(); ++i) {
        const RecordingTaskInfo& task = request.tasks[i];
        const std::string typeName = GeneralUtility::TaskTypeName(task.type);
        log(spdlog::level::info, "Configuring recording type {}.", typeName);
        tessel::Result configured;
        switch (task.type) {
        case FileSaving:
            configured = addFileSavingHandler(request.common, task.fileSaving);
            break;
        case CudaProcessing:
            configured = addCudaTaskHandler(task.cudaTask, request.common);
            break;
        default:
            configured = errorResult(tessel::NOT_SUPPORTED, "Recording type {} not supported!", typeName);
            break;
        }
        if (configured.error != tessel::SUCCESS) {
            log(spdlog::level::err, "Failed to configure recording of type {}. Error: {}", typeName,
                tessel::errorName(configured.error));
            reply.result = configured;
            return abortRecordingStart(request, reply);
        }
    }

    // Handlers start only after every task is configured. If one throws, the handlers started
    // before it are stopped by discardRecordingHandlers inside abortRecordingStart.
    try {
        for (const auto& handler : handlers_) {
            handler->start();
        }
        log(spdlog::level::info, "Recording Started!");
    } catch (const TarnException& e) {
        reply.result = errorResult(e.code, "Failed to start recording frame handlers. {}", e.what());
        return abortRecordingStart(request, reply);
    } catch (const std::exception& e) {
        reply.result = errorResult(tessel::GENERAL, "Failed to start recording frame handlers. {}", e.what());
        return abortRecordingStart(request, reply);
    }

    {
        // The progress is seeded before the stream restarts, so a client that asks right after the
        // reply sees the target. Without a recording progress, the take reports itself as active
        // with the largest uint32 value as its target.
        tessel::RecordingProgressUpdate info;
        info.taskProcessingTime = -1;
        if (RecordingProgress* progress = dispatcher_.getRecordingProgress(); progress != nullptr) {
            info.framesToSave = progress->targetFrameCount.load();
            info.framesSaved = progress->framesSaved();
            info.isActive = progress->active.load() && progress->frameCount.load() < info.framesToSave;
        } else {
            info.isActive = true;
            info.framesToSave = 0xFFFFFFFFu;
        }
        std::unique_lock lock(recordInfoLock_);
        recordInfo_ = info;
    }

    // On success, the reply becomes the streaming reply, which also carries whether the stream is
    // PTP-gated.
    reply = startStreaming(request.streaming);
    if (reply.result.error != tessel::SUCCESS) {
        // Handlers that will never see a frame would otherwise stay registered and hold the next start off.
        discardRecordingHandlers();
        log(spdlog::level::err,
            " Could not restart cameara {} acquisition during recording startup. Recording aborted!",
            serial_);
        return reply;
    }
    // The flag is set only once the stream runs. Until then, updateRecordInfo ignores dispatched
    // frames and leaves the seeded progress as it is.
    recording_.store(true);
    return reply;
}

// Returns the reply it was given unchanged. A failed stream restart is only logged and does not
// replace the reason the start failed.
tessel::StreamingResponseInfo
CZytCamera::abortRecordingStart(const tessel::StartRecordingRequestInfo& request,
                                tessel::StreamingResponseInfo reply) {
    // The recording flag is still false here, so no stop would ever remove what this start registered: the
    // handlers go before the stream restarts, so the restarted stream feeds none of them.
    discardRecordingHandlers();
    const auto restarted = startStreaming(request.streaming);
    if (restarted.result.error != tessel::SUCCESS) {
        log(spdlog::level::err,
            " Could not restart cameara {} acquisition during recording startup. Recording aborted!",
            serial_);
    }
    return reply;
}

// Each handler is stopped, and one whose stop throws is still removed from the dispatcher. Plug-in
// tasks are released, and the progress is reset to an empty update with a processing time of -1.
void CZytCamera::discardRecordingHandlers() {
    for (const auto& handler : handlers_) {
        try {
            handler->stop();
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed to stop frame handler '{}'. {}", handler->getName(), e.what());
        }
        dispatcher_.removeHandler(handler);
    }
    releasePluginTasks();
    handlers_.clear();
    std::unique_lock lock(recordInfoLock_);
    recordInfo_ = tessel::RecordingProgressUpdate{};
    recordInfo_.taskProcessingTime = -1;
    recordCountedFrames_ = 0;
}

// --- tasks
// ---------------------------------------------------------------------------------------------------

tessel::Result CZytCamera::addFileSavingHandler(const tessel::CommonRecordingInfo& common,
                                                const tessel::FileSavingStartInfo& saving) {
    // Only the Dummy write type may come without paths; every other type needs at least one.
    if (saving.paths.size() == 0 && saving.writeType != Dummy) {
        return errorResult(tessel::INVALID, "No recording paths provided");
    }
    std::shared_ptr<RawRecordingFrameHandler> handler;
    try {
        handler = std::make_shared<RawRecordingFrameHandler>(static_cast<int32_t>(serial_), &geometry_,
                                                             settings_.saveCpu, common, saving, frameLimit_,
                                                             linkDirectories_);
    } catch (const TarnException& e) {
        return errorResult(e.code, "Failed to configure file saving handler. {}", e.what());
    }
    // The handler's description combines the camera's geometry, pixel format and clock rate with
    // the request's start timestamp and the raw extension.
    tessel::RecordingMetadata description{};
    describeRecording(description);
    description.timestamp = common.recordingTimestamp;
    description.recordingExtension = tessel::EXTENSION_RAW;
    handler->setDescription(description);
    // After the handler works, the dispatcher calls this back so the handler's missed saves are
    // taken from it and added to the camera's write errors.
    dispatcher_.addHandler(handler, [this](IFrameHandler& frameHandler) {
        if (auto* raw = dynamic_cast<RawRecordingFrameHandler*>(&frameHandler); raw != nullptr) {
            status_.addWriteErrors(static_cast<int32_t>(raw->takeMissedSaveCount()));
        } else {
            log(spdlog::level::err, "Error trying to cast a Frame handler to Raw Recording Frame Handler! {}",
                frameHandler.getName());
        }
    });
    handlers_.push_back(std::move(handler));
    return tessel::Result(tessel::SUCCESS, "");
}

tessel::Result CZytCamera::addCudaTaskHandler(const tessel::CudaTaskInfo& task,
                                              const tessel::CommonRecordingInfo& common) {
    // The task's device must be valid and be the same GPU the camera streams to.
    if (task.cudaDeviceId < 0) {
        return errorResult(tessel::INVALID, "Invalid cuda device id: {}", task.cudaDeviceId);
    }
    if (task.cudaDeviceId != gpuId_) {
        return errorResult(tessel::INVALID,
                           "Cuda task device id ({}) does not match gpu direct device id ({})",
                           task.cudaDeviceId, gpuId_);
    }
    std::shared_ptr<IFrameHandler> handler;
    try {
        switch (task.taskType) {
        case tessel::CUDA_TASK_NVENC:
            handler = makeEncoderHandler(task, common);
            break;
        case tessel::CUDA_TASK_PLUGIN:
            handler = makePluginHandler(task, common);
            break;
        default:
            // This returns from inside the try, so nothing is registered for an unknown task type.
            return errorResult(tessel::NOT_SUPPORTED, "Unknown cuda task type {}", task.taskType);
        }
    } catch (const TarnException& e) {
        return errorResult(e.code, "Error trying to configure cuda task: {}", e.what());
    } catch (const std::exception& e) {
        return errorResult(0x7FFFFFFF, "Error trying to configure cuda task: {}", e.what());
    }
    // Registered with an empty callback, unlike the file saving handler, which reports write
    // errors back.
    dispatcher_.addHandler(handler, {});
    handlers_.push_back(std::move(handler));
    return tessel::Result(tessel::SUCCESS, "");
}

// --- limit
// ---------------------------------------------------------------------------------------------------

void CZytCamera::setRecordLimit(uint32_t frameCount) {
    // Every handler that has a progress gets the new target. Because updateRecordInfo stops the
    // stream once the count reaches the target, lowering the target to 500 while 600 frames are
    // counted stops the stream on the next dispatched frame.
    std::lock_guard recordingLock(recordingLock_);
    for (const auto& handler : handlers_) {
        if (RecordingProgress* progress = handler->getRecordingProgress(); progress != nullptr) {
            progress->targetFrameCount.store(frameCount);
        }
    }
}

// --- stop
// ----------------------------------------------------------------------------------------------------

void CZytCamera::describeRecording(tessel::RecordingMetadata& metadata) const {
    metadata.width = geometry_.width;
    metadata.height = geometry_.height;
    // The reorder moves rows and keeps the pixel format: before its first frame (a recording set up right
    // after the open) its output format is the camera's.
    const int32_t reordered = lineReorderOn_ ? lineReorder_.outputPixelFormat() : 0;
    metadata.pixelFormat = reordered != 0 ? reordered : static_cast<int32_t>(geometry_.pixelFormat.load());
    // This is the rate read last by readTickFrequency, which startRecording and startStreaming
    // both call.
    metadata.clockHz = geometry_.tickFrequencyHz.load();
    GeneralUtility::CopyStringToCharArray(vendor_, metadata.cameraVendor);
    GeneralUtility::CopyStringToCharArray(model_, metadata.cameraModel);
}

// The first raw handler that writes files, has counted frames and has at least one failed save
// decides the result. For example, 30 failures out of 1000 counted frames with some saved gives
// "30 of 1000 …" and nothingWritten false; when no frame was saved, nothingWritten is true.
std::optional<CZytCamera::SaveFailure> CZytCamera::saveFailure(uint32_t countedFrames) const {
    for (const auto& handler : handlers_) {
        const auto* raw = dynamic_cast<const RawRecordingFrameHandler*>(handler.get());
        RecordingProgress* progress = handler->getRecordingProgress();
        if (raw == nullptr || progress == nullptr || progress->noFiles || countedFrames == 0 ||
            raw->failedSaveCount() == 0) {
            continue;
        }
        const auto error = raw->lastSaveError();
        // When the handler recorded no save error code, the frames are reported as having the
        // wrong size.
        const std::string cause =
            error ? GeneralUtility::ErrorCodeText(*error) : "the frames had the wrong size";
        const std::string directory = progress->directory.string();
        if (progress->savedFrameCount.load() == 0) {
            return SaveFailure{
                fmt::format("No frame of the recording in {} could be written: {}", directory, cause), true};
        }
        return SaveFailure{fmt::format("{} of {} frames of the recording in {} could not be written: {}",
                                       raw->failedSaveCount(), countedFrames, directory, cause),
                           false};
    }
    return std::nullopt;
}

// Taking recordingLock_ makes a reader wait for a stop in progress, so it sees that stop's reason.
std::string CZytCamera::stopFailure() {
    std::lock_guard recordingLock(recordingLock_);
    return stopFailure_;
}

tessel::StopRecordingResponseInfo CZytCamera::stopRecording() {
    std::lock_guard recordingLock(recordingLock_);
    tessel::StopRecordingResponseInfo reply;
    reply.error = tessel::GENERAL;
    reply.serial = serial_;
    const CameraState state = getState();
    // A stop needs an Open or Streaming camera that is recording.
    if ((state != Open && state != Streaming) || !recording_.load()) {
        // The reason stays that of the stop that ended the recording: one stop may race another (the same
        // camera twice in a list), and the caller reads the reasons only once both answered.
        reply.error = tessel::PERMISSION;
        return reply;
    }
    // The reason is cleared only by a stop that goes ahead, so a refused stop keeps the reason of
    // the stop that ran.
    stopFailure_.clear();

    // The flag is cleared before the handlers stop, so the streaming thread's updateRecordInfo no
    // longer overwrites the progress or stops the stream.
    recording_.store(false);
    for (const auto& handler : handlers_) {
        try {
            handler->stop();
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed to stop frame handler '{}'. {}", handler->getName(), e.what());
        }
    }
    // Plug-in tasks are released only after their handlers have stopped, and the preview source
    // returns to the preview handler.
    releasePluginTasks();
    // The stream may already be Open here when updateRecordInfo stopped it at the target.
    // Otherwise it is stopped so the counters read below no longer change.
    if (getState() == Streaming) {
        stopStreaming();
    }

    tessel::RecordingMetadata& metadata = reply.metadata;
    describeRecording(metadata);

    tessel::Error error = tessel::SUCCESS;
    if (RecordingProgress* progress = dispatcher_.getRecordingProgress(); progress != nullptr) {
        const std::string startText = GeneralUtility::TimestampToString(progress->startTime);
        metadata.timestamp = progress->startTime;
        // The timestamps are copied once, and that same copy feeds both the average delta and the
        // timestamps file.
        const std::vector<FrameTimestamp> timestamps = progress->timestamps.copy();
        metadata.averageTimestampDelta = recording::averageTimestampDelta(timestamps);
        metadata.countFrames = progress->frameCount.load();
        metadata.badFrames = progress->badFrameCount.load();
        metadata.recordingExtension = progress->fileExtension;
        log(spdlog::level::debug, "[recording:{}] Total frames: {}, Bad frames: {}", startText,
            metadata.countFrames, metadata.badFrames);
        const auto counters = status_.get();
        log(spdlog::level::debug, "drops: {}, misses: {}, writeError: {})", counters.droppedFrames,
            counters.missedFrames, counters.writeErrors);
        {
            tessel::RecordingProgressUpdate info;
            info.framesToSave = progress->targetFrameCount.load();
            info.framesSaved = progress->framesSaved();
            info.isActive = progress->active.load() && metadata.countFrames < info.framesToSave;
            info.taskProcessingTime = -1;
            std::unique_lock lock(recordInfoLock_);
            recordInfo_ = info;
            recordCountedFrames_ = metadata.countFrames;
        }
        // A partial loss is only logged and reported as a reason; the answer becomes FILE_IO only
        // when no frame was written.
        if (const auto failure = saveFailure(metadata.countFrames)) {
            log(spdlog::level::err, "[recording:{}] {}", startText, failure->reason);
            stopFailure_ = failure->reason;
            // A take that wrote some frames is not lost: its frames and metadata are on disk.
            if (failure->nothingWritten) {
                error = tessel::FILE_IO;
            }
        }
        // A progress marked noFiles has no directory to write metadata into.
        if (!progress->noFiles) {
            if (!recording::writeRecordingMetadata(progress->directory, metadata) ||
                !recording::writeRecordingTimestamps(progress->directory, timestamps)) {
                log(spdlog::level::err,
                    "[recording:{}] Problem writing metatdata file or timestamps file to {}", startText,
                    progress->directory.string());
                // The answer is FILE_IO for the metadata, whatever the frames' reason says.
                stopFailure_ = stopFailure_.empty()
                                   ? fmt::format("Cannot write the metadata files of the recording in {}",
                                                 progress->directory.string())
                                   : stopFailure_ + ", and its metadata files cannot be written";
                error = tessel::FILE_IO;
            } else {
                // The recording is whole: the journal it could have been rebuilt from is no longer needed.
                std::error_code ignored;
                // The error_code overload keeps a missing or undeletable journal from throwing;
                // such a failure is ignored.
                std::filesystem::remove(progress->directory / recording::kJournalFileName, ignored);
            }
        }
    } else {
        log(spdlog::level::debug,
            "There are no recording metadata for the current dispatcher frame handler!");
    }

    // Handlers leave the dispatcher only after their progress has been read for the metadata.
    for (const auto& handler : handlers_) {
        dispatcher_.removeHandler(handler);
    }
    handlers_.clear();

    // The stream restarts ungated, with frame offset 0 and threshold -1, which setUpPtpGate treats
    // as no tolerance. Its reply does not affect the stop's answer.
    tessel::StreamingRequestInfo restart;
    restart.serial = serial_;
    restart.hasGateTime = false;
    restart.frameOffset = 0;
    restart.ptpSyncThresholdUs = -1;
    startStreaming(restart);
    // A preview that is not ready after the stream restarts is started again. A failure here is
    // only logged.
    if (previewHandler_ && !previewHandler_->isReady()) {
        try {
            previewHandler_->start();
        } catch (const std::exception& e) {
            log(spdlog::level::err, "Failed to restart the image preview after the recording. {}", e.what());
        }
    }

    // The answer is SUCCESS, or FILE_IO when no frame or no metadata file could be written.
    reply.error = error;
    return reply;
}
