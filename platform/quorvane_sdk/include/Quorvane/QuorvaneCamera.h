#pragma once
// One camera connection: open and close, GenICam parameters, streaming into SDK frame buffers, IP
// configuration and updates (library QuorvaneCamera).
//
// Threads. Calls on one camera object may come from several threads as long as open, close, stream open and
// stream close are not made concurrently with other calls on that object; ZYT_CameraGetFrame and
// ZYT_CameraQueueFrame may run while another thread reads or writes parameters. ZYT_CameraOpenStream starts
// the stream's producer thread on the calling thread, so it runs on the CPUs the caller is allowed at that
// moment. The connection callback runs on the connection's own SDK thread; it must not close the camera.

#include "Quorvane/QuorvaneFrame.h"
#include "Quorvane/QuorvaneGenICam.h"
#include "Quorvane/QuorvaneGigEVision.h"
#include "Quorvane/ZytTypes.h"

#include <cstdint>
#include <memory>

namespace Quorvane {

namespace detail {
class CameraImpl;
}

// Called once when the device stops answering (heartbeat expired, device rebooted or gone).
typedef void (*ConnectionCallBackFunc)(void* context);

// Progress of FirmwareUpgrade and ProgramXML: code 1 started, 2 progress (value in percent), 3 an exception
// on the device (value: its code), 4 finished (value 0 on success, else the device's error). text may be
// null.
typedef void (*UpdateProgressCallBackFunc)(void* context, int32_t code, int32_t value, const char* text);
inline constexpr int32_t ZYT_UPDATE_STARTED = 1;
inline constexpr int32_t ZYT_UPDATE_PROGRESS = 2;
inline constexpr int32_t ZYT_UPDATE_EXCEPTION = 3;
inline constexpr int32_t ZYT_UPDATE_FINISHED = 4;

class CQuorvaneCamera {
public:
    CQuorvaneCamera();
    // Closes the stream and the connection and releases every frame buffer still allocated.
    ~CQuorvaneCamera();
    CQuorvaneCamera(const CQuorvaneCamera&) = delete;
    CQuorvaneCamera& operator=(const CQuorvaneCamera&) = delete;

    // Settings read by ZYT_CameraOpen.
    // Control only: the connection serves parameters, IP configuration, firmware and XML updates; streams are
    // refused and no XML file is loaded.
    bool MaintenanceMode = false;
    // Heartbeats the device may miss in a row before the connection counts as lost.
    uint32_t HeartbeatRetries = 3;
    // Ask the device to resend lost stream packets (a simulated link loses none).
    bool PacketResend = true;
    // CUDA device that frame buffers should live on; -1 host memory. The simulated camera always uses host
    // memory (which is what an emulated GPU reads).
    int32_t GpuDirectDevice = -1;

    // Set by ZYT_CameraOpen: the line-reorder handle when the device's sensor delivers rows out of image
    // order (pass it to ZYT_FrameConvert or CQuorvaneFrame::Convert), null otherwise and after close. Owned
    // by this object.
    CQuorvaneLineReorder* LineReorder = nullptr;
    // CPUs the SDK's conversion threads may use (bit n = CPU n); this implementation converts on the calling
    // thread and keeps the mask for the application.
    uint64_t ConversionCpuMask = 0;

    // The SDK's version text.
    static const char* SDKVersion();

    void SetConnectionCallBackFunc(ConnectionCallBackFunc callback, void* context);
    bool IsConnected() const;
    // The record of the device of the current or last connection (all zero before the first open).
    const GigEVisionDeviceInfo& ConnectedDeviceInfo() const;

    // Node handles; a null handle (DataType() == ZYT_PARAM_NONE) when not connected or no node has that name.
    CQuorvaneGenICamNodeT GetGENiCAMRoot() const;
    CQuorvaneGenICamNodeT GetNodeByName(const char* name) const;
    // Integer value of an enumeration's current entry.
    ZYT_ERROR GetEnumValue(const char* name, int64_t& value) const;

