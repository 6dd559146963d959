#pragma once
// Records of the recording, playback, export and pipeline requests, and the recording metadata that is
// both the content of a recording's meta.json and part of the STOP_RECORD reply.

#include "tessel/CameraRecords.h"
#include "tessel/CommonRecords.h"

#include <cstddef>
#include <cstdint>

namespace tessel {

// Settings shared by every task of one camera's recording.
struct CommonRecordingInfo {
    uint32_t framesToSave = 0; // the recording's frame limit; 0 is refused
    RecordingTimestamp recordingTimestamp;
};
static_assert(sizeof(CommonRecordingInfo) == 32);
static_assert(offsetof(CommonRecordingInfo, recordingTimestamp) == 4);
static_assert(isWireRecord<CommonRecordingInfo> && hasNoHiddenPadding<CommonRecordingInfo>);

inline constexpr std::size_t kMaxRecordingPaths = 4;

// A raw recording to disk: one root directory per disk.
struct FileSavingStartInfo {
    StaticVector<char[256], kMaxRecordingPaths> paths;
    FileWriteType writeType = Standard;
    uint8_t pad0[4] = {};
};
static_assert(sizeof(StaticVector<char[256], kMaxRecordingPaths>) == 1032);
static_assert(sizeof(FileSavingStartInfo) == 1040 && alignof(FileSavingStartInfo) == 8);
static_assert(offsetof(FileSavingStartInfo, writeType) == 1032);
static_assert(isWireRecord<FileSavingStartInfo> && hasNoHiddenPadding<FileSavingStartInfo>);

} // namespace tessel

// Settings of an NVENC encoder task.
struct NvencSettings {
    tessel::NvencCodec codec = tessel::H264_AVC;
    int32_t bitrateKbps = 0;
    int32_t resolutionFactor = 0; // the video is the camera size divided by 2^factor
    int32_t outputFps = 0;        // -1 keeps the camera rate
    int32_t outputKind = 0;       // 0 file, 1 RTMP stream (H.264 only), 2 dummy
    char outputPath[256] = {};    // kind 0: output directory; kind 1: RTMP URL
};
static_assert(sizeof(NvencSettings) == 276);
static_assert(offsetof(NvencSettings, outputKind) == 16);
static_assert(offsetof(NvencSettings, outputPath) == 20);
static_assert(tessel::isWireRecord<NvencSettings> && tessel::hasNoHiddenPadding<NvencSettings>);

// One value the operator chose for a plug-in parameter; `value` is laid out as in PluginParameterInfo.
struct PluginParameterValue {
    char name[256] = {};
    int32_t type = 0; // 0 text, 1 integer, 2 floating point, 3 path, 4 options
    char value[256] = {};
};
static_assert(sizeof(PluginParameterValue) == 516);
static_assert(offsetof(PluginParameterValue, type) == 256);
static_assert(offsetof(PluginParameterValue, value) == 260);
static_assert(tessel::isWireRecord<PluginParameterValue> && tessel::hasNoHiddenPadding<PluginParameterValue>);

// The client's name for the same record.
using PluginParameterValueInfo = PluginParameterValue;

// Settings of a GPU plug-in task; values beyond the eighth are not sent.
struct PluginTaskSettings {
    char pluginName[256] = {};
    tessel::StaticVector<PluginParameterValue, 8> parameters;
};
static_assert(sizeof(tessel::StaticVector<PluginParameterValue, 8>) == 4136);
static_assert(sizeof(PluginTaskSettings) == 4392 && alignof(PluginTaskSettings) == 8);
static_assert(offsetof(PluginTaskSettings, parameters) == 256);
static_assert(tessel::isWireRecord<PluginTaskSettings> && tessel::hasNoHiddenPadding<PluginTaskSettings>);

// The settings of a GPU task, by its type. They start as zeroed plug-in settings, the larger member, so
// the bytes an encoder does not use stay zero on the wire.
union CudaTaskSettings {
    NvencSettings nvenc;
    PluginTaskSettings plugin;

    CudaTaskSettings() noexcept : plugin{} {}
};
static_assert(sizeof(CudaTaskSettings) == 4392 && alignof(CudaTaskSettings) == 8);
static_assert(tessel::isWireRecord<CudaTaskSettings>);

