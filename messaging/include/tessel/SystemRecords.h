#pragma once
// Records of the system requests: host information, device snapshot, status, storage and RAM disks,
// adapter configuration, file transfer, directory deletion, firmware updates, plug-ins, system messages.

#include "tessel/CommonRecords.h"

#include <cstddef>
#include <cstdint>

// One NUMA node: the logical processors that belong to it, in increasing order.
struct NumaNodeInfo {
    uint32_t coreIds[1024] = {};
    uint64_t count = 0;
};
static_assert(sizeof(NumaNodeInfo) == 4104 && alignof(NumaNodeInfo) == 8);
static_assert(offsetof(NumaNodeInfo, count) == 4096);
static_assert(tessel::isWireRecord<NumaNodeInfo> && tessel::hasNoHiddenPadding<NumaNodeInfo>);

namespace tessel {

inline constexpr std::size_t kMaxNumaNodes = 8;

// Reply of GET_SYS_INFO.
struct ServerHostInfo {
    char sdkVersion[14] = {};
    char sdkRuntimeVersion[14] = {};
    uint8_t reserved[4] = {};
    char homeDirectory[256] = {};
    bool isUnix = false;
    uint8_t pad0[3] = {};
    int32_t coreCount = 0;
    StaticVector<NumaNodeInfo, kMaxNumaNodes> numaNodes;
    bool cudaDetected = false;
    uint8_t pad1[7] = {};
};
static_assert(sizeof(ServerHostInfo) == 33144);
static_assert(offsetof(ServerHostInfo, sdkRuntimeVersion) == 14);
static_assert(offsetof(ServerHostInfo, homeDirectory) == 32);
static_assert(offsetof(ServerHostInfo, isUnix) == 288);
static_assert(offsetof(ServerHostInfo, coreCount) == 292);
static_assert(offsetof(ServerHostInfo, numaNodes) == 296);
static_assert(offsetof(ServerHostInfo, cudaDetected) == 33136);
static_assert(isWireRecord<ServerHostInfo> && hasNoHiddenPadding<ServerHostInfo>);

// One network adapter. Adapters the system lists itself leave NUMA node and temperature unknown (-1).
struct NicInfo {
    char name[128] = {};
    char mac[18] = {};
    uint8_t pad0[2] = {};
    int32_t vendorId = 0;
    char ip[16] = {};
    char netmask[16] = {};
    int32_t mtu = 0; // including the 14-byte Ethernet header
    bool isUp = false;
    bool isZytNic = false;
    uint8_t pad1[2] = {};
    int32_t numaNode = -1;
    int32_t temp = -1;
};
static_assert(sizeof(NicInfo) == 200 && alignof(NicInfo) == 4);
static_assert(offsetof(NicInfo, mac) == 128);
static_assert(offsetof(NicInfo, vendorId) == 148);
static_assert(offsetof(NicInfo, ip) == 152);
static_assert(offsetof(NicInfo, netmask) == 168);
static_assert(offsetof(NicInfo, mtu) == 184);
static_assert(offsetof(NicInfo, isUp) == 188);
static_assert(offsetof(NicInfo, isZytNic) == 189);
static_assert(offsetof(NicInfo, numaNode) == 192);
static_assert(offsetof(NicInfo, temp) == 196);
static_assert(isWireRecord<NicInfo> && hasNoHiddenPadding<NicInfo>);

// One volume; also the body of the mount, unmount and format requests, which select it by `device`.
struct StorageDeviceMount {
    char device[256] = {};
    char fsType[64] = {};
    char mountPoint[256] = {};
    bool isMounted = false;
    bool isFormatted = false;
    char partitionTypeName[256] = {};
    char partitionCustomLabel[256] = {};
};
static_assert(sizeof(StorageDeviceMount) == 1090 && alignof(StorageDeviceMount) == 1);
static_assert(offsetof(StorageDeviceMount, fsType) == 256);
static_assert(offsetof(StorageDeviceMount, mountPoint) == 320);
static_assert(offsetof(StorageDeviceMount, isMounted) == 576);
static_assert(offsetof(StorageDeviceMount, isFormatted) == 577);
static_assert(offsetof(StorageDeviceMount, partitionTypeName) == 578);
static_assert(offsetof(StorageDeviceMount, partitionCustomLabel) == 834);
static_assert(isWireRecord<StorageDeviceMount> && hasNoHiddenPadding<StorageDeviceMount>);

// Space of a volume in MiB, rounded down.
struct StorageDeviceUsage {
    uint64_t freeSpace = 0;
    uint64_t totalSpace = 0;
};
static_assert(sizeof(StorageDeviceUsage) == 16);
static_assert(offsetof(StorageDeviceUsage, totalSpace) == 8);
static_assert(isWireRecord<StorageDeviceUsage> && hasNoHiddenPadding<StorageDeviceUsage>);

} // namespace tessel