    // The device's stored IP configuration: DHCP on, a persistent address stored, and that address, mask and
    // gateway (0 when none is stored). Works on the device of the current or last connection.
    ZYT_ERROR ReadIpConfigure(bool& dhcpEnabled, bool& persistentEnabled, uint32_t& ipAddress,
                              uint32_t& subnetMask, uint32_t& gateway) const;

    // Blocking updates over the current connection; the file must exist. ZYT_ERR_BUSY while a stream is open,
    // ZYT_ERR_UPDATE_FAILED when the device reports a failure (code 4 with a non-zero value).
    // skipVersionCheck: accept an image older than the running firmware.
    ZYT_ERROR FirmwareUpgrade(const char* path, bool skipVersionCheck, UpdateProgressCallBackFunc callback,
                              void* context);
    ZYT_ERROR ProgramXML(const char* path, UpdateProgressCallBackFunc callback, void* context);

    detail::CameraImpl& Impl() const { return *impl_; }

private:
    std::unique_ptr<detail::CameraImpl> impl_;
};

} // namespace Quorvane

// Attributes of a stream; null selects the defaults. A simulated link has no packets and ignores them.
struct ZYT_STREAM_ATTR {
    uint32_t PacketSize; // 0: the device's "GevSCPSPacketSize"
    uint32_t Reserved[7];
};

// What a node is, by name. DataType is ZYT_PARAM_NONE (and the result ZYT_ERR_NODE_NOT_FOUND) when the device
// has no such node.
struct ZYT_PARAM_ATTR {
    ZYT_PARAM_TYPE DataType;
    ZYT_ACCESS_MODE AccessMode;
    bool IsCachable;
    char Name[64];
    char DisplayName[64];
};

// Connects to the device of the record (found by its MAC address). xmlPath names a GenICam XML file to use
// instead of the device's own (it must exist; the simulated camera records the path and keeps its built-in
// description). ZYT_ERR_WRONG_SUBNET when the device's address lies outside its adapter's subnet,
// ZYT_ERR_ACCESS_DENIED while another camera object controls it.
ZYT_ERROR ZYT_CameraOpen(Quorvane::CQuorvaneCamera* camera, const GigEVisionDeviceInfo* device,
                         const char* xmlPath);
// Stops a running acquisition, closes an open stream and disconnects. Frame buffers stay allocated.
ZYT_ERROR ZYT_CameraClose(Quorvane::CQuorvaneCamera* camera);

ZYT_ERROR ZYT_CameraOpenStream(Quorvane::CQuorvaneCamera* camera,
                               const ZYT_STREAM_ATTR* attributes = nullptr);
// Buffers queued or delivered in the stream return to the application's hands (allocated, not queued).
ZYT_ERROR ZYT_CameraCloseStream(Quorvane::CQuorvaneCamera* camera);

// Allocates a buffer for a frame of the descriptor's width, height, pixel type and row padding; kind must be
// ZYT_BUFFER_STREAM. ZYT_ERR_OUT_OF_MEMORY when it cannot be reserved.
ZYT_ERROR ZYT_AllocateFrameBuffer(Quorvane::CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame,
                                  uint8_t kind);
// Frees the buffer the descriptor names, taking it out of the stream first if it is queued there.
ZYT_ERROR ZYT_ReleaseFrameBuffer(Quorvane::CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame);

// Hands the descriptor's buffer to the stream to be filled. A simulated camera fills the buffer queued last
// first, so a host that gives frames back promptly keeps reusing a few buffers; a camera reached through
// Aravis fills them in the order queued.
ZYT_ERROR ZYT_CameraQueueFrame(Quorvane::CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame);
// Takes the oldest filled buffer, waiting up to waitMs: fills the descriptor (pixel type, size, image
// address, delivered size = payload of the frame's format, tick timestamp, frame id 1..65535 that skips 0
// when it wraps). ZYT_ERR_TIMEOUT when none arrived, ZYT_ERR_DEVICE_LOST once the device stopped answering
// and the frames it delivered before are taken.
ZYT_ERROR ZYT_CameraGetFrame(Quorvane::CQuorvaneCamera* camera, Quorvane::CQuorvaneFrame* frame,
                             uint32_t waitMs);

