#pragma once
// One measured recording (a fresh server, every camera recording for a while, then stopped) and the figures
// it yields; and the soak, a ring of takes on one server.

#include "ProcessProbe.h"
#include "tessel/Enums.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace recbench {

struct RunSpec {
    uint32_t cameras = 4;
    uint32_t width = 1024;
    uint32_t height = 1024;
    uint32_t framesPerSecond = 30; // offered by every camera
    bool saturating = false;       // the offered rate was chosen above what the disk can take
    uint32_t roots = 1;            // storage paths per camera, all below the benchmark's directory
    FileWriteType writer = DirectIO;
    std::chrono::milliseconds duration{10000};

    uint64_t frameBytes() const { return uint64_t{width} * height; }
    std::string label() const;
};

// The first frame saver's figures over the last ten frames it wrote, as the server logs them at stop.
struct SaverStatistics {
    uint64_t writeMsAverage = 0; // mean of the last ten saves, whole milliseconds
    uint64_t worstWriteMs = 0;   // longest save above 14 ms, 0 when none was
    uint64_t overtime = 0;       // saves that took more than 14 ms
    uint64_t work = 0;           // frames that saver handled
};

struct CameraOutcome {
    uint32_t serial = 0;
    int32_t stopError = 0;
    uint32_t countFrames = 0;
    uint32_t badFrames = 0; // from meta.json when the recording has files, else from the stop reply
    bool metadataRead = false;
    // Stream counters the camera logs when its recording stops (ids the camera skipped, frames the Dispatcher
    // could not lend, failed saves).
    std::optional<uint32_t> droppedFrames;
    std::optional<uint32_t> missedFrames;
    std::optional<uint32_t> writeErrors;
    std::optional<uint64_t> filesOnDisk; // frame files in the recording directory
    std::optional<SaverStatistics> saver;
    std::optional<double> saverDrainSeconds; // how long the stop waited for queued frames
};

struct RunResult {
    RunSpec spec;
    std::vector<CameraOutcome> cameras;
    double recordingSeconds = 0; // start reply until the last saver finished
    double stopReplyMs = 0;      // STOP_RECORD_LIST sent until its reply
    double streamCpuSeconds = 0; // all streaming threads
    double saverCpuSeconds = 0;  // all frame savers
    MemoryFigures memory;
    std::size_t openFiles = 0;
    std::vector<std::string> problems; // anything that makes the run fail a check

    uint64_t savedFrames() const;
    double savedFramesPerSecond() const;
    double megabytesPerSecond() const;
    uint64_t total(std::optional<uint32_t> CameraOutcome::*counter) const;
};

struct BenchEnvironment {
    std::filesystem::path directory; // recordings and baselines go below it, and are deleted
    std::string adminAddress;        // the administration service for recordings over several paths
};

// Starts a server, records, stops and checks; deletes what was written. Failures of the run itself (the
// server not starting, a refused start) are raised; what the recording reports goes into problems.
RunResult runRecording(const RunSpec& spec, const BenchEnvironment& environment);

struct SoakSpec {
    RunSpec take;                    // cameras, frame, rate, writer, roots; duration is one take
    std::chrono::seconds total{600}; // how long the soak records
    uint32_t keepTakes = 2;          // the ring: older takes are deleted
};

struct SoakTake {
    uint32_t index = 0;
    RunResult result;
    std::size_t threads = 0;
};

// Takes one after another on one server; returns them all. The soak passes when no take lost a frame and
// neither memory nor open files grew after the first takes (checked by the caller).
std::vector<SoakTake> runSoak(const SoakSpec& spec, const BenchEnvironment& environment,
                              const std::function<void(const SoakTake&)>& onTake);

// Parses the server's log lines that belong to stopping a raw recording into the outcomes of its cameras.
void readStopLog(const std::string& log, std::vector<CameraOutcome>& cameras);

} // namespace recbench