// One usable volume of the device snapshot. Drive temperatures are not measured: `temp` stays -1.
struct StorageDeviceInfo {
    tessel::StorageDeviceMount mount;
    uint8_t pad0[6] = {};
    tessel::StorageDeviceUsage usage;
    int32_t temp = -1;
    uint8_t pad1[4] = {};
};
static_assert(sizeof(StorageDeviceInfo) == 1120 && alignof(StorageDeviceInfo) == 8);
static_assert(offsetof(StorageDeviceInfo, usage) == 1096);
static_assert(offsetof(StorageDeviceInfo, temp) == 1112);
static_assert(tessel::isWireRecord<StorageDeviceInfo> && tessel::hasNoHiddenPadding<StorageDeviceInfo>);

// One CUDA device. The UUID fills bytes 268..283; the int32 after it is not filled by the server and stays
// -1 (the client reads it as the device's NUMA node, -1 meaning unknown).
struct GpuDeviceInfo {
    int32_t id = 0;
    char name[256] = {};
    int32_t computeMajor = 0;
    int32_t computeMinor = 0;
    uint8_t uuid[16] = {};
    int32_t reserved = -1;
    uint64_t freeMemory = 0;  // MiB; 0 when it cannot be read
    uint64_t totalMemory = 0; // MiB
};
static_assert(sizeof(GpuDeviceInfo) == 304 && alignof(GpuDeviceInfo) == 8);
static_assert(offsetof(GpuDeviceInfo, name) == 4);
static_assert(offsetof(GpuDeviceInfo, computeMajor) == 260);
static_assert(offsetof(GpuDeviceInfo, computeMinor) == 264);
static_assert(offsetof(GpuDeviceInfo, uuid) == 268);
static_assert(offsetof(GpuDeviceInfo, reserved) == 284);
static_assert(offsetof(GpuDeviceInfo, freeMemory) == 288);
static_assert(offsetof(GpuDeviceInfo, totalMemory) == 296);
static_assert(tessel::isWireRecord<GpuDeviceInfo> && tessel::hasNoHiddenPadding<GpuDeviceInfo>);

