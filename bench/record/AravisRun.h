#pragma once
// Recording from a real GigE Vision peer: Aravis's fake camera on 127.0.0.1 through the real server and the
// camera SDK's Aravis backend, beside Aravis's own arv-camera-test-0.8 on the same device, so the cost of the
// real path (GVSP over loopback into the SDK's buffers, then our pipeline) is known.

#include "tessel/Enums.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace recbench {

struct AravisRunSpec {
    uint32_t width = 256; // Mono8
    uint32_t height = 256;
    uint32_t framesPerSecond = 1000; // asked of the device, which keeps to its own maximum
    std::chrono::milliseconds duration{10000};
};

struct AravisWriterResult {
    FileWriteType writer = DirectIO;
    uint32_t savedFrames = 0;
    uint32_t badFrames = 0;
    uint32_t droppedFrames = 0; // frame ids the server saw skipped (incomplete or missing frames)
    double seconds = 0;
    double framesPerSecond() const { return seconds > 0 ? savedFrames / seconds : 0; }
};

struct AravisRunResult {
    uint32_t deviceFrameRate = 0; // "FrameRate" as the device took it
    std::vector<AravisWriterResult> writers;
    double toolFramesPerSecond = 0; // arv-camera-test-0.8, mean of its per-second lines after the first
    double toolMiBPerSecond = 0;
    // What kept a run from measuring (a refused stop, the tool failing). Frames lost at the device's full
    // rate are figures, not problems: the run asks for as many frames as the device can send.
    std::vector<std::string> problems;
};

// Starts the fake camera, records with the Dummy and DirectIO writers below `directory` (deleted after), then
// runs arv-camera-test-0.8. Raises std::runtime_error when the fake camera or the server cannot start.
AravisRunResult runAravisRecording(const AravisRunSpec& spec, const std::filesystem::path& directory);

} // namespace recbench