namespace tessel {

enum CudaTaskType : int32_t {
    CUDA_TASK_NVENC = 0,
    CUDA_TASK_PLUGIN = 1,
};

// A GPU task on the camera's frames.
struct CudaTaskInfo {
    int32_t cudaDeviceId = 0;
    int32_t taskType = CUDA_TASK_NVENC;
    CudaTaskSettings settings;
};
static_assert(sizeof(CudaTaskInfo) == 4400 && alignof(CudaTaskInfo) == 8);
static_assert(offsetof(CudaTaskInfo, taskType) == 4);
static_assert(offsetof(CudaTaskInfo, settings) == 8);
static_assert(isWireRecord<CudaTaskInfo>);

} // namespace tessel

// One task of a recording: a raw recording to disk or a GPU task, in the same bytes after `type`. It
// starts as a zeroed GPU task, the larger member, so a file-saving task leaves the rest of the bytes zero.
struct RecordingTaskInfo {
    RecordingTaskType type = FileSaving;
    uint8_t pad0[4] = {};
    union {
        tessel::FileSavingStartInfo fileSaving;
        tessel::CudaTaskInfo cudaTask;
    };

    RecordingTaskInfo() noexcept : cudaTask{} {}
};
static_assert(sizeof(RecordingTaskInfo) == 4408 && alignof(RecordingTaskInfo) == 8);
static_assert(offsetof(RecordingTaskInfo, fileSaving) == 8);
static_assert(offsetof(RecordingTaskInfo, cudaTask) == 8);
static_assert(tessel::isWireRecord<RecordingTaskInfo>);

