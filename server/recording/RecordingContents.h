#pragma once
// What recordings and exports leave in a folder, judged by name. The server empties and writes folders on a
// client's word, and recordings may live anywhere the operator puts them (a home's dot-folders included), so
// where a folder lies cannot tell a take from a user's keys or documents; what it holds can.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace recording {

// A file an export writes: an exported frame ("frame" and ten digits, with an export format's extension) or a
// copied encoded recording ("recording.h264", "recording.h265"), also while still being written (with
// ".part" appended).
bool isExportFileName(std::string_view name);
// A file a recording or an export writes: the export files (a recording's raw frames have the names of raw
// exports, ".raw.part" while being written), meta.json, timestamps.txt and frames.journal.
bool isRecordingFileName(std::string_view name);

// Why emptying the folder could remove something no recording wrote, or nothing when every file below it is a
// recording's or an export's (folders of any name: a disk's recording folder holds projects, takes and
// cameras). A file system mounted below is not read, since emptying leaves it alone; a link is judged by its
// own name, since emptying removes only the link. A part that cannot be read is a refusal. A missing folder
// is no refusal: emptying it fails on its own.
std::optional<std::string> foreignContentsRefusal(const std::filesystem::path& folder);

// Why an export must not write into the folder, or nothing when it is missing or holds only export files.
std::optional<std::string> exportDestinationRefusal(const std::filesystem::path& folder);

} // namespace recording
