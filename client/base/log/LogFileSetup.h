#pragma once
// The per-start log file: "<application data
// folder>/ZYT/LumoraPro/logs/vela/yyyy_MM_dd_hh_mm_ss_LumoraPro.log", keeping the 15 newest older files
// beside it.

#include <cstddef>
#include <filesystem>

namespace vela {

class LogMessageList;

inline constexpr std::size_t kKeptOldLogFiles = 15;

// Prepares the log folder and opens a new file in it for the list; entries go only to the list when no
// application data folder is known or the folder cannot be prepared. Returns the file opened, or empty.
// File-system errors are reported in the list, never thrown: the client runs on without a file.
std::filesystem::path setUpLogFile(LogMessageList& logList);

// Deletes the oldest "*_LumoraPro.log" files directly in the folder when there are more than
// kKeptOldLogFiles + 1, keeping the kKeptOldLogFiles newest. Other files, links and folders are never
// touched. Throws std::filesystem::filesystem_error.
void pruneLogFiles(const std::filesystem::path& folder);

} // namespace vela