namespace tessel {

inline constexpr std::size_t kMaxRecordingTasks = 2;

// Body of START_RECORD: the streaming settings used when streaming restarts for the recording, the frame
// limit and time stamp, and either one file-saving task or up to two GPU tasks.
struct StartRecordingRequestInfo {
    StreamingRequestInfo streaming;
    CommonRecordingInfo common;
    StaticVector<RecordingTaskInfo, kMaxRecordingTasks> tasks;
};
static_assert(sizeof(StaticVector<RecordingTaskInfo, kMaxRecordingTasks>) == 8824);
static_assert(sizeof(StartRecordingRequestInfo) == 8880 && alignof(StartRecordingRequestInfo) == 8);
static_assert(offsetof(StartRecordingRequestInfo, common) == 24);
static_assert(offsetof(StartRecordingRequestInfo, tasks) == 56);
static_assert(isWireRecord<StartRecordingRequestInfo>);
// Body of START_RECORD_LIST.
static_assert(sizeof(StaticVector<StartRecordingRequestInfo, kMaxCameras>) == 568328);

// Description of a recording: the content of its meta.json and the reply of GET_RECORD_METADATA.
struct RecordingMetadata {
    RecordingTimestamp timestamp; // start of the recording
    char cameraVendor[256] = {};
    char cameraModel[256] = {};
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pixelFormat = 0;            // GigE Vision code of the recorded frames
    uint64_t averageTimestampDelta = 0; // us between consecutive frames
    uint32_t countFrames = 0;
    uint32_t badFrames = 0; // counted frames missing from the recording
    uint64_t clockHz = 0;   // camera timestamp tick frequency
    RecordingFileExtension recordingExtension = EXTENSION_NONE;
    uint8_t pad0[4] = {};
};
static_assert(sizeof(RecordingMetadata) == 584 && alignof(RecordingMetadata) == 8);
static_assert(offsetof(RecordingMetadata, cameraVendor) == 28);
static_assert(offsetof(RecordingMetadata, cameraModel) == 284);
static_assert(offsetof(RecordingMetadata, height) == 540);
static_assert(offsetof(RecordingMetadata, width) == 544);
static_assert(offsetof(RecordingMetadata, pixelFormat) == 548);
static_assert(offsetof(RecordingMetadata, averageTimestampDelta) == 552);
static_assert(offsetof(RecordingMetadata, countFrames) == 560);
static_assert(offsetof(RecordingMetadata, badFrames) == 564);
static_assert(offsetof(RecordingMetadata, clockHz) == 568);
static_assert(offsetof(RecordingMetadata, recordingExtension) == 576);
static_assert(isWireRecord<RecordingMetadata> && hasNoHiddenPadding<RecordingMetadata>);

// Reply of STOP_RECORD (whose body is the camera's serial): the metadata written for the recording.
struct StopRecordingResponseInfo {
    Error error = GENERAL;
    serial_id_t serial = 0;
    RecordingMetadata metadata;
};
static_assert(sizeof(StopRecordingResponseInfo) == 592 && alignof(StopRecordingResponseInfo) == 8);
static_assert(offsetof(StopRecordingResponseInfo, serial) == 4);
static_assert(offsetof(StopRecordingResponseInfo, metadata) == 8);
static_assert(isWireRecord<StopRecordingResponseInfo> && hasNoHiddenPadding<StopRecordingResponseInfo>);
static_assert(sizeof(StaticVector<StopRecordingResponseInfo, kMaxCameras>) == 37896);

// Reply of GET_CURRENT_RECORD_INFO.
struct RecordingProgressUpdate {
    bool isActive = false; // running and not yet at framesToSave
    uint8_t pad0[3] = {};
    uint32_t framesToSave = 0;
    uint32_t framesSaved = 0;
    uint8_t pad1[4] = {};
    int64_t taskProcessingTime = 0; // us of the last plug-in call; -1 without a plug-in task
};
static_assert(sizeof(RecordingProgressUpdate) == 24);
static_assert(offsetof(RecordingProgressUpdate, framesToSave) == 4);
static_assert(offsetof(RecordingProgressUpdate, framesSaved) == 8);
static_assert(offsetof(RecordingProgressUpdate, taskProcessingTime) == 16);
static_assert(isWireRecord<RecordingProgressUpdate> && hasNoHiddenPadding<RecordingProgressUpdate>);

// One entry of the GET_RECORD_LIMIT_INFO_LIST reply.
struct GetRecordLimitInfoResponseInfo {
    serial_id_t serial = 0;
    int32_t frameRate = 0; // 0 while the camera is not open
    uint32_t framesSaved = 0;
    Result result;
};
static_assert(sizeof(GetRecordLimitInfoResponseInfo) == 272);
static_assert(offsetof(GetRecordLimitInfoResponseInfo, frameRate) == 4);
static_assert(offsetof(GetRecordLimitInfoResponseInfo, framesSaved) == 8);
static_assert(offsetof(GetRecordLimitInfoResponseInfo, result) == 12);
static_assert(isWireRecord<GetRecordLimitInfoResponseInfo> &&
              hasNoHiddenPadding<GetRecordLimitInfoResponseInfo>);
static_assert(sizeof(StaticVector<GetRecordLimitInfoResponseInfo, kMaxCameras>) == 17416);

// One entry of the SET_RECORD_LIMIT_LIST body: the new frame limit of the camera's running recording.
struct SetRecordLimitRequestInfo {
    serial_id_t serial = 0;
    uint32_t recordLimit = 0;
};
static_assert(sizeof(SetRecordLimitRequestInfo) == 8);
static_assert(offsetof(SetRecordLimitRequestInfo, recordLimit) == 4);
static_assert(isWireRecord<SetRecordLimitRequestInfo> && hasNoHiddenPadding<SetRecordLimitRequestInfo>);
static_assert(sizeof(StaticVector<SetRecordLimitRequestInfo, kMaxCameras>) == 520);

struct SetRecordLimitResponseInfo {
    serial_id_t serial = 0;
    Error error = GENERAL;
    char message[256] = {};
};
static_assert(sizeof(SetRecordLimitResponseInfo) == 264);
static_assert(offsetof(SetRecordLimitResponseInfo, error) == 4);
static_assert(offsetof(SetRecordLimitResponseInfo, message) == 8);
static_assert(isWireRecord<SetRecordLimitResponseInfo> && hasNoHiddenPadding<SetRecordLimitResponseInfo>);
static_assert(sizeof(StaticVector<SetRecordLimitResponseInfo, kMaxCameras>) == 16904);

} // namespace tessel

// Body of GET_RECORD_FRAMES.
struct GetRecordedFrameRequestInfo {
    char rootPath[256] = {}; // recording directory
    uint32_t frameId = 0;
    uint32_t imageFactor = 0; // decimation exponent of the image to send
};
static_assert(sizeof(GetRecordedFrameRequestInfo) == 264);
static_assert(offsetof(GetRecordedFrameRequestInfo, frameId) == 256);
static_assert(offsetof(GetRecordedFrameRequestInfo, imageFactor) == 260);
static_assert(tessel::isWireRecord<GetRecordedFrameRequestInfo> &&
              tessel::hasNoHiddenPadding<GetRecordedFrameRequestInfo>);

