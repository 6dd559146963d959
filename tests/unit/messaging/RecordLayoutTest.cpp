// Sizes and offsets both programs rely on. The headers assert them at compile time as well; this table is
// the one place where every record and list of the protocol can be checked against the published figures.

#include "WireBytes.h"

#include "tessel/Records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace tessel;
// Short alias used only by LIST_SIZE, so each list entry reads as sizeof(List<T, N>).
template <class T, std::size_t N> using List = StaticVector<T, N>;

// One measured figure beside the figure it must equal, with a label so a failing entry names its
// record and member rather than a position in the table.
struct LayoutCase {
    // Built by stringizing the macro arguments, e.g. "OpenCameraResponseInfo::serial", and printed
    // only when the figures differ.
    const char* what;
    // Taken by sizeof, alignof or offsetof when the test is compiled, so a build whose padding
    // differs from the table fails here.
    std::size_t actual;
    // The figure the peer program relies on for the same record or list.
    std::size_t expected;
};

// clang-format off
#define SIZE(T, n) LayoutCase{"sizeof " #T, sizeof(T), n}
// Alignment is checked where it decides padding in the records and lists that embed a type:
// NumaNodeInfo aligns to 8, and its 4104 bytes are 513 × 8, so eight of them pack into a list
// without gaps, 32832 bytes before the count.
#define ALIGN(T, n) LayoutCase{"alignof " #T, alignof(T), n}
// Two entries with the same offset start at the same byte and so lie over each other, as
// CAMERA_PARAMETER min and enumRange both at 136 and RecordingTaskInfo fileSaving and cudaTask
// both at 8.
#define OFFSET(T, field, n) LayoutCase{#T "::" #field, offsetof(T, field), n}
// A list's expected size is its slots, padding up to the next multiple of 8, then an 8-byte count:
// ResponseInfo × 64 is 64 × 8 = 512 plus 8 = 520, and NumaNodeInfo × 8 is 32832 plus 8 = 32840.
#define LIST_SIZE(T, N, n) LayoutCase{"sizeof StaticVector<" #T ", " #N ">", sizeof(List<T, N>), n}
// clang-format on

