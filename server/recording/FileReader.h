#pragma once
// Frame-file reading threads of playback: several readers keep several file reads in flight, so that disk
// latency does not limit the frame rate sent to the client.

#include "frames/ThreadWorker.h"
#include "tessel/Protocol.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// One read job. The playback thread owns the records and reuses them; a record belongs to one thread at a
// time: the playback thread until addWork, the reader until it is in the output queue, the playback thread
// again after takeResults.
struct PlaybackFileInfo {
    int32_t frameIndex = 0;
    std::filesystem::path filePath;
    int32_t sessionId = 0;
    int32_t sequenceId = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    int32_t pixelFormat = 0;
    // Allocated once, zero-filled; large enough for the largest frame format of the recording's geometry.
    std::unique_ptr<uint8_t[]> buffer;
    uint64_t bufferBytes = 0;
    // FILE_IO until a read succeeds.
    int32_t readStatus = tessel::FILE_IO;
};

// Reads the record's file into its buffer. Only a file of exactly the size the geometry describes (and not
// empty) is a successful read: read status 0; anything else leaves FILE_IO.
bool readFrameFile(PlaybackFileInfo& info);

// A failed read is not an error of the reader: the record comes back with
// its status and the playback thread decides what the client gets.
class CFileReader : public CThreadWorker<PlaybackFileInfo> {
public:
    // Starts the thread at once.
    explicit CFileReader(int32_t index);
    ~CFileReader() override;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    bool process(PlaybackFileInfo& info) override;

protected:
    void onReset() override {}
};