// Reply of GET_RECORD_FRAMES: the image that follows it.
struct ImageDimensions {
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t pixelFormat = 0;
};
static_assert(sizeof(ImageDimensions) == 12);
static_assert(offsetof(ImageDimensions, width) == 4);
static_assert(offsetof(ImageDimensions, pixelFormat) == 8);
static_assert(tessel::isWireRecord<ImageDimensions> && tessel::hasNoHiddenPadding<ImageDimensions>);

namespace tessel {

// |numerator / denominator| times real time; a negative quotient plays backwards.
struct PlaybackSpeedMultiplier {
    int32_t numerator = 1;
    int32_t denominator = 1;
};
static_assert(sizeof(PlaybackSpeedMultiplier) == 8);
static_assert(isWireRecord<PlaybackSpeedMultiplier> && hasNoHiddenPadding<PlaybackSpeedMultiplier>);

// The playback settings that can change during a session.
struct PlaybackPropertyInfo {
    bool loop = false;
    uint8_t pad0[3] = {};
    int32_t restartFrame = 0;
    bool hold = false;
    uint8_t pad1[3] = {};
    PlaybackSpeedMultiplier speed;
};
static_assert(sizeof(PlaybackPropertyInfo) == 20);
static_assert(offsetof(PlaybackPropertyInfo, restartFrame) == 4);
static_assert(offsetof(PlaybackPropertyInfo, hold) == 8);
static_assert(offsetof(PlaybackPropertyInfo, speed) == 12);
static_assert(isWireRecord<PlaybackPropertyInfo> && hasNoHiddenPadding<PlaybackPropertyInfo>);

// The playback settings fixed for a session.
struct PlaybackRequestInvariants {
    char recordingPath[256] = {};
    int32_t fileReaderCount = 1;
    int32_t decimation = 0;
    int32_t displayFrameRate = 0; // 0 is refused
};
static_assert(sizeof(PlaybackRequestInvariants) == 268 && alignof(PlaybackRequestInvariants) == 4);
static_assert(offsetof(PlaybackRequestInvariants, fileReaderCount) == 256);
static_assert(offsetof(PlaybackRequestInvariants, decimation) == 260);
static_assert(offsetof(PlaybackRequestInvariants, displayFrameRate) == 264);
static_assert(isWireRecord<PlaybackRequestInvariants> && hasNoHiddenPadding<PlaybackRequestInvariants>);

} // namespace tessel

// Body of START_PLAYBACK. The images go to this port at the client's address on the request connection.
struct StartPlaybackRequestInfo {
    uint16_t udpPort = 0;
    uint8_t pad0[2] = {};
    tessel::PlaybackRequestInvariants invariants;
    tessel::PlaybackPropertyInfo properties;
};
static_assert(sizeof(StartPlaybackRequestInfo) == 292 && alignof(StartPlaybackRequestInfo) == 4);
static_assert(offsetof(StartPlaybackRequestInfo, invariants) == 4);
static_assert(offsetof(StartPlaybackRequestInfo, properties) == 272);
static_assert(tessel::isWireRecord<StartPlaybackRequestInfo> &&
              tessel::hasNoHiddenPadding<StartPlaybackRequestInfo>);

// Body of CHANGE_PLAYBACK: only the properties whose bit is set in `changeMask` apply.
struct ChangePlaybackRequestInfo {
    static constexpr uint32_t kApplyLoop = 1;
    static constexpr uint32_t kApplyRestart = 2; // restartFrame and speed together: a new session begins
    static constexpr uint32_t kApplyHold = 4;

    uint32_t changeMask = 0;
    tessel::PlaybackPropertyInfo properties;
};
static_assert(sizeof(ChangePlaybackRequestInfo) == 24);
static_assert(offsetof(ChangePlaybackRequestInfo, properties) == 4);
static_assert(tessel::isWireRecord<ChangePlaybackRequestInfo> &&
              tessel::hasNoHiddenPadding<ChangePlaybackRequestInfo>);

namespace tessel {

struct ExportImagePaths {
    char source[256] = {};      // the recording directory to export
    char destination[256] = {}; // relative to the job's exportPath
};
static_assert(sizeof(ExportImagePaths) == 512);
static_assert(offsetof(ExportImagePaths, destination) == 256);
static_assert(isWireRecord<ExportImagePaths> && hasNoHiddenPadding<ExportImagePaths>);

// Frames startFrame .. startFrame + frameCount - 1.
struct ExportImageRange {
    uint32_t startFrame = 0;
    uint32_t frameCount = 0;
};
static_assert(sizeof(ExportImageRange) == 8);
static_assert(offsetof(ExportImageRange, frameCount) == 4);
static_assert(isWireRecord<ExportImageRange> && hasNoHiddenPadding<ExportImageRange>);

inline constexpr std::size_t kMaxExportRanges = 12;
inline constexpr std::size_t kMaxExportEntries = 64;
inline constexpr std::size_t kMaxExportErrors = 64;

} // namespace tessel