TEST(RecordLayout, EveryRecordAndListHasItsWireSizeAndOffsets) {
    // Offsets chain through each record: in ServerHostInfo the NUMA list starts at 296 and takes
    // 32840 bytes, so cudaDetected lands at 33136; in SystemDeviceInfo the NIC list takes 3208
    // bytes from 0, storageDevices starts at 3208, and 3208 + 35848 = 39056 is where gpus begins.
    // A member that changes size therefore moves every later offset of its record.
    const LayoutCase cases[] = {
        // clang-format off
        // Common records and lists
        SIZE(Result, 260), ALIGN(Result, 4), OFFSET(Result, message, 4),
        SIZE(ResponseInfo, 8), OFFSET(ResponseInfo, serial, 4),
        SIZE(StopStreamingResponseInfo, 8),
        SIZE(StartPipelineResponseInfo, 260),
        SIZE(SystemMessage, 260), OFFSET(SystemMessage, level, 256),
        SIZE(RecordingTimestamp, 28),
        SIZE(SerialList, 264),
        LIST_SIZE(ResponseInfo, 64, 520),
        LIST_SIZE(StopStreamingResponseInfo, 64, 520),

        // System and host
        SIZE(ServerHostInfo, 33144), OFFSET(ServerHostInfo, sdkRuntimeVersion, 14),
        OFFSET(ServerHostInfo, homeDirectory, 32), OFFSET(ServerHostInfo, isUnix, 288),
        OFFSET(ServerHostInfo, coreCount, 292), OFFSET(ServerHostInfo, numaNodes, 296),
        OFFSET(ServerHostInfo, cudaDetected, 33136),
        SIZE(NumaNodeInfo, 4104), ALIGN(NumaNodeInfo, 8), OFFSET(NumaNodeInfo, count, 4096),
        LIST_SIZE(NumaNodeInfo, 8, 8 * 4104 + 8),
        SIZE(SystemDeviceInfo, 40288), OFFSET(SystemDeviceInfo, storageDevices, 3208),
        OFFSET(SystemDeviceInfo, gpus, 39056), OFFSET(SystemDeviceInfo, freeDriveLetters, 40280),
        SIZE(NicInfo, 200), ALIGN(NicInfo, 4), OFFSET(NicInfo, mac, 128), OFFSET(NicInfo, vendorId, 148),
        OFFSET(NicInfo, ip, 152), OFFSET(NicInfo, netmask, 168), OFFSET(NicInfo, mtu, 184),
        OFFSET(NicInfo, isUp, 188), OFFSET(NicInfo, isZytNic, 189), OFFSET(NicInfo, numaNode, 192),
        OFFSET(NicInfo, temp, 196), LIST_SIZE(NicInfo, 16, 3208),
        SIZE(StorageDeviceMount, 1090), ALIGN(StorageDeviceMount, 1), OFFSET(StorageDeviceMount, fsType, 256),
        OFFSET(StorageDeviceMount, mountPoint, 320), OFFSET(StorageDeviceMount, isMounted, 576),
        OFFSET(StorageDeviceMount, isFormatted, 577), OFFSET(StorageDeviceMount, partitionTypeName, 578),
        OFFSET(StorageDeviceMount, partitionCustomLabel, 834),
        SIZE(StorageDeviceUsage, 16),
        SIZE(StorageDeviceInfo, 1120), OFFSET(StorageDeviceInfo, usage, 1096),
        OFFSET(StorageDeviceInfo, temp, 1112), LIST_SIZE(StorageDeviceInfo, 32, 35848),
        SIZE(StorageDeviceFormatProgress, 1352), OFFSET(StorageDeviceFormatProgress, device, 260),
        OFFSET(StorageDeviceFormatProgress, inProgress, 1350),
        SIZE(CreateRamDiskRequest, 516), OFFSET(CreateRamDiskRequest, sizeMB, 512),
        SIZE(CreateRamDiskResponse, 1096), OFFSET(CreateRamDiskResponse, error, 1092),
        SIZE(GpuDeviceInfo, 304), ALIGN(GpuDeviceInfo, 8), OFFSET(GpuDeviceInfo, computeMajor, 260),
        OFFSET(GpuDeviceInfo, computeMinor, 264), OFFSET(GpuDeviceInfo, uuid, 268),
        OFFSET(GpuDeviceInfo, reserved, 284), OFFSET(GpuDeviceInfo, freeMemory, 288),
        OFFSET(GpuDeviceInfo, totalMemory, 296), LIST_SIZE(GpuDeviceInfo, 4, 1224),
        SIZE(SystemStatus, 4128), OFFSET(SystemStatus, cpuUsage, 4104),
        OFFSET(SystemStatus, memoryAvailable, 4112), OFFSET(SystemStatus, memoryTotal, 4120),
        SIZE(THUMBNAIL_CAMERA_STATUS, 64), OFFSET(THUMBNAIL_CAMERA_STATUS, isOpen, 8),
        OFFSET(THUMBNAIL_CAMERA_STATUS, ptpOffsetNs, 16),
        OFFSET(THUMBNAIL_CAMERA_STATUS, frameInterval10thUs, 24),
        OFFSET(THUMBNAIL_CAMERA_STATUS, writeErrorsSerial, 60), LIST_SIZE(THUMBNAIL_CAMERA_STATUS, 64, 4104),
        SIZE(SetNicConfigRequest, 164), OFFSET(SetNicConfigRequest, mtu, 160),
        SIZE(SetNicConfigResponse, 168), OFFSET(SetNicConfigResponse, request, 4),
        SIZE(SetNicConfigRequestList, 10504),
        SIZE(SetNicConfigResponseList, 10760),
        SIZE(FileTransferInfo, 272), OFFSET(FileTransferInfo, fileName, 8),
        OFFSET(FileTransferInfo, checksum, 264),
        SIZE(DeletePathRequestInfo, 256),
        SIZE(DeletePathResponseInfo, 260), OFFSET(DeletePathResponseInfo, error, 256),
        LIST_SIZE(DeletePathRequestInfo, 24, 6152),
        LIST_SIZE(DeletePathResponseInfo, 24, 6248),
        SIZE(FirmwareFileInfo, 260), ALIGN(FirmwareFileInfo, 4),
        SIZE(FirmwareUpdateRequestInfo, 528), OFFSET(FirmwareUpdateRequestInfo, cameras, 264),
        SIZE(FirmwareUpdateResponseInfo, 784), OFFSET(FirmwareUpdateResponseInfo, results, 264),
        SIZE(FirmwareUpdateStatus, 268), OFFSET(FirmwareUpdateStatus, error, 8),
        OFFSET(FirmwareUpdateStatus, message, 12),
        SIZE(PluginInfo, 31456), ALIGN(PluginInfo, 8), OFFSET(PluginInfo, apiVersion, 258),
        OFFSET(PluginInfo, hasOutputs, 514), OFFSET(PluginInfo, parameters, 520),
        OFFSET(PluginInfo, inputs, 27280), OFFSET(PluginInfo, outputs, 29368),
        LIST_SIZE(PluginInfo, 16, 503304),
        SIZE(PluginParameterInfo, 3344), ALIGN(PluginParameterInfo, 8),
        OFFSET(PluginParameterInfo, value, 516), OFFSET(PluginParameterInfo, options, 776),
        LIST_SIZE(PluginParameterInfo, 8, 26760),
        SIZE(PluginIoParameterInfo, 260), LIST_SIZE(PluginIoParameterInfo, 8, 2088),
        LIST_SIZE(char[256], 10, 2568),
        SIZE(SystemMessageResponseInfo, 66576), OFFSET(SystemMessageResponseInfo, moreAvailable, 66568),
        LIST_SIZE(SystemMessage, 256, 66568),

        // Cameras
        SIZE(CameraIpInfo, 36), OFFSET(CameraIpInfo, ip, 4), OFFSET(CameraIpInfo, mask, 20),
        SIZE(CameraDiscoveryInfo, 216), OFFSET(CameraDiscoveryInfo, modelName, 36),
        OFFSET(CameraDiscoveryInfo, nicName, 68), OFFSET(CameraDiscoveryInfo, macAddress, 196),
        LIST_SIZE(CameraDiscoveryInfo, 64, 13832),
        SIZE(CAMERA_CONFIGURATION, 284), ALIGN(CAMERA_CONFIGURATION, 4),
        OFFSET(CAMERA_CONFIGURATION, reorderLines, 12), OFFSET(CAMERA_CONFIGURATION, gpuDeviceId, 16),
        OFFSET(CAMERA_CONFIGURATION, gpuDirect, 20), OFFSET(CAMERA_CONFIGURATION, ringBufferFactor, 24),
        OFFSET(CAMERA_CONFIGURATION, xmlPath, 28),
        SIZE(OpenCameraRequestInfo, 288), OFFSET(OpenCameraRequestInfo, configuration, 4),
        LIST_SIZE(OpenCameraRequestInfo, 64, 18440),
        SIZE(OpenCameraResponseInfo, 272), OFFSET(OpenCameraResponseInfo, serial, 260),
        OFFSET(OpenCameraResponseInfo, maxHeight, 264), OFFSET(OpenCameraResponseInfo, maxWidth, 268),
        LIST_SIZE(OpenCameraResponseInfo, 64, 17416),
        SIZE(CameraCapsResponseInfo, 12), OFFSET(CameraCapsResponseInfo, supportsLineReorder, 8),
        SIZE(CAMERA_PARAMETER, 364), ALIGN(CAMERA_PARAMETER, 4), OFFSET(CAMERA_PARAMETER, displayName, 32),
        OFFSET(CAMERA_PARAMETER, dataType, 64), OFFSET(CAMERA_PARAMETER, value, 68),
        OFFSET(CAMERA_PARAMETER, accessMode, 132), OFFSET(CAMERA_PARAMETER, min, 136),
        OFFSET(CAMERA_PARAMETER, max, 140), OFFSET(CAMERA_PARAMETER, inc, 144),
        OFFSET(CAMERA_PARAMETER, enumRange, 136), OFFSET(CAMERA_PARAMETER, isCachable, 328),
        OFFSET(CAMERA_PARAMETER, category, 329), LIST_SIZE(CAMERA_PARAMETER, 26, 9472),
        SIZE(SetParametersRequestInfo, 9480), OFFSET(SetParametersRequestInfo, parameters, 8),
        SIZE(SetParametersResponseInfo, 4112), OFFSET(SetParametersResponseInfo, invalidParameters, 8),
        LIST_SIZE(char[32], 128, 4104),
        LIST_SIZE(SetParametersResponseInfo, 64, 263176),
        SIZE(BroadcastParametersRequestInfo, 9736), OFFSET(BroadcastParametersRequestInfo, parameters, 264),
        SIZE(GetParametersRequestInfo, 848), OFFSET(GetParametersRequestInfo, names, 8),
        LIST_SIZE(char[32], 26, 840),
        SIZE(GetParameterResponseInfo, 368), OFFSET(GetParameterResponseInfo, parameter, 4),
        LIST_SIZE(GetParameterResponseInfo, 26, 9576),
        SIZE(StreamingRequestInfo, 24), ALIGN(StreamingRequestInfo, 8),
        OFFSET(StreamingRequestInfo, hasGateTime, 4), OFFSET(StreamingRequestInfo, gateTime, 8),
        OFFSET(StreamingRequestInfo, frameOffset, 16), OFFSET(StreamingRequestInfo, ptpSyncThresholdUs, 20),
        LIST_SIZE(StreamingRequestInfo, 64, 1544),
        SIZE(StreamingResponseInfo, 268), OFFSET(StreamingResponseInfo, serial, 260),
        OFFSET(StreamingResponseInfo, ptpGated, 264),
        SIZE(StartRecordingResponseInfo, 268),
        LIST_SIZE(StreamingResponseInfo, 64, 17160),
        LIST_SIZE(StartRecordingResponseInfo, 64, 17160),
        SIZE(StartThumbnailRequestInfo, 16), OFFSET(StartThumbnailRequestInfo, udpPort, 4),
        OFFSET(StartThumbnailRequestInfo, sizeFactor, 8), OFFSET(StartThumbnailRequestInfo, thumbnailFps, 12),
        SIZE(SetLutRequestInfo, 16656), OFFSET(SetLutRequestInfo, entries, 264),
        LIST_SIZE(uint32_t, 4096, 16392),
        SIZE(SetPersistentIpRequestInfo, 40), OFFSET(SetPersistentIpRequestInfo, reserved, 36),
        SIZE(GetCurrentTimestampResponseInfo, 16), OFFSET(GetCurrentTimestampResponseInfo, error, 4),
        OFFSET(GetCurrentTimestampResponseInfo, timestamp, 8),

        // Recording, playback, export, pipeline
        SIZE(CommonRecordingInfo, 32), OFFSET(CommonRecordingInfo, recordingTimestamp, 4),
        SIZE(FileSavingStartInfo, 1040), ALIGN(FileSavingStartInfo, 8),
        OFFSET(FileSavingStartInfo, writeType, 1032),
        LIST_SIZE(char[256], 4, 1032),
        SIZE(NvencSettings, 276), OFFSET(NvencSettings, outputPath, 20),
        SIZE(PluginParameterValue, 516), OFFSET(PluginParameterValue, type, 256),
        OFFSET(PluginParameterValue, value, 260), LIST_SIZE(PluginParameterValue, 8, 4136),
        SIZE(PluginTaskSettings, 4392), OFFSET(PluginTaskSettings, parameters, 256),
        SIZE(CudaTaskInfo, 4400), ALIGN(CudaTaskInfo, 8), OFFSET(CudaTaskInfo, taskType, 4),
        OFFSET(CudaTaskInfo, settings, 8),
        SIZE(RecordingTaskInfo, 4408), ALIGN(RecordingTaskInfo, 8), OFFSET(RecordingTaskInfo, fileSaving, 8),
        OFFSET(RecordingTaskInfo, cudaTask, 8), LIST_SIZE(RecordingTaskInfo, 2, 8824),
        SIZE(StartRecordingRequestInfo, 8880), ALIGN(StartRecordingRequestInfo, 8),
        OFFSET(StartRecordingRequestInfo, common, 24), OFFSET(StartRecordingRequestInfo, tasks, 56),
        LIST_SIZE(StartRecordingRequestInfo, 64, 568328),
        SIZE(RecordingMetadata, 584), OFFSET(RecordingMetadata, cameraVendor, 28),
        OFFSET(RecordingMetadata, cameraModel, 284), OFFSET(RecordingMetadata, height, 540),
        OFFSET(RecordingMetadata, width, 544), OFFSET(RecordingMetadata, pixelFormat, 548),
        OFFSET(RecordingMetadata, averageTimestampDelta, 552), OFFSET(RecordingMetadata, countFrames, 560),
        OFFSET(RecordingMetadata, badFrames, 564), OFFSET(RecordingMetadata, clockHz, 568),
        OFFSET(RecordingMetadata, recordingExtension, 576),
        SIZE(StopRecordingResponseInfo, 592), ALIGN(StopRecordingResponseInfo, 8),
        OFFSET(StopRecordingResponseInfo, metadata, 8), LIST_SIZE(StopRecordingResponseInfo, 64, 37896),
        SIZE(RecordingProgressUpdate, 24), OFFSET(RecordingProgressUpdate, framesToSave, 4),
        OFFSET(RecordingProgressUpdate, framesSaved, 8),
        OFFSET(RecordingProgressUpdate, taskProcessingTime, 16),
        SIZE(GetRecordLimitInfoResponseInfo, 272), OFFSET(GetRecordLimitInfoResponseInfo, result, 12),
        LIST_SIZE(GetRecordLimitInfoResponseInfo, 64, 17416),
        SIZE(SetRecordLimitRequestInfo, 8), LIST_SIZE(SetRecordLimitRequestInfo, 64, 520),
        SIZE(SetRecordLimitResponseInfo, 264), OFFSET(SetRecordLimitResponseInfo, error, 4),
        OFFSET(SetRecordLimitResponseInfo, message, 8), LIST_SIZE(SetRecordLimitResponseInfo, 64, 16904),
        SIZE(GetRecordedFrameRequestInfo, 264), OFFSET(GetRecordedFrameRequestInfo, frameId, 256),
        OFFSET(GetRecordedFrameRequestInfo, imageFactor, 260),
        SIZE(ImageDimensions, 12), OFFSET(ImageDimensions, pixelFormat, 8),
        SIZE(PlaybackSpeedMultiplier, 8),
        SIZE(PlaybackPropertyInfo, 20), OFFSET(PlaybackPropertyInfo, restartFrame, 4),
        OFFSET(PlaybackPropertyInfo, hold, 8), OFFSET(PlaybackPropertyInfo, speed, 12),
        SIZE(PlaybackRequestInvariants, 268), ALIGN(PlaybackRequestInvariants, 4),
        OFFSET(PlaybackRequestInvariants, fileReaderCount, 256),
        OFFSET(PlaybackRequestInvariants, decimation, 260),
        OFFSET(PlaybackRequestInvariants, displayFrameRate, 264),
        SIZE(StartPlaybackRequestInfo, 292), ALIGN(StartPlaybackRequestInfo, 4),
        OFFSET(StartPlaybackRequestInfo, invariants, 4), OFFSET(StartPlaybackRequestInfo, properties, 272),
        SIZE(ChangePlaybackRequestInfo, 24), OFFSET(ChangePlaybackRequestInfo, properties, 4),
        SIZE(ExportImagePaths, 512),
        SIZE(ExportImageRange, 8), LIST_SIZE(ExportImageRange, 12, 104),
        SIZE(ExportJobEntry, 616), ALIGN(ExportJobEntry, 8), OFFSET(ExportJobEntry, ranges, 512),
        LIST_SIZE(ExportJobEntry, 64, 39432),
        SIZE(ExportJob, 39696), ALIGN(ExportJob, 8), OFFSET(ExportJob, entries, 256),
        OFFSET(ExportJob, format, 39688),
        SIZE(ExportError, 516), OFFSET(ExportError, error, 512), LIST_SIZE(ExportError, 64, 33032),
        SIZE(ExportProgressInfo, 24),
        SIZE(ExportProgressResponseInfo, 33064), OFFSET(ExportProgressResponseInfo, errors, 24),
        OFFSET(ExportProgressResponseInfo, moreErrors, 33056),
        SIZE(StartPipelineRequestInfo, 400004), ALIGN(StartPipelineRequestInfo, 4),
        OFFSET(StartPipelineRequestInfo, json, 4),

        // Image packets
        SIZE(THUMBNAIL_HEADER, 2872), ALIGN(THUMBNAIL_HEADER, 8), OFFSET(THUMBNAIL_HEADER, timestamp, 16),
        OFFSET(THUMBNAIL_HEADER, elapsedMs, 24), OFFSET(THUMBNAIL_HEADER, width, 40),
        OFFSET(THUMBNAIL_HEADER, decimation, 48), OFFSET(THUMBNAIL_HEADER, imageBytes, 56),
        OFFSET(THUMBNAIL_HEADER, packetCount, 64), OFFSET(THUMBNAIL_HEADER, overlay, 68),
        SIZE(THUMBNAIL_OVERLAY, 2804), OFFSET(THUMBNAIL_OVERLAY, count, 2800),
        SIZE(THUMBNAIL_OVERLAY_ENTRY, 280), OFFSET(THUMBNAIL_OVERLAY_ENTRY, colour, 256),
        OFFSET(THUMBNAIL_OVERLAY_ENTRY, lineWidth, 260), OFFSET(THUMBNAIL_OVERLAY_ENTRY, x, 264),
        OFFSET(THUMBNAIL_OVERLAY_ENTRY, boxHeight, 276),
        SIZE(THUMBNAIL_DATA_PACKET, 8024), ALIGN(THUMBNAIL_DATA_PACKET, 8),
        OFFSET(THUMBNAIL_DATA_PACKET, frameId, 8), OFFSET(THUMBNAIL_DATA_PACKET, packetIndex, 12),
        OFFSET(THUMBNAIL_DATA_PACKET, length, 16), OFFSET(THUMBNAIL_DATA_PACKET, payload, 24),
        // clang-format on
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run reports every mismatching figure
    // instead of stopping at the first.
    for (const auto& c : cases) {
        // The streamed label names the entry, e.g. "sizeof NicInfo", beside the two numbers.
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

#undef SIZE
#undef ALIGN
#undef OFFSET
#undef LIST_SIZE

// Outcome of writing a list's count through the list and reading it back from the record's raw
// bytes.
struct CountCase {
    // Record::list, printed when the count is not where the peer reads it.
    const char* what;
    // Count written through resize: the capacity or 3, whichever is smaller.
    int64_t set;
    // The 8 bytes at the peer's offset, held as a 64-bit value to match the 8-byte count seen in
    // the list sizes above.
    int64_t found;
};

// Sets a list's count through the list and reads back what a peer finds at the offset in the record.
template <class Record, class ListType>
CountCase countCase(const char* what, ListType Record::*list, std::size_t offset) {
    // The record lives on the heap because several checked here run to tens of kilobytes, up to
    // 66576 bytes for SystemMessageResponseInfo.
    auto record = std::make_unique<Record>();
    // At most 3 keeps the count nonzero, so it differs from a fresh record's zero, yet never above
    // the capacity, where resize throws; StartRecordingRequestInfo::tasks holds only 2
    // RecordingTaskInfo slots, so it is set to 2.
    const std::size_t count = ListType::capacity() < 3 ? ListType::capacity() : 3;
    ((*record).*list).resize(count);
    // fieldAt reads the 8 bytes at the given offset of the record's byte image, the place a peer
    // parsing the bytes looks, so the check does not go through the list's own accessors.
    return {what, static_cast<int64_t>(count), wiretest::fieldAt(wiretest::bytesOf(*record), offset, 8)};
}

// Stringizes the label and passes a pointer to the list member, from which countCase deduces both
// the record type and the list type.
#define COUNT_AT(Record, list, offset) countCase(#Record "::" #list, &Record::list, offset)

// The size checks alone do not say where inside a list its count is stored; this places each count
// at an absolute offset in its record.
TEST(RecordLayout, ListCountsSitWhereThePeerReadsThem) {
    // Each offset is the list's start plus its slot bytes, rounded up to 8: PluginInfo::inputs
    // begins at 27280 with 8 × 260 = 2080 slot bytes, giving 29360, and
    // StartRecordingRequestInfo::tasks begins at 56 with 2 × 4408 = 8816, giving 8872.
    const CountCase cases[] = {
        COUNT_AT(ServerHostInfo, numaNodes, 33128),
        COUNT_AT(SystemDeviceInfo, nics, 3200),
        COUNT_AT(SystemDeviceInfo, storageDevices, 39048),
        COUNT_AT(SystemDeviceInfo, gpus, 40272),
        COUNT_AT(SystemStatus, cameras, 4096),
        COUNT_AT(FirmwareUpdateRequestInfo, cameras, 520),
        COUNT_AT(FirmwareUpdateResponseInfo, results, 776),
        COUNT_AT(PluginInfo, parameters, 27272),
        COUNT_AT(PluginInfo, inputs, 29360),
        COUNT_AT(PluginInfo, outputs, 31448),
        COUNT_AT(PluginParameterInfo, options, 3336),
        COUNT_AT(SystemMessageResponseInfo, messages, 66560),
        COUNT_AT(SetParametersRequestInfo, parameters, 9472),
        COUNT_AT(SetParametersResponseInfo, invalidParameters, 4104),
        COUNT_AT(BroadcastParametersRequestInfo, parameters, 9728),
        COUNT_AT(GetParametersRequestInfo, names, 840),
        COUNT_AT(SetLutRequestInfo, entries, 16648),
        COUNT_AT(FileSavingStartInfo, paths, 1024),
        COUNT_AT(PluginTaskSettings, parameters, 4384),
        COUNT_AT(StartRecordingRequestInfo, tasks, 8872),
        COUNT_AT(ExportJobEntry, ranges, 608),
        COUNT_AT(ExportJob, entries, 39680),
        COUNT_AT(ExportProgressResponseInfo, errors, 33048),
    };
    for (const auto& c : cases) {
        // Compares the value read from the bytes with the value written, labelled with
        // Record::list.
        EXPECT_EQ(c.found, c.set) << c.what;
    }
}

#undef COUNT_AT

} // namespace
