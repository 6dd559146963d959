// The camera's share of a recording: its element of the server-wide start-recording request, built from
// its destination, and the answers that follow the recording until it stops.

#include "cameras/Camera.h"

#include "cameras/CameraHost.h"
#include "cameras/CameraParameterList.h"
#include "devices/CudaDevice.h"
#include "devices/CudaNvencTask.h"
#include "devices/CudaProcessingTask.h"
#include "devices/RtmpEndpoint.h"
#include "files/ClientFiles.h"
#include "files/ClientGeneralUtility.h"

#include "tessel/Protocol.h"

#include <algorithm>
#include <cstring>

namespace vela {

namespace {

// The delay between one progress reply and the next progress request.
constexpr int kProgressIntervalMs = 1000;
constexpr const char* kDummyWriterLine = "Recording will use dummy file writer. No files will be saved";

// A path or URL cut to its field would send the frames somewhere else, so one that does not fit (with its
// terminating zero) is refused instead.
template <std::size_t N> bool copyWholeText(const QString& text, char (&field)[N]) {
    // The length is counted in UTF-8 bytes. With N = 256 a 255-byte path fits and a 256-byte one
    // is refused, so a path with multi-byte characters is refused at fewer characters.
    const QByteArray bytes = text.toUtf8();
    if (static_cast<std::size_t>(bytes.size()) >= N) {
        return false;
    }
    // Zeroing the whole field first leaves no earlier bytes after the text and supplies its
    // terminating zero.
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

} // namespace

// Appends a folder named after the take time. Each field is zero-padded to a fixed width, so
// folder names sort in time order.
QString timestampedPath(const QString& directory, const tessel::RecordingTimestamp& time) {
    const std::string stamp = fmt::format("{:04}_{:02}_{:02}_{:02}_{:02}_{:02}_{:03}", time.year, time.month,
                                          time.day, time.hour, time.minute, time.second, time.millisecond);
    return joinPaths({directory, QString::fromStdString(stamp)});
}

// Returns the size of one frame in bytes, or 0 when PixelFormat is missing. The bits per pixel sit
// in bits 16–23 of the pixel-format code: a 1920 × 1080 region with 12 in those bits gives 1920 ×
// 1080 × 12 / 8 = 3,110,400. A negative width or height is clamped to 0, which gives 0.
uint64_t Camera::frameSizeBytes() const {
    const std::optional<tessel::CAMERA_PARAMETER> pixelFormat =
        qmlParamerterList_->findParameter(QStringLiteral("PixelFormat"));
    if (!pixelFormat.has_value()) {
        sendToLog(LogLevel::Warning, "Unable to access node: {}", "PixelFormat");
        return 0;
    }
    const uint32_t code = GeneralUtility::PixelFormatFromName(tessel::readText(pixelFormat->value));
    const uint64_t bitsPerPixel = (code >> 16) & 0xFFu;
    const auto width = static_cast<uint64_t>(std::max(info_->imageRoi()->width(), 0));
    const auto height = static_cast<uint64_t>(std::max(info_->imageRoi()->height(), 0));
    return width * height * bitsPerPixel / 8;
}

// Without dummy, one timestamped path is built for each of the camera's recording directories, up
// to kMaxRecordingPaths. Directories past that limit are dropped with an error, but the paths
// already built are kept. A single path that does not fit its 256-byte field refuses the whole
// element. Dummy saving carries no paths; otherwise the host's direct-I/O setting picks the
// writer.
std::optional<tessel::FileSavingStartInfo>
Camera::makeFileSavingInfo(const tessel::RecordingTimestamp& takeTime, bool dummy) const {
    tessel::FileSavingStartInfo saving;
    if (!dummy && storageDevice_ != nullptr) {
        const QStringList directories = storageDevice_->recordingDirectories(serialNumber());
        for (const QString& directory : directories) {
            if (saving.paths.size() == tessel::kMaxRecordingPaths) {
                sendToLog(LogLevel::Error, "Too many recording drives. Got {} but expected at most {}",
                          directories.size(), tessel::kMaxRecordingPaths);
                break;
            }
            const QString path = timestampedPath(directory, takeTime);
            char field[256] = {};
            if (!copyWholeText(path, field)) {
                sendToLog(LogLevel::Warning, "Recording path too long: {}", path);
                return std::nullopt;
            }
            saving.paths.push_back(field);
        }
    }
    if (dummy) {
        sendToLog(LogLevel::Debug, kDummyWriterLine);
        saving.writeType = Dummy;
    } else if (host_->hostDirectIO()) {
        sendToLog(LogLevel::Debug, "Recording will use direct I/O file writer");
        saving.writeType = DirectIO;
    } else {
        sendToLog(LogLevel::Debug, "Recording will use a standard file writer");
        saving.writeType = Standard;
    }
    return saving;
}

// Builds one CUDA task's element. An NVENC task gets its encoder settings plus an output path: no
// path without a recording device, the endpoint URL for RTMP, or a timestamped folder under a
// storage device's first recording directory. Any other task carries its name and parameter
// records.
std::optional<tessel::CudaTaskInfo>
Camera::makeCudaTaskInfo(const CudaProcessingTask* task, const tessel::RecordingTimestamp& takeTime) const {
    tessel::CudaTaskInfo info;
    info.cudaDeviceId = task->cudaDevice() != nullptr ? task->cudaDevice()->id() : -1;
    info.taskType =
        task->type() == CudaProcessingTask::Nvenc ? tessel::CUDA_TASK_NVENC : tessel::CUDA_TASK_PLUGIN;
    // The branch is chosen by the object's class through qobject_cast, not by type().
    if (const auto* nvenc = qobject_cast<const CudaNvencTask*>(task); nvenc != nullptr) {
        NvencSettings& settings = info.settings.nvenc;
        settings = NvencSettings{};
        settings.codec = nvenc->codec();
        settings.bitrateKbps = nvenc->bitrate();
        settings.resolutionFactor = nvenc->resolutionDecimation();
        settings.outputFps = nvenc->outputFramerate();
        IRecordingDevice* device = nvenc->recordingDevice();
        QString path;
        if (device == nullptr) {
            sendToLog(LogLevel::Debug, kDummyWriterLine);
            settings.outputKind = 2;
        } else if (device->getRecordingDeviceType() == IRecordingDevice::RtmpEndpoint) {
            settings.outputKind = 1;
            path = static_cast<const RtmpEndpoint*>(device)->url();
        } else {
            settings.outputKind = 0;
            if (device->getRecordingDeviceType() == IRecordingDevice::StorageDevice) {
                const auto* disk = static_cast<const IStorageDevice*>(device);
                path = timestampedPath(disk->recordingDirectories(serialNumber()).value(0), takeTime);
            }
        }
        // An empty path always fits, so only an over-long URL or folder refuses the task.
        if (!copyWholeText(path, settings.outputPath)) {
            sendToLog(LogLevel::Warning, "Encoder output path too long: {}", path);
            return std::nullopt;
        }
        return info;
    }
    PluginTaskSettings& settings = info.settings.plugin;
    if (!copyWholeText(task->name(), settings.pluginName)) {
        sendToLog(LogLevel::Warning, "Plug-in task name too long: {}", task->name());
        return std::nullopt;
    }
    // Records beyond the fixed capacity of the parameter list are dropped rather than refusing the
    // task.
    for (const PluginParameterValueInfo& record : task->toTaskInfo()) {
        if (settings.parameters.size() == settings.parameters.capacity()) {
            break;
        }
        settings.parameters.push_back(record);
    }
    return info;
}

// Resets what is kept about the last recording first, so a refused request leaves no details of an
// earlier take. A camera with a storage device, or with no CUDA tasks, saves files (dummy when
// there is no device). Otherwise it sends one element per CUDA task. Any element that cannot be
// built refuses the whole request.
std::optional<tessel::StartRecordingRequestInfo>
Camera::makeStartRecordingRequest(int32_t framesToSave, const tessel::RecordingTimestamp& takeTime,
                                  const tessel::StreamingRequestInfo& head) {
    lastRecordingInfo_ = RecordingInfo{};
    tessel::StartRecordingRequestInfo request;
    request.streaming.serial = serialId();
    request.streaming.hasGateTime = head.hasGateTime;
    request.streaming.gateTime = head.gateTime;
    request.streaming.frameOffset = static_cast<uint16_t>(host_->hostFrameOffset());
    request.streaming.ptpSyncThresholdUs = host_->hostPtpSyncThresholdUs();
    request.common.framesToSave = static_cast<uint32_t>(framesToSave);
    request.common.recordingTimestamp = takeTime;

    QString directory;
    if (storageDevice_ != nullptr || cudaProcessingTasks_.isEmpty()) {
        const bool dummy = storageDevice_ == nullptr;
        std::optional<tessel::FileSavingStartInfo> saving = makeFileSavingInfo(takeTime, dummy);
        if (!saving.has_value()) {
            return std::nullopt;
        }
        RecordingTaskInfo& element = request.tasks.emplace_back();
        element.type = FileSaving;
        element.fileSaving = *saving;
        // The first recording path becomes the directory kept for this take; a dummy take keeps
        // none.
        if (!dummy && !saving->paths.empty()) {
            directory = QString::fromUtf8(saving->paths[0]);
        }
    } else {
        for (const CudaProcessingTask* task : cudaProcessingTasks_) {
            std::optional<tessel::CudaTaskInfo> taskInfo = makeCudaTaskInfo(task, takeTime);
            if (!taskInfo.has_value()) {
                return std::nullopt;
            }
            RecordingTaskInfo& element = request.tasks.emplace_back();
            element.type = CudaProcessing;
            element.cudaTask = *taskInfo;
        }
        // With CUDA tasks, the kept directory is the timestamped folder under the first recording
        // directory of recordingStorageDevice.
        if (const IStorageDevice* device = recordingStorageDevice(); device != nullptr) {
            directory = timestampedPath(device->recordingDirectories(serialNumber()).value(0), takeTime);
        }
    }
    // The directory was checked against the same field size above.
    copyWholeText(directory, lastRecordingInfo_.directory);
    // The count is zeroed and the target set before the reply arrives, so the display shows the
    // new take at 0 of framesToSave.
    status_->setCurrentRecordSavedFrames(0);
    status_->setCurrentRecordFramesToSave(static_cast<uint32_t>(framesToSave));
    return request;
}

void Camera::startRecordingReplyRecv(tessel::StartRecordingResponseInfo response) {
    // A camera closed while the request was on its way neither streams nor records.
    if (!status_->isOpen()) {
        emit startedRecording(this, response);
        return;
    }
    // A refused start returns the camera to streaming. On success the PTP-gated flag follows the
    // reply (signalled only when it changes), and the first progress poll is scheduled.
    if (response.result.error != tessel::SUCCESS) {
        status_->setState(CameraStatus::CameraStreaming);
        sendToLog(LogLevel::Error, "Could not start recording. {}",
                  tessel::readText(response.result.message));
    } else {
        if (isPtpTriggered_ != response.ptpGated) {
            isPtpTriggered_ = response.ptpGated;
            emit isPtpTriggeredChanged();
        }
        status_->setState(CameraStatus::CameraRecordingActive);
        scheduleProgressPoll();
    }
    emit startedRecording(this, response);
}

void Camera::scheduleProgressPoll() {
    // The timer is tied to this camera, so it does not fire once the camera is destroyed. The
    // state is read again when it fires, so a take that ended during the second sends no request.
    QTimer::singleShot(kProgressIntervalMs, this, [this] {
        if (status_->isRecordingActive()) {
            emit getRecordingProgressUpdateRequestSend();
        }
    });
}

void Camera::getRecordingProgressUpdateReplyRecv(bool success, tessel::RecordingProgressUpdate update) {
    // A failed reply ends the polling, because only the code below schedules another request.
    if (!success) {
        return;
    }
    status_->setCurrentRecordSavedFrames(update.framesSaved);
    status_->setCurrentRecordFramesToSave(update.framesToSave);
    setTaskProcessingTime(static_cast<int>(update.taskProcessingTime));
    // framesSaved counts only the frames on disk: a take that lost or could not write frames ends on the
    // server (no longer active) below its target, and is stopped here all the same.
    if (status_->isRecordingActive() && update.framesToSave != 0 &&
        (update.framesSaved >= update.framesToSave || !update.isActive)) {
        // Example: framesToSave 1000 with framesSaved 1000 stops the take. A framesToSave of 0
        // never stops it here.
        stopRecording();
    }
    // The state is read again after the possible stop, and the server must still report the take
    // as active.
    if (status_->isRecordingActive() && update.isActive) {
        scheduleProgressPoll();
    }
}

// Nothing is sent unless a recording is active.
void Camera::stopRecording() {
    if (!status_->isRecordingActive()) {
        return;
    }
    markStoppingRecording();
    emit stopRecordingRequestSend();
}

void Camera::markStoppingRecording() {
    sendToLog(LogLevel::Debug, "Stopping recording");
    status_->setState(CameraStatus::CameraStoppingRecording);
}

void Camera::stopRecordingReplyRecv(tessel::StopRecordingResponseInfo response) {
    const bool success = response.error == tessel::SUCCESS;
    if (success) {
        lastRecordingInfo_.result = response.metadata;
        // The last poll saw the count up to a second before the stop; the stop's metadata has the final one.
        const auto& saved = response.metadata;
        // Bad frames are subtracted and the result is clamped at 0: 500 counted with 3 bad gives
        // 497, while 2 counted with 5 bad gives 0 instead of wrapping.
        status_->setCurrentRecordSavedFrames(
            saved.countFrames > saved.badFrames ? saved.countFrames - saved.badFrames : 0);
        sendToLog(LogLevel::Info, "Recording stopped");
    } else {
        // A failed stop keeps empty metadata rather than the metadata of an earlier take.
        lastRecordingInfo_.result = tessel::RecordingMetadata{};
        sendToLog(LogLevel::Error, "Problem stopping recording");
    }
    // A camera closed in the meantime stays closed, but recordingCompleted is still emitted.
    if (status_->isOpen()) {
        status_->setState(CameraStatus::CameraStreaming);
    }
    emit recordingCompleted(this, success);
}

} // namespace vela