namespace tessel {

inline constexpr std::size_t kMaxNics = 16;
inline constexpr std::size_t kMaxStorageDevices = 32;
inline constexpr std::size_t kMaxGpus = 4;

// Reply of GET_SYSTEM_DEVICES: the snapshot the System Status thread rebuilds once a cycle.
struct SystemDeviceInfo {
    StaticVector<NicInfo, kMaxNics> nics;
    StaticVector<StorageDeviceInfo, kMaxStorageDevices> storageDevices;
    StaticVector<GpuDeviceInfo, kMaxGpus> gpus;
    uint32_t freeDriveLetters = 0; // bit i: drive letter 'A' + i is free
    uint8_t pad0[4] = {};
};
static_assert(sizeof(StaticVector<NicInfo, kMaxNics>) == 3208);
static_assert(sizeof(StaticVector<StorageDeviceInfo, kMaxStorageDevices>) == 35848);
static_assert(sizeof(StaticVector<GpuDeviceInfo, kMaxGpus>) == 1224);
static_assert(sizeof(SystemDeviceInfo) == 40288);
static_assert(offsetof(SystemDeviceInfo, storageDevices) == 3208);
static_assert(offsetof(SystemDeviceInfo, gpus) == 39056);
static_assert(offsetof(SystemDeviceInfo, freeDriveLetters) == 40280);
static_assert(isWireRecord<SystemDeviceInfo> && hasNoHiddenPadding<SystemDeviceInfo>);

// Reply of GET_FORMAT_STORAGE_DEVICE_PROGRESS.
struct StorageDeviceFormatProgress {
    Result result;
    StorageDeviceMount device;
    bool inProgress = false;
    uint8_t pad0[1] = {};
};
static_assert(sizeof(StorageDeviceFormatProgress) == 1352);
static_assert(offsetof(StorageDeviceFormatProgress, device) == 260);
static_assert(offsetof(StorageDeviceFormatProgress, inProgress) == 1350);
static_assert(isWireRecord<StorageDeviceFormatProgress> && hasNoHiddenPadding<StorageDeviceFormatProgress>);

// Body of CREATE_RAMDISK.
struct CreateRamDiskRequest {
    char name[256] = {};
    char mountPoint[256] = {};
    uint32_t sizeMB = 0;
};
static_assert(sizeof(CreateRamDiskRequest) == 516);
static_assert(offsetof(CreateRamDiskRequest, mountPoint) == 256);
static_assert(offsetof(CreateRamDiskRequest, sizeMB) == 512);
static_assert(isWireRecord<CreateRamDiskRequest> && hasNoHiddenPadding<CreateRamDiskRequest>);

// Reply of CREATE_RAMDISK; its error also goes into the reply header.
struct CreateRamDiskResponse {
    StorageDeviceMount device;
    uint8_t pad0[2] = {};
    Error error = GENERAL;
};
static_assert(sizeof(CreateRamDiskResponse) == 1096);
static_assert(offsetof(CreateRamDiskResponse, error) == 1092);
static_assert(isWireRecord<CreateRamDiskResponse> && hasNoHiddenPadding<CreateRamDiskResponse>);

// One camera's entry in the periodic status. The error serials count reports that added to their totals;
// they start at -1 so that the first report is seen as a change.
struct THUMBNAIL_CAMERA_STATUS {
    int32_t cameraId = 0;
    uint8_t reserved[4] = {};
    bool isOpen = false;
    uint8_t pad0[3] = {};
    int32_t ptpStatus = 0;
    int32_t ptpOffsetNs = 0x0FFFFFFF; // not known
    int32_t sensorTemperature = -1;
    uint64_t frameInterval10thUs = 0;
    int32_t streamKbps = 0;
    int32_t previewKbps = 0;
    int32_t droppedFrames = 0;
    int32_t missedFrames = 0;
    int32_t writeErrors = 0;
    int32_t droppedFramesSerial = -1;
    int32_t missedFramesSerial = -1;
    int32_t writeErrorsSerial = -1;
};
static_assert(sizeof(THUMBNAIL_CAMERA_STATUS) == 64);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, isOpen) == 8);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, ptpStatus) == 12);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, ptpOffsetNs) == 16);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, sensorTemperature) == 20);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, frameInterval10thUs) == 24);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, streamKbps) == 32);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, droppedFrames) == 40);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, droppedFramesSerial) == 52);
static_assert(offsetof(THUMBNAIL_CAMERA_STATUS, writeErrorsSerial) == 60);
static_assert(isWireRecord<THUMBNAIL_CAMERA_STATUS> && hasNoHiddenPadding<THUMBNAIL_CAMERA_STATUS>);

// Reply of GET_TARN_STATUS.
struct SystemStatus {
    StaticVector<THUMBNAIL_CAMERA_STATUS, kMaxCameras> cameras;
    int32_t cpuUsage = 0; // percent
    uint8_t pad0[4] = {};
    uint64_t memoryAvailable = 0; // MiB
    uint64_t memoryTotal = 0;     // MiB
};
static_assert(sizeof(StaticVector<THUMBNAIL_CAMERA_STATUS, kMaxCameras>) == 4104);
static_assert(sizeof(SystemStatus) == 4128);
static_assert(offsetof(SystemStatus, cpuUsage) == 4104);
static_assert(offsetof(SystemStatus, memoryAvailable) == 4112);
static_assert(offsetof(SystemStatus, memoryTotal) == 4120);
static_assert(isWireRecord<SystemStatus> && hasNoHiddenPadding<SystemStatus>);

struct SetNicConfigRequest {
    char name[128] = {};
    char ip[16] = {};
    char netmask[16] = {};
    uint32_t mtu = 0;
};
static_assert(sizeof(SetNicConfigRequest) == 164);
static_assert(offsetof(SetNicConfigRequest, ip) == 128);
static_assert(offsetof(SetNicConfigRequest, netmask) == 144);
static_assert(offsetof(SetNicConfigRequest, mtu) == 160);
static_assert(isWireRecord<SetNicConfigRequest> && hasNoHiddenPadding<SetNicConfigRequest>);

struct SetNicConfigResponse {
    Error error = GENERAL;
    SetNicConfigRequest request;
};
static_assert(sizeof(SetNicConfigResponse) == 168);
static_assert(offsetof(SetNicConfigResponse, request) == 4);
static_assert(isWireRecord<SetNicConfigResponse> && hasNoHiddenPadding<SetNicConfigResponse>);

