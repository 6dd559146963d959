#pragma once
// meta.json and timestamps.txt of a recording directory. Both files are written with CR LF line ends and no
// final line break after the JSON object, so recordings read the same on every capture machine.

#include "frames/FrameTimestamp.h"
#include "tessel/RecordingRecords.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace recording {

// The JSON text written to meta.json (members in key order, 4-space indent, CR LF line ends).
std::string recordingMetadataJson(const tessel::RecordingMetadata& metadata);

bool writeRecordingMetadata(const std::filesystem::path& directory,
                            const tessel::RecordingMetadata& metadata);
// Nothing when the file is missing, unreadable or not a complete description (the last two are logged).
std::optional<tessel::RecordingMetadata> readRecordingMetadata(const std::filesystem::path& directory);

bool writeRecordingTimestamps(const std::filesystem::path& directory,
                              const std::vector<FrameTimestamp>& timestamps);
// Stops at the first line that does not hold a frame number and a timestamp.
std::vector<FrameTimestamp> readRecordingTimestamps(const std::filesystem::path& directory);

// Bytes of one recorded frame, computed in 64 bits; nothing when the described geometry cannot be a frame
// (width or height 0 or above 65535, or a pixel format without bits per pixel). Check before allocating.
std::optional<uint64_t> recordedFrameBytes(const tessel::RecordingMetadata& metadata);

// Mean difference between consecutive timestamps in microseconds; 0 for fewer than two.
uint64_t averageTimestampDelta(const std::vector<FrameTimestamp>& timestamps);

} // namespace recording
