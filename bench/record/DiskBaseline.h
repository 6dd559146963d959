#pragma once
// The disk's own speed, written by plain loops without the server, as the yardstick for the recording
// figures.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace recbench {

enum class BaselineMode {
    SequentialDirect,     // one file per thread, frame-sized O_DIRECT writes one after another
    FilePerFrameDirect,   // one new file per frame, opened O_DIRECT | O_DSYNC as the DirectIO writer does
    FilePerFrameBuffered, // one new file per frame through the page cache, as the Standard writer does
};

std::string baselineName(BaselineMode mode);

struct BaselineResult {
    uint64_t frames = 0;
    double seconds = 0;
    uint64_t frameBytes = 0;
    double framesPerSecond() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
    double megabytesPerSecond() const { return framesPerSecond() * static_cast<double>(frameBytes) / 1e6; }
};

// Writes frames of frameBytes (a multiple of 4096) for about `duration` on `threads` threads, each into its
// own folder below `directory`, in groups of 1000 files per folder like a recording; deletes everything it
// wrote before returning. Raises std::runtime_error when a file cannot be written (O_DIRECT on a file
// system without it, a full disk).
BaselineResult measureBaseline(BaselineMode mode, const std::filesystem::path& directory, uint64_t frameBytes,
                               unsigned threads, std::chrono::milliseconds duration);

} // namespace recbench