// Parameters by GenICam name. Writes must respect the node's range and increment (ZYT_ERR_OUT_OF_RANGE
// otherwise) and call the node-changed callbacks before they return.
ZYT_ERROR ZYT_CameraGetParamAttr(Quorvane::CQuorvaneCamera* camera, const char* name, ZYT_PARAM_ATTR* attr);
ZYT_ERROR ZYT_CameraGetUInt32(Quorvane::CQuorvaneCamera* camera, const char* name, uint32_t* value);
ZYT_ERROR ZYT_CameraGetUInt32Min(Quorvane::CQuorvaneCamera* camera, const char* name, uint32_t* value);
ZYT_ERROR ZYT_CameraGetUInt32Max(Quorvane::CQuorvaneCamera* camera, const char* name, uint32_t* value);
ZYT_ERROR ZYT_CameraGetUInt32Inc(Quorvane::CQuorvaneCamera* camera, const char* name, uint32_t* value);
ZYT_ERROR ZYT_CameraSetUInt32(Quorvane::CQuorvaneCamera* camera, const char* name, uint32_t value);
ZYT_ERROR ZYT_CameraGetInt32(Quorvane::CQuorvaneCamera* camera, const char* name, int32_t* value);
ZYT_ERROR ZYT_CameraGetInt32Min(Quorvane::CQuorvaneCamera* camera, const char* name, int32_t* value);
ZYT_ERROR ZYT_CameraGetInt32Max(Quorvane::CQuorvaneCamera* camera, const char* name, int32_t* value);
ZYT_ERROR ZYT_CameraGetInt32Inc(Quorvane::CQuorvaneCamera* camera, const char* name, int32_t* value);
ZYT_ERROR ZYT_CameraSetInt32(Quorvane::CQuorvaneCamera* camera, const char* name, int32_t value);
ZYT_ERROR ZYT_CameraGetFloat(Quorvane::CQuorvaneCamera* camera, const char* name, double* value);
ZYT_ERROR ZYT_CameraGetFloatMin(Quorvane::CQuorvaneCamera* camera, const char* name, double* value);
ZYT_ERROR ZYT_CameraGetFloatMax(Quorvane::CQuorvaneCamera* camera, const char* name, double* value);
ZYT_ERROR ZYT_CameraSetFloat(Quorvane::CQuorvaneCamera* camera, const char* name, double value);
ZYT_ERROR ZYT_CameraGetBoolean(Quorvane::CQuorvaneCamera* camera, const char* name, bool* value);
ZYT_ERROR ZYT_CameraSetBoolean(Quorvane::CQuorvaneCamera* camera, const char* name, bool value);
// Text getters copy at most size - 1 characters and always terminate.
ZYT_ERROR ZYT_CameraGetString(Quorvane::CQuorvaneCamera* camera, const char* name, char* text, uint32_t size);
ZYT_ERROR ZYT_CameraSetString(Quorvane::CQuorvaneCamera* camera, const char* name, const char* text);
// The current entry's name, and the available entries' names joined by "," (cut before the first entry that
// does not fit).
ZYT_ERROR ZYT_CameraGetEnumString(Quorvane::CQuorvaneCamera* camera, const char* name, char* text,
                                  uint32_t size);
ZYT_ERROR ZYT_CameraGetEnumRange(Quorvane::CQuorvaneCamera* camera, const char* name, char* text,
                                 uint32_t size);
ZYT_ERROR ZYT_CameraSetEnumString(Quorvane::CQuorvaneCamera* camera, const char* name, const char* entry);
ZYT_ERROR ZYT_CameraExecuteCommand(Quorvane::CQuorvaneCamera* camera, const char* name);

// Writes the device's persistent IP configuration (effective from its next reboot); persistent false clears
// it and ignores the addresses. Works on the device of the current or last connection.
ZYT_ERROR ZYT_IPConfig(Quorvane::CQuorvaneCamera* camera, bool persistent, const char* ipAddress,
                       const char* subnetMask, const char* defaultGateway);
