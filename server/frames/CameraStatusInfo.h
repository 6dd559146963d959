#pragma once
// One camera's health figures and stream error counters, with its own lock. Its 64 data bytes go
// unchanged into the camera's THUMBNAIL_CAMERA_STATUS entry of the GET_TARN_STATUS reply.

#include "tessel/SystemRecords.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

// PTP state of a camera, from its enumeration parameter "PtpStatus".
enum CameraPtpStatus : int32_t {
    PTP_STATUS_UNKNOWN = 0, // not readable, or another text
    PTP_STATUS_OFF = 1,
    PTP_STATUS_LISTENING = 2,
    PTP_STATUS_SLAVE = 3,
};

// "Off", "Listening", "Slave" compared exactly (case and length); anything else is unknown.
CameraPtpStatus ptpStatusFromText(std::string_view text);

// The PTP offset to store: the offset read from "PtpOffset" when the camera is a slave and it could be read,
// else 0x0FFFFFFF (unknown, or not a PTP slave).
int32_t reportedPtpOffset(CameraPtpStatus status, std::optional<int32_t> offsetNs);
inline constexpr int32_t kUnknownPtpOffset = 0x0FFFFFFF;

// Bytes per second of a stream of `frameRate` frames of width x height in pixelFormat (64-bit).
uint64_t streamBytesPerSecond(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t frameRate);
// Bytes per second of an image preview: min(cameraFrameRate, previewFrameRate) frames a second of the full
// width x height in the preview pixel format, divided (integer division) by 4^decimationExponent. A negative
// exponent counts as 0.
uint64_t previewBytesPerSecond(uint32_t width, uint32_t height, uint32_t previewPixelFormat,
                               int32_t decimationExponent, uint32_t cameraFrameRate,
                               uint32_t previewFrameRate);
// The stored data rate: (bytes per second / 1000) x 8 kilobits per second, capped at INT32_MAX.
int32_t kilobitsPerSecond(uint64_t bytesPerSecond);

// Writers: the streaming thread (frame interval, drops, misses, write errors through the raw recorder's
// after-frame callback under the Dispatcher's lock), the SDK's connection callback (open flag), the request
// thread (status query, resets, camera id). Every operation holds the record's lock for its whole duration
// and calls out to nothing; readers take whole, consistent copies with get().
class CameraStatusInfo {
public:
    CameraStatusInfo() = default;
    CameraStatusInfo(const CameraStatusInfo&) = delete;
    CameraStatusInfo& operator=(const CameraStatusInfo&) = delete;

    void setCameraId(int32_t cameraId);
    void setOpen(bool open);
    void setPtpStatus(int32_t status);
    void setPtpOffset(int32_t offsetNs);
    void setSensorTemperature(int32_t temperature);
    // Time between the last two frames passed on, in 0.1 us (microseconds x 10); 0 when no frames flow.
    void setFrameInterval(uint64_t interval10thUs);
    void setStreamKbps(int32_t kbps);
    void setPreviewKbps(int32_t kbps);

    // Add count to the counter and 1 to its serial; a count of 0 changes nothing (the lock is not taken).
    void addDroppedFrames(int32_t count);
    void addMissedFrames(int32_t count);
    void addWriteErrors(int32_t count);

    // Every field back to its reset value (open false, PTP status 0, offset 0x0FFFFFFF, temperature -1,
    // interval 0, counters 0, serials -1); the camera id and both data rates keep their values.
    void reset();
    // The three counters to 0 and their serials to -1; nothing else.
    void resetErrors();

    // A copy of the 64 data bytes taken under the lock.
    tessel::THUMBNAIL_CAMERA_STATUS get() const;

private:
    mutable std::mutex mutex_;
    tessel::THUMBNAIL_CAMERA_STATUS data_{};
};
