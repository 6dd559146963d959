/*
 * Derives the values a camera's status record stores (PTP state and offset from parameter text,
 * stream and preview data rates from image geometry) and keeps that record behind one mutex. Each
 * setter and counter method locks, changes its fields and unlocks; get() copies the whole record
 * under the same lock, so a reader never sees a half-applied change. The two resets replace fields
 * in place and leave the camera id (and, for reset, both data rates) as they were.
 */
#include "frames/CameraStatusInfo.h"

#include "files/FrameFiles.h"

#include <algorithm>
#include <limits>

// Each text is compared whole and case-sensitively, so "off" or "Slave " gives PTP_STATUS_UNKNOWN.
CameraPtpStatus ptpStatusFromText(std::string_view text) {
    if (text == "Off") {
        return PTP_STATUS_OFF;
    }
    if (text == "Listening") {
        return PTP_STATUS_LISTENING;
    }
    if (text == "Slave") {
        return PTP_STATUS_SLAVE;
    }
    return PTP_STATUS_UNKNOWN;
}

int32_t reportedPtpOffset(CameraPtpStatus status, std::optional<int32_t> offsetNs) {
    // Both conditions are needed: a listening camera whose offset read as 500 still reports
    // kUnknownPtpOffset, and so does a slave whose offset could not be read.
    return status == PTP_STATUS_SLAVE && offsetNs ? *offsetNs : kUnknownPtpOffset;
}

uint64_t streamBytesPerSecond(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t frameRate) {
    return GeneralUtility::FrameSizeInBytes(width, height, pixelFormat) * frameRate;
}

uint64_t previewBytesPerSecond(uint32_t width, uint32_t height, uint32_t previewPixelFormat,
                               int32_t decimationExponent, uint32_t cameraFrameRate,
                               uint32_t previewFrameRate) {
    // The preview cannot run faster than the camera: a camera at 100 fps with a preview rate of 10
    // gives 10 frames a second.
    const uint64_t framesPerSecond = std::min(cameraFrameRate, previewFrameRate);
    const uint64_t fullBytes = GeneralUtility::FrameSizeInBytes(width, height, previewPixelFormat);
    // A negative exponent is raised to 0 here so the shift count below is never negative.
    const int32_t exponent = std::max(decimationExponent, 0);
    // 4^exponent = 2^(2 x exponent); beyond 2^63 nothing of a frame is left.
    const uint64_t bytesPerFrame = exponent >= 32 ? 0 : fullBytes >> (2 * exponent);
    // Example: 2,073,600 full bytes with exponent 1 shifts right by 2 to 518,400 bytes a frame,
    // times 10 fps gives 5,184,000 bytes a second.
    return bytesPerFrame * framesPerSecond;
}

int32_t kilobitsPerSecond(uint64_t bytesPerSecond) {
    // Dividing before multiplying drops any remainder under 1000 bytes (1999 B/s gives 1 x 8 = 8
    // kbps) and keeps the product from wrapping even for the largest 64-bit input.
    const uint64_t kbps = bytesPerSecond / 1000 * 8;
    return static_cast<int32_t>(std::min<uint64_t>(kbps, std::numeric_limits<int32_t>::max()));
}

void CameraStatusInfo::setCameraId(int32_t cameraId) {
    std::lock_guard lock(mutex_);
    data_.cameraId = cameraId;
}

void CameraStatusInfo::setOpen(bool open) {
    std::lock_guard lock(mutex_);
    data_.isOpen = open;
}

void CameraStatusInfo::setPtpStatus(int32_t status) {
    std::lock_guard lock(mutex_);
    data_.ptpStatus = status;
}

void CameraStatusInfo::setPtpOffset(int32_t offsetNs) {
    std::lock_guard lock(mutex_);
    data_.ptpOffsetNs = offsetNs;
}

void CameraStatusInfo::setSensorTemperature(int32_t temperature) {
    std::lock_guard lock(mutex_);
    data_.sensorTemperature = temperature;
}

void CameraStatusInfo::setFrameInterval(uint64_t interval10thUs) {
    std::lock_guard lock(mutex_);
    data_.frameInterval10thUs = interval10thUs;
}

void CameraStatusInfo::setStreamKbps(int32_t kbps) {
    std::lock_guard lock(mutex_);
    data_.streamKbps = kbps;
}

void CameraStatusInfo::setPreviewKbps(int32_t kbps) {
    std::lock_guard lock(mutex_);
    data_.previewKbps = kbps;
}

void CameraStatusInfo::addDroppedFrames(int32_t count) {
    // A count of 0 returns before locking, so the serial changes only when a counter really
    // changes.
    if (count == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    data_.droppedFrames += count;
    ++data_.droppedFramesSerial;
}

void CameraStatusInfo::addMissedFrames(int32_t count) {
    if (count == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    data_.missedFrames += count;
    ++data_.missedFramesSerial;
}

void CameraStatusInfo::addWriteErrors(int32_t count) {
    if (count == 0) {
        return;
    }
    std::lock_guard lock(mutex_);
    data_.writeErrors += count;
    ++data_.writeErrorsSerial;
}

void CameraStatusInfo::reset() {
    std::lock_guard lock(mutex_);
    // Starts from a value-initialised record, so every field gets its reset value, and copies back
    // only the camera id and the two data rates.
    tessel::THUMBNAIL_CAMERA_STATUS fresh{};
    fresh.cameraId = data_.cameraId;
    fresh.streamKbps = data_.streamKbps;
    fresh.previewKbps = data_.previewKbps;
    // The whole record is replaced in one assignment under the lock, so a concurrent get() sees
    // either the old record or the fresh one.
    data_ = fresh;
}

void CameraStatusInfo::resetErrors() {
    std::lock_guard lock(mutex_);
    data_.droppedFrames = 0;
    data_.missedFrames = 0;
    data_.writeErrors = 0;
    data_.droppedFramesSerial = -1;
    data_.missedFramesSerial = -1;
    data_.writeErrorsSerial = -1;
}

tessel::THUMBNAIL_CAMERA_STATUS CameraStatusInfo::get() const {
    std::lock_guard lock(mutex_);
    // The copy is made while the lock is held and handed back by value.
    return data_;
}
