#pragma once
// Records of the camera requests: discovery, IP assignment, opening, capabilities, GenICam parameters,
// streaming, thumbnails, look-up tables, persistent IP and the camera clock.

#include "tessel/CommonRecords.h"

#include <cstddef>
#include <cstdint>

namespace tessel {

// Body of FORCE_UNOPENED_CAMERA_IP; also the head of a discovered camera.
struct CameraIpInfo {
    serial_id_t serial = 0;
    char ip[16] = {};
    char mask[16] = {};
};
static_assert(sizeof(CameraIpInfo) == 36);
static_assert(offsetof(CameraIpInfo, ip) == 4);
static_assert(offsetof(CameraIpInfo, mask) == 20);
static_assert(isWireRecord<CameraIpInfo> && hasNoHiddenPadding<CameraIpInfo>);

// One camera the server found on its adapters; a list of them answers GET_CAMERA_CONFIG.
struct CameraDiscoveryInfo {
    CameraIpInfo camera;
    char modelName[32] = {};
    char nicName[128] = {};
    char macAddress[18] = {};
    uint8_t pad0[2] = {};
};
static_assert(sizeof(CameraDiscoveryInfo) == 216);
static_assert(offsetof(CameraDiscoveryInfo, modelName) == 36);
static_assert(offsetof(CameraDiscoveryInfo, nicName) == 68);
static_assert(offsetof(CameraDiscoveryInfo, macAddress) == 196);
static_assert(isWireRecord<CameraDiscoveryInfo> && hasNoHiddenPadding<CameraDiscoveryInfo>);
static_assert(sizeof(StaticVector<CameraDiscoveryInfo, kMaxCameras>) == 13832);

// How the server opens and runs one camera.
struct CAMERA_CONFIGURATION {
    int32_t streamCpu = 0;
    int32_t thumbnailCpu = 0;
    int32_t saveCpu = 0; // first frame-saver CPU, also given to the encoder and plug-in handlers
    bool reorderLines = true;
    uint8_t pad0[3] = {};
    int32_t gpuDeviceId = -1; // none
    bool gpuDirect = true;    // frames reach the GPU without the staging ring
    uint8_t pad1[3] = {};
    int32_t ringBufferFactor = 0;
    char xmlPath[256] = {}; // empty: the description stored in the camera
};
static_assert(sizeof(CAMERA_CONFIGURATION) == 284 && alignof(CAMERA_CONFIGURATION) == 4);
static_assert(offsetof(CAMERA_CONFIGURATION, reorderLines) == 12);
static_assert(offsetof(CAMERA_CONFIGURATION, gpuDeviceId) == 16);
static_assert(offsetof(CAMERA_CONFIGURATION, gpuDirect) == 20);
static_assert(offsetof(CAMERA_CONFIGURATION, ringBufferFactor) == 24);
static_assert(offsetof(CAMERA_CONFIGURATION, xmlPath) == 28);
static_assert(isWireRecord<CAMERA_CONFIGURATION> && hasNoHiddenPadding<CAMERA_CONFIGURATION>);

// Body of OPEN_CAMERA.
struct OpenCameraRequestInfo {
    serial_id_t serial = 0;
    CAMERA_CONFIGURATION configuration;
};
static_assert(sizeof(OpenCameraRequestInfo) == 288);
static_assert(offsetof(OpenCameraRequestInfo, configuration) == 4);
static_assert(isWireRecord<OpenCameraRequestInfo> && hasNoHiddenPadding<OpenCameraRequestInfo>);
static_assert(sizeof(StaticVector<OpenCameraRequestInfo, kMaxCameras>) == 18440);

// Reply of OPEN_CAMERA; the sensor's size is 0 while the camera is not open.
struct OpenCameraResponseInfo {
    Result result;
    serial_id_t serial = 0;
    int32_t maxHeight = 0;
    int32_t maxWidth = 0;
};
static_assert(sizeof(OpenCameraResponseInfo) == 272 && alignof(OpenCameraResponseInfo) == 4);
static_assert(offsetof(OpenCameraResponseInfo, serial) == 260);
static_assert(offsetof(OpenCameraResponseInfo, maxHeight) == 264);
static_assert(offsetof(OpenCameraResponseInfo, maxWidth) == 268);
static_assert(isWireRecord<OpenCameraResponseInfo> && hasNoHiddenPadding<OpenCameraResponseInfo>);
static_assert(sizeof(StaticVector<OpenCameraResponseInfo, kMaxCameras>) == 17416);

// Reply of GET_CAMERA_CAPS; its error also goes into the reply header.
struct CameraCapsResponseInfo {
    Error error = GENERAL;
    serial_id_t serial = 0;
    bool supportsLineReorder = false;
    uint8_t pad0[3] = {};
};
static_assert(sizeof(CameraCapsResponseInfo) == 12);
static_assert(offsetof(CameraCapsResponseInfo, serial) == 4);
static_assert(offsetof(CameraCapsResponseInfo, supportsLineReorder) == 8);
static_assert(isWireRecord<CameraCapsResponseInfo> && hasNoHiddenPadding<CameraCapsResponseInfo>);

} // namespace tessel

