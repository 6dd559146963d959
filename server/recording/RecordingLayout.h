#pragma once
// Names of every folder and file of a recording. Pure path computations: nothing here touches the disk.
//
// A raw recording holds one file per frame, grouped into folders of 1000 frames named by the group's first
// frame number, with meta.json and timestamps.txt at the top of the recording directory.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace recording {

inline constexpr const char* kMetadataFileName = "meta.json";
inline constexpr const char* kTimestampsFileName = "timestamps.txt";
// Written while recording, one line per saved frame; what a recording cut off by a crash is rebuilt from.
inline constexpr const char* kJournalFileName = "frames.journal";
inline constexpr uint32_t kFramesPerGroup = 1000;
// Suffix of a file still being written, a recorded frame or an exported file: each gets its final name only
// once whole, so a write cut short by a kill never leaves a short file under a name that passes for a whole
// one.
inline constexpr const char* kPartialFileSuffix = ".part";

uint32_t frameGroupStart(uint32_t frameNumber);
// directory/"{:07}" of the group start.
std::filesystem::path frameGroupDirectory(const std::filesystem::path& directory, uint32_t frameNumber);
// frameGroupDirectory/"frame{:010}.raw".
std::filesystem::path rawFramePath(const std::filesystem::path& directory, uint32_t frameNumber);
// directory/"frame{:010}.<extension>", without group folder (exported images).
std::filesystem::path framePath(const std::filesystem::path& directory, uint32_t frameNumber,
                                std::string_view extension);
// The file's path with kPartialFileSuffix appended ("frame0000000001.jpeg.part").
std::filesystem::path partialFilePath(const std::filesystem::path& finalPath);
// directory/"recording.<extension>" (a leading dot in the extension is accepted; empty: no dot).
std::filesystem::path encodedRecordingPath(const std::filesystem::path& directory,
                                           std::string_view extension);

// Where the frame savers of a raw recording write: one storage path is its own root; two to four get
// "-<index>" suffixes so each disk holds every n-th frame.
std::vector<std::filesystem::path> recordingRoots(const std::vector<std::filesystem::path>& storagePaths);
// Where meta.json, timestamps.txt and (after linking) the complete group tree are found: the first storage
// path.
std::filesystem::path recordingDirectory(const std::vector<std::filesystem::path>& storagePaths);

} // namespace recording