// Body of SET_NIC_CONFIG and its reply, one response per request entry in the same order.
using SetNicConfigRequestList = StaticVector<SetNicConfigRequest, 64>;
using SetNicConfigResponseList = StaticVector<SetNicConfigResponse, 64>;
static_assert(sizeof(SetNicConfigRequestList) == 10504);
static_assert(sizeof(SetNicConfigResponseList) == 10760);

} // namespace tessel

// Body of TRANSFER_FILE; exactly `size` bytes of file content follow it on the connection.
struct FileTransferInfo {
    uint64_t size = 0;
    char fileName[256] = {}; // without directory
    uint32_t checksum = 0;   // Adler-32 of the bytes that follow
    uint8_t pad0[4] = {};
};
static_assert(sizeof(FileTransferInfo) == 272);
static_assert(offsetof(FileTransferInfo, fileName) == 8);
static_assert(offsetof(FileTransferInfo, checksum) == 264);
static_assert(tessel::isWireRecord<FileTransferInfo> && tessel::hasNoHiddenPadding<FileTransferInfo>);

namespace tessel {

inline constexpr std::size_t kMaxDeletePaths = 24;

struct DeletePathRequestInfo {
    char path[256] = {};
};
static_assert(sizeof(DeletePathRequestInfo) == 256);
static_assert(isWireRecord<DeletePathRequestInfo> && hasNoHiddenPadding<DeletePathRequestInfo>);

struct DeletePathResponseInfo {
    char path[256] = {};
    Error error = GENERAL;
};
static_assert(sizeof(DeletePathResponseInfo) == 260);
static_assert(offsetof(DeletePathResponseInfo, error) == 256);
static_assert(isWireRecord<DeletePathResponseInfo> && hasNoHiddenPadding<DeletePathResponseInfo>);

static_assert(sizeof(StaticVector<DeletePathRequestInfo, kMaxDeletePaths>) == 6152);
static_assert(sizeof(StaticVector<DeletePathResponseInfo, kMaxDeletePaths>) == 6248);

// Kind of file a camera update installs; other values are refused.
enum FirmwareUpdateType : int32_t {
    FIRMWARE_IMAGE = 0,
    FIRMWARE_XML = 1, // camera description file
};

struct FirmwareFileInfo {
    FirmwareUpdateType type = FIRMWARE_IMAGE;
    char path[256] = {}; // file on the server
};
static_assert(sizeof(FirmwareFileInfo) == 260 && alignof(FirmwareFileInfo) == 4);
static_assert(offsetof(FirmwareFileInfo, path) == 4);
static_assert(isWireRecord<FirmwareFileInfo> && hasNoHiddenPadding<FirmwareFileInfo>);

} // namespace tessel

// Body of FIRMWARE_UPDATE_START.
struct FirmwareUpdateRequestInfo {
    tessel::FirmwareFileInfo fileInfo;
    uint8_t pad0[4] = {};
    SerialList cameras;
};
static_assert(sizeof(FirmwareUpdateRequestInfo) == 528);
static_assert(offsetof(FirmwareUpdateRequestInfo, cameras) == 264);
static_assert(tessel::isWireRecord<FirmwareUpdateRequestInfo> &&
              tessel::hasNoHiddenPadding<FirmwareUpdateRequestInfo>);

namespace tessel {

// Reply of FIRMWARE_UPDATE_START: one result per requested camera, in request order.
struct FirmwareUpdateResponseInfo {
    FirmwareFileInfo fileInfo;
    uint8_t pad0[4] = {};
    StaticVector<ResponseInfo, kMaxCameras> results;
};
static_assert(sizeof(FirmwareUpdateResponseInfo) == 784);
static_assert(offsetof(FirmwareUpdateResponseInfo, results) == 264);
static_assert(isWireRecord<FirmwareUpdateResponseInfo> && hasNoHiddenPadding<FirmwareUpdateResponseInfo>);

// Reply of UPDATE_CHECK: one camera's update state.
struct FirmwareUpdateStatus {
    int32_t inProgress = 0; // 1 while an update runs
    int32_t progress = 0;   // percent
    Error error = GENERAL;
    char message[256] = {};
};
static_assert(sizeof(FirmwareUpdateStatus) == 268);
static_assert(offsetof(FirmwareUpdateStatus, error) == 8);
static_assert(offsetof(FirmwareUpdateStatus, message) == 12);
static_assert(isWireRecord<FirmwareUpdateStatus> && hasNoHiddenPadding<FirmwareUpdateStatus>);

} // namespace tessel

