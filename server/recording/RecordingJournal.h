#pragma once
// What keeps a raw recording readable when the server dies in the middle of it. While recording, the frame
// savers write each frame under a temporary name, append one line to the recording's journal
// (frames.journal beside meta.json's place) once it is whole, then rename it. A line holds the frame number,
// its timestamp and whether it was saved. The journal opens with the recording's description as a stop would
// write it. A clean stop writes meta.json and timestamps.txt and removes the journal; a recording without
// meta.json but with a journal was cut short, and is rebuilt into an ordinary recording from it.

#include "tessel/RecordingRecords.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace recording {

// The journal of one recording, shared by its savers. Thread-safe: each line goes out in one append, so the
// savers of several roots may write to it at once. Holds an advisory lock (flock) on the file from creation
// to destruction, which tells a recovery in any process that the recording is live; the kernel drops it
// with the process, so a killed writer leaves an unlocked journal. Closed on destruction.
class RecordingJournal {
public:
    // Creates the journal (replacing one left by a refused start) and writes the description line; throws
    // std::runtime_error when it cannot.
    RecordingJournal(const std::filesystem::path& directory, const tessel::RecordingMetadata& description);
    ~RecordingJournal();
    RecordingJournal(const RecordingJournal&) = delete;
    RecordingJournal& operator=(const RecordingJournal&) = delete;

    // After the frame's file is whole under its temporary name, before its rename (saved), or given up (not
    // saved). A failed append is logged once, whichever saver meets it first; the frame itself stays saved.
    void recordFrame(uint32_t frameNumber, uint64_t timestampUs, bool saved);

private:
    int fd_ = -1;
    std::atomic<bool> failureLogged_{false}; // savers on a full disk fail at once
    std::string path_;
};

// True when the directory holds a journal but no meta.json.
bool isInterruptedRecording(const std::filesystem::path& directory);

// Rebuilds meta.json and timestamps.txt of an interrupted recording from its journal: frames journalled as
// saved whose file is whole count as recorded, every other journalled frame as bad; partial frame files are
// removed, then the journal. Logs "Recovered recording ...". False (logged) when the journal is locked (a
// recording of some process still writes there), cannot be read or the files cannot be written; the folder
// is then left as it was.
bool recoverRecording(const std::filesystem::path& directory);

} // namespace recording
