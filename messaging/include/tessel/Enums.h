#pragma once
// Small enumerations and value records shared by the records, the helpers and both programs.

#include <cstdint>

namespace tessel {

// A camera is identified by its serial number.
using serial_id_t = uint32_t;

enum LogLevel : int32_t {
    LOG_DEBUG = 0,
    LOG_WARNING = 1,
    LOG_ERROR = 2,
};

enum RecordingFileExtension : int32_t {
    EXTENSION_NONE = 0,
    EXTENSION_RAW = 1,
    EXTENSION_H264 = 2,
    EXTENSION_H265 = 3,
};

enum NvencCodec : int32_t {
    H264_AVC = 0,
    H265_HEVC = 1,
};

// Time stamp that names a recording; its text form is "YYYY_MM_DD_hh_mm_ss_mmm".
struct RecordingTimestamp {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;

    bool operator==(const RecordingTimestamp&) const = default;
};
static_assert(sizeof(RecordingTimestamp) == 28);

} // namespace tessel

// How a frame file is written.
enum FileWriteType : int32_t {
    Standard = 0,
    DirectIO = 1,
    Dummy = 2,
};

// Format of exported images; one byte inside export records.
enum ExportFormat : uint8_t {
    EXPORT_RAW = 0,
    EXPORT_DNG = 1,
    EXPORT_TIFF = 2,
    EXPORT_JPEG = 3,
    EXPORT_H264 = 4,
    EXPORT_H265 = 5,
};

enum RecordingTaskType : int32_t {
    FileSaving = 0,
    CudaProcessing = 1,
};
