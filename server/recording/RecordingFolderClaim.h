#pragma once
// Which folders the raw recordings of this process write into. Two recordings in one folder would write the
// same frame file names over each other, and a new take over an earlier one would mix the two with one
// meta.json: a start names folders that are free and hold no take, or is refused before anything is written.

#include <filesystem>
#include <vector>

namespace recording {

// True when the folder holds frames or the metadata of a take (meta.json, timestamps.txt, a journal, or a
// group folder with files in it).
bool holdsTake(const std::filesystem::path& folder);

// True while a recording of this process holds the folder.
bool isClaimed(const std::filesystem::path& folder);

// Held by one recording from its set-up to its end; releasing it (destruction) frees its folders.
// Move-only. Thread-safe: recordings of several cameras are set up in parallel.
class RecordingFolderClaim {
public:
    RecordingFolderClaim() = default;
    // Claims every folder, or none: throws TarnException (FILE_IO) naming the first folder that another
    // recording holds or that holds a take.
    explicit RecordingFolderClaim(const std::vector<std::filesystem::path>& folders);
    ~RecordingFolderClaim();
    RecordingFolderClaim(RecordingFolderClaim&& other) noexcept;
    RecordingFolderClaim& operator=(RecordingFolderClaim&& other) noexcept;
    RecordingFolderClaim(const RecordingFolderClaim&) = delete;
    RecordingFolderClaim& operator=(const RecordingFolderClaim&) = delete;

private:
    void release();
    std::vector<std::filesystem::path> folders_;
};

} // namespace recording
