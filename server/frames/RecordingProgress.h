#pragma once
// A recording handler's counts and timestamp list, read and partly written by the camera.

#include "frames/FrameTimestamp.h"
#include "tessel/Enums.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

// One growing list of FrameTimestamp, appended by the handler (streaming thread) and copied by the camera at
// stop (request thread); every access holds the list's own mutex.
class FrameTimestampList {
public:
    void append(const FrameTimestamp& entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    // A copy of the whole list, in counting order.
    std::vector<FrameTimestamp> copy() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<FrameTimestamp> entries_;
};

// Kept inside every recording handler for the handler's whole life (its address does not change); the camera
// reaches it through IFrameHandler::getRecordingProgress. Construction gives false, 0, empty; the handler's
// constructor fills targetFrameCount, startTime, noFiles, savesCounted and fileExtension from the start
// request.
//
// Threads: the counters are atomic because the request thread (recording limits, progress requests, stop)
// and the streaming thread share them without a lock; the timestamp list has its own mutex. active is set
// only by start and stop (request thread) and read by the streaming thread, hence atomic as well. noFiles,
// directory, startTime and fileExtension are written before the handler starts and only read afterwards.
struct RecordingProgress {
    std::atomic<bool> active{false};
    // The recording writes no files: the camera then writes no meta.json and no timestamps.txt.
    bool noFiles = false;
    // Frames to record; the camera may change it while recording.
    std::atomic<uint32_t> targetFrameCount{0};
    // Every frame offered while ready and every frame reported lost.
    std::atomic<uint32_t> frameCount{0};
    // Counted frames that will not be in the recording (lost, dropped, failed to save).
    std::atomic<uint32_t> badFrameCount{0};
    // With savesCounted: counted frames whose file is whole on disk, raised by the frame savers' threads as
    // each write ends. Without it the handler keeps no such count and frameCount stands for it.
    std::atomic<uint32_t> savedFrameCount{0};
    bool savesCounted = false;
    std::filesystem::path directory;
    // One entry per counted frame, in counting order.
    FrameTimestampList timestamps;
    tessel::RecordingTimestamp startTime{};
    tessel::RecordingFileExtension fileExtension = tessel::EXTENSION_NONE;

    // The frames saved so far, as progress requests report them.
    uint32_t framesSaved() const { return savesCounted ? savedFrameCount.load() : frameCount.load(); }
};