enum PARAM_DATA_TYPE : int32_t {
    ParamTypeUnsupported = -1,
    ParamTypeUInt32 = 0,
    ParamTypeInt32 = 1,
    ParamTypeBoolean = 2,
    ParamTypeCommand = 3,
    ParamTypeFloat = 4,
    ParamTypeString = 5,
    ParamTypeEnumeration = 6,
    ParamTypeEnumEntry = 7,
    ParamTypeCategory = 8,
};

namespace tessel {

// GenICam access modes a parameter reports.
enum ParameterAccessMode : int32_t {
    ACCESS_NOT_IMPLEMENTED = 0,
    ACCESS_NOT_AVAILABLE = 1,
    ACCESS_WRITE_ONLY = 2,
    ACCESS_READ_ONLY = 3,
    ACCESS_READ_WRITE = 4,
};

// One GenICam parameter of a camera. `value` holds a uint32, an int32, a bool in its first byte or a
// NUL-terminated text, by `dataType`. The integer range (`min`, `max`, `inc`, read as int32 for
// ParamTypeInt32) and an enumeration's entry names (`enumRange`) share the same bytes: an enumeration
// has no numeric range, and the record keeps the size both sides were built with.
struct CAMERA_PARAMETER {
    char name[32] = {};
    char displayName[32] = {};
    PARAM_DATA_TYPE dataType = ParamTypeUnsupported;
    char value[64] = {};
    int32_t accessMode = ACCESS_NOT_AVAILABLE;
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#pragma clang diagnostic ignored "-Wnested-anon-types"
#endif
    union {
        __extension__ struct {
            uint32_t min;
            uint32_t max;
            uint32_t inc;
        };
        char enumRange[192] = {};
    };
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    bool isCachable = true;
    char category[32] = {};
    uint8_t pad0[3] = {};

    bool isWritable() const noexcept {
        return accessMode == ACCESS_WRITE_ONLY || accessMode == ACCESS_READ_WRITE;
    }
};
static_assert(sizeof(CAMERA_PARAMETER) == 364 && alignof(CAMERA_PARAMETER) == 4);
static_assert(offsetof(CAMERA_PARAMETER, displayName) == 32);
static_assert(offsetof(CAMERA_PARAMETER, dataType) == 64);
static_assert(offsetof(CAMERA_PARAMETER, value) == 68);
static_assert(offsetof(CAMERA_PARAMETER, accessMode) == 132);
static_assert(offsetof(CAMERA_PARAMETER, min) == 136);
static_assert(offsetof(CAMERA_PARAMETER, max) == 140);
static_assert(offsetof(CAMERA_PARAMETER, inc) == 144);
static_assert(offsetof(CAMERA_PARAMETER, enumRange) == 136);
static_assert(offsetof(CAMERA_PARAMETER, isCachable) == 328);
static_assert(offsetof(CAMERA_PARAMETER, category) == 329);
static_assert(isWireRecord<CAMERA_PARAMETER>);

// Parameters travel in requests of at most this many records; the client splits longer lists.
inline constexpr std::size_t kMaxParametersPerRequest = 26;
// The most parameter records GET_PARAMETER_LIST sends after its reply.
inline constexpr std::size_t kMaxParameterListRecords = 300;

static_assert(sizeof(StaticVector<CAMERA_PARAMETER, kMaxParametersPerRequest>) == 9472);

} // namespace tessel