// One recording of an export job and the frame ranges to take from it.
struct ExportJobEntry {
    tessel::ExportImagePaths paths;
    tessel::StaticVector<tessel::ExportImageRange, tessel::kMaxExportRanges> ranges;
};
static_assert(sizeof(tessel::StaticVector<tessel::ExportImageRange, tessel::kMaxExportRanges>) == 104);
static_assert(sizeof(ExportJobEntry) == 616 && alignof(ExportJobEntry) == 8);
static_assert(offsetof(ExportJobEntry, ranges) == 512);
static_assert(tessel::isWireRecord<ExportJobEntry> && tessel::hasNoHiddenPadding<ExportJobEntry>);

namespace tessel {

// Body of EXPORT_IMAGES.
struct ExportJob {
    char exportPath[256] = {}; // root of the export destination
    StaticVector<ExportJobEntry, kMaxExportEntries> entries;
    ExportFormat format = EXPORT_RAW;
    uint8_t pad0[7] = {};
};
static_assert(sizeof(StaticVector<ExportJobEntry, kMaxExportEntries>) == 39432);
static_assert(sizeof(ExportJob) == 39696 && alignof(ExportJob) == 8);
static_assert(offsetof(ExportJob, entries) == 256);
static_assert(offsetof(ExportJob, format) == 39688);
static_assert(sizeof(ExportJob::format) == 1);
static_assert(isWireRecord<ExportJob> && hasNoHiddenPadding<ExportJob>);

// An export entry that failed, or could not be queued.
struct ExportError {
    char source[256] = {};
    char destination[256] = {};
    Error error = GENERAL;
};
static_assert(sizeof(ExportError) == 516);
static_assert(offsetof(ExportError, destination) == 256);
static_assert(offsetof(ExportError, error) == 512);
static_assert(isWireRecord<ExportError> && hasNoHiddenPadding<ExportError>);
// Reply of EXPORT_IMAGES.
static_assert(sizeof(StaticVector<ExportError, kMaxExportErrors>) == 33032);

struct ExportProgressInfo {
    uint64_t jobsLeft = 0; // queued and running
    uint64_t currentJobFramesCompleted = 0;
    uint64_t currentJobFramesTotal = 0;
};
static_assert(sizeof(ExportProgressInfo) == 24);
static_assert(offsetof(ExportProgressInfo, currentJobFramesCompleted) == 8);
static_assert(offsetof(ExportProgressInfo, currentJobFramesTotal) == 16);
static_assert(isWireRecord<ExportProgressInfo> && hasNoHiddenPadding<ExportProgressInfo>);

} // namespace tessel

// Reply of GET_EXPORT_PROGRESS: errors taken from the exporter since the last request, oldest first.
struct ExportProgressResponseInfo {
    tessel::ExportProgressInfo progress;
    tessel::StaticVector<tessel::ExportError, tessel::kMaxExportErrors> errors;
    bool moreErrors = false;
    uint8_t pad0[7] = {};
};
static_assert(sizeof(ExportProgressResponseInfo) == 33064);
static_assert(offsetof(ExportProgressResponseInfo, errors) == 24);
static_assert(offsetof(ExportProgressResponseInfo, moreErrors) == 33056);
static_assert(tessel::isWireRecord<ExportProgressResponseInfo> &&
              tessel::hasNoHiddenPadding<ExportProgressResponseInfo>);

namespace tessel {

inline constexpr std::size_t kMaxPipelineJsonBytes = 400000;

// Body of START_PIPELINE: the processing graph as compact JSON; the client sends it only when it fits.
struct StartPipelineRequestInfo {
    uint32_t size = 0; // length of the text
    char json[kMaxPipelineJsonBytes] = {};
};
static_assert(sizeof(StartPipelineRequestInfo) == 400004 && alignof(StartPipelineRequestInfo) == 4);
static_assert(offsetof(StartPipelineRequestInfo, json) == 4);
static_assert(isWireRecord<StartPipelineRequestInfo> && hasNoHiddenPadding<StartPipelineRequestInfo>);

} // namespace tessel