// One parameter a GPU task plug-in declares. `value` holds the text (types 0 and 3) or, in its first four
// bytes, an int32 (type 1), a float (type 2) or the selected option's index (type 4).
struct PluginParameterInfo {
    int32_t type = 0; // 0 text, 1 integer, 2 floating point, 3 path, 4 options
    char name[256] = {};
    char tooltip[256] = {};
    char value[256] = {};
    uint8_t pad0[4] = {};
    tessel::StaticVector<char[256], 10> options; // type 4 only
};
static_assert(sizeof(tessel::StaticVector<char[256], 10>) == 2568);
static_assert(sizeof(PluginParameterInfo) == 3344 && alignof(PluginParameterInfo) == 8);
static_assert(offsetof(PluginParameterInfo, name) == 4);
static_assert(offsetof(PluginParameterInfo, tooltip) == 260);
static_assert(offsetof(PluginParameterInfo, value) == 516);
static_assert(offsetof(PluginParameterInfo, options) == 776);
static_assert(tessel::isWireRecord<PluginParameterInfo> && tessel::hasNoHiddenPadding<PluginParameterInfo>);

// One input or output a GPU task plug-in declares.
struct PluginIoParameterInfo {
    int32_t type = 0; // 0 camera frame, 1 list of bounding boxes
    char name[256] = {};
};
static_assert(sizeof(PluginIoParameterInfo) == 260);
static_assert(offsetof(PluginIoParameterInfo, name) == 4);
static_assert(tessel::isWireRecord<PluginIoParameterInfo> &&
              tessel::hasNoHiddenPadding<PluginIoParameterInfo>);

namespace tessel {

inline constexpr std::size_t kMaxPlugins = 16;
inline constexpr std::size_t kMaxPluginParameters = 8;

// One GPU task plug-in; the client offers it when it is both loaded and compatible.
struct PluginInfo {
    char name[256] = {};
    bool isLoaded = false;
    bool isCompatible = false;
    char apiVersion[256] = {};
    bool hasOutputs = false;
    uint8_t pad0[5] = {};
    StaticVector<PluginParameterInfo, kMaxPluginParameters> parameters;
    StaticVector<PluginIoParameterInfo, kMaxPluginParameters> inputs;
    StaticVector<PluginIoParameterInfo, kMaxPluginParameters> outputs;
};
static_assert(sizeof(StaticVector<PluginParameterInfo, kMaxPluginParameters>) == 26760);
static_assert(sizeof(StaticVector<PluginIoParameterInfo, kMaxPluginParameters>) == 2088);
static_assert(sizeof(PluginInfo) == 31456 && alignof(PluginInfo) == 8);
static_assert(offsetof(PluginInfo, isLoaded) == 256);
static_assert(offsetof(PluginInfo, isCompatible) == 257);
static_assert(offsetof(PluginInfo, apiVersion) == 258);
static_assert(offsetof(PluginInfo, hasOutputs) == 514);
static_assert(offsetof(PluginInfo, parameters) == 520);
static_assert(offsetof(PluginInfo, inputs) == 27280);
static_assert(offsetof(PluginInfo, outputs) == 29368);
static_assert(isWireRecord<PluginInfo> && hasNoHiddenPadding<PluginInfo>);

// Reply of GET_PLUGINS.
static_assert(sizeof(StaticVector<PluginInfo, kMaxPlugins>) == 503304);

inline constexpr std::size_t kMaxSystemMessages = 256;

} // namespace tessel

// Reply of GET_SYSTEM_MESSAGES.
struct SystemMessageResponseInfo {
    tessel::StaticVector<tessel::SystemMessage, tessel::kMaxSystemMessages> messages;
    bool moreAvailable = false; // further messages wait in the queue
    uint8_t pad0[7] = {};
};
static_assert(sizeof(tessel::StaticVector<tessel::SystemMessage, tessel::kMaxSystemMessages>) == 66568);
static_assert(sizeof(SystemMessageResponseInfo) == 66576);
static_assert(offsetof(SystemMessageResponseInfo, moreAvailable) == 66568);
static_assert(tessel::isWireRecord<SystemMessageResponseInfo> &&
              tessel::hasNoHiddenPadding<SystemMessageResponseInfo>);