// Body of SET_PARAMETERS.
struct SetParametersRequestInfo {
    tessel::serial_id_t serial = 0;
    uint8_t pad0[4] = {};
    tessel::StaticVector<tessel::CAMERA_PARAMETER, tessel::kMaxParametersPerRequest> parameters;
};
static_assert(sizeof(SetParametersRequestInfo) == 9480);
static_assert(offsetof(SetParametersRequestInfo, parameters) == 8);
static_assert(tessel::isWireRecord<SetParametersRequestInfo>);

namespace tessel {

// Reply of SET_PARAMETERS. `invalidParameters` names the other parameters the camera reported as changed
// while the list was set, so that the client reads them again.
struct SetParametersResponseInfo {
    Error error = GENERAL;
    uint8_t pad0[4] = {};
    StaticVector<char[32], 128> invalidParameters;
};
static_assert(sizeof(StaticVector<char[32], 128>) == 4104);
static_assert(sizeof(SetParametersResponseInfo) == 4112);
static_assert(offsetof(SetParametersResponseInfo, invalidParameters) == 8);
static_assert(isWireRecord<SetParametersResponseInfo> && hasNoHiddenPadding<SetParametersResponseInfo>);
// Reply of SET_PARAMETERS_BROADCAST, one entry per listed camera.
static_assert(sizeof(StaticVector<SetParametersResponseInfo, kMaxCameras>) == 263176);

} // namespace tessel

// Body of SET_PARAMETERS_BROADCAST.
struct BroadcastParametersRequestInfo {
    SerialList cameras;
    tessel::StaticVector<tessel::CAMERA_PARAMETER, tessel::kMaxParametersPerRequest> parameters;
};
static_assert(sizeof(BroadcastParametersRequestInfo) == 9736);
static_assert(offsetof(BroadcastParametersRequestInfo, parameters) == 264);
static_assert(tessel::isWireRecord<BroadcastParametersRequestInfo>);

// Body of GET_PARAMETERS.
struct GetParametersRequestInfo {
    tessel::serial_id_t serial = 0;
    uint8_t pad0[4] = {};
    tessel::StaticVector<char[32], tessel::kMaxParametersPerRequest> names;
};
static_assert(sizeof(tessel::StaticVector<char[32], tessel::kMaxParametersPerRequest>) == 840);
static_assert(sizeof(GetParametersRequestInfo) == 848);
static_assert(offsetof(GetParametersRequestInfo, names) == 8);
static_assert(tessel::isWireRecord<GetParametersRequestInfo> &&
              tessel::hasNoHiddenPadding<GetParametersRequestInfo>);

// One entry of the GET_PARAMETERS reply, per requested name in request order.
struct GetParameterResponseInfo {
    tessel::Error error = tessel::GENERAL;
    tessel::CAMERA_PARAMETER parameter;
};
static_assert(sizeof(GetParameterResponseInfo) == 368);
static_assert(offsetof(GetParameterResponseInfo, parameter) == 4);
static_assert(tessel::isWireRecord<GetParameterResponseInfo>);
static_assert(sizeof(tessel::StaticVector<GetParameterResponseInfo, tessel::kMaxParametersPerRequest>) ==
              9576);

namespace tessel {

// Body of START_STREAMING.
struct StreamingRequestInfo {
    serial_id_t serial = 0;
    bool hasGateTime = false; // false: a PTP-gated start uses the camera clock + 100 ms
    uint8_t pad0[3] = {};
    uint64_t gateTime = 0; // ns of the camera clock
    uint16_t frameOffset = 0;
    uint8_t pad1[2] = {};
    int32_t ptpSyncThresholdUs = -1; // none
};
static_assert(sizeof(StreamingRequestInfo) == 24 && alignof(StreamingRequestInfo) == 8);
static_assert(offsetof(StreamingRequestInfo, hasGateTime) == 4);
static_assert(offsetof(StreamingRequestInfo, gateTime) == 8);
static_assert(offsetof(StreamingRequestInfo, frameOffset) == 16);
static_assert(offsetof(StreamingRequestInfo, ptpSyncThresholdUs) == 20);
static_assert(isWireRecord<StreamingRequestInfo> && hasNoHiddenPadding<StreamingRequestInfo>);
static_assert(sizeof(StaticVector<StreamingRequestInfo, kMaxCameras>) == 1544);

// Reply of START_STREAMING.
struct StreamingResponseInfo {
    Result result;
    serial_id_t serial = 0;
    bool ptpGated = false; // the start was set to a PTP gate time
    uint8_t pad0[3] = {};
};
static_assert(sizeof(StreamingResponseInfo) == 268 && alignof(StreamingResponseInfo) == 4);
static_assert(offsetof(StreamingResponseInfo, serial) == 260);
static_assert(offsetof(StreamingResponseInfo, ptpGated) == 264);
static_assert(isWireRecord<StreamingResponseInfo> && hasNoHiddenPadding<StreamingResponseInfo>);
static_assert(sizeof(StaticVector<StreamingResponseInfo, kMaxCameras>) == 17160);

// Reply of START_RECORD: a recording start answers as a streaming start does.
using StartRecordingResponseInfo = StreamingResponseInfo;

} // namespace tessel

// Body of START_THUMBNAIL. The images go to this port at the client's address on the request connection.
struct StartThumbnailRequestInfo {
    tessel::serial_id_t serial = 0;
    uint16_t udpPort = 0;
    uint8_t pad0[2] = {};
    int32_t sizeFactor = 0; // decimation exponent
    int32_t thumbnailFps = 0;
};
static_assert(sizeof(StartThumbnailRequestInfo) == 16);
static_assert(offsetof(StartThumbnailRequestInfo, udpPort) == 4);
static_assert(offsetof(StartThumbnailRequestInfo, sizeFactor) == 8);
static_assert(offsetof(StartThumbnailRequestInfo, thumbnailFps) == 12);
static_assert(tessel::isWireRecord<StartThumbnailRequestInfo> &&
              tessel::hasNoHiddenPadding<StartThumbnailRequestInfo>);

namespace tessel {
inline constexpr std::size_t kMaxLutEntries = 4096;
} // namespace tessel

// Body of SET_LUT: one output value per input value, 1024 or 4096 entries used.
struct SetLutRequestInfo {
    SerialList cameras;
    tessel::StaticVector<uint32_t, tessel::kMaxLutEntries> entries;
};
static_assert(sizeof(tessel::StaticVector<uint32_t, tessel::kMaxLutEntries>) == 16392);
static_assert(sizeof(SetLutRequestInfo) == 16656);
static_assert(offsetof(SetLutRequestInfo, entries) == 264);
static_assert(tessel::isWireRecord<SetLutRequestInfo> && tessel::hasNoHiddenPadding<SetLutRequestInfo>);

// Body of SET_PERSISTENT_IP. The trailing int32 is carried along but has no use.
struct SetPersistentIpRequestInfo {
    tessel::CameraIpInfo camera;
    int32_t reserved = 0;
};
static_assert(sizeof(SetPersistentIpRequestInfo) == 40);
static_assert(offsetof(SetPersistentIpRequestInfo, reserved) == 36);
static_assert(tessel::isWireRecord<SetPersistentIpRequestInfo> &&
              tessel::hasNoHiddenPadding<SetPersistentIpRequestInfo>);

namespace tessel {

// Reply of GET_CURRENT_TIMESTAMP; its error also goes into the reply header.
struct GetCurrentTimestampResponseInfo {
    serial_id_t serial = 0;
    Error error = GENERAL;  // stays GENERAL when the clock could not be latched
    uint64_t timestamp = 0; // camera clock ticks
};
static_assert(sizeof(GetCurrentTimestampResponseInfo) == 16);
static_assert(offsetof(GetCurrentTimestampResponseInfo, error) == 4);
static_assert(offsetof(GetCurrentTimestampResponseInfo, timestamp) == 8);
static_assert(isWireRecord<GetCurrentTimestampResponseInfo> &&
              hasNoHiddenPadding<GetCurrentTimestampResponseInfo>);

} // namespace tessel
