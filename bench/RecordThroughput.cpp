// Raw-recording throughput of the real server against the disk's own speed.
//
//   bench_record_throughput [--suite table|targets|smoke|soak|cycles|one|aravis] [--dir DIR] [options]
//
// Every run starts LumoraProServer with a rig of simulated Mono8 cameras, opens them with OPEN_CAMERA_LIST,
// records with START_RECORD_LIST for a while (polling GET_CURRENT_RECORD_INFO), stops with STOP_RECORD_LIST,
// and reads the counts from meta.json, the stream counters and saver statistics from the server's log, thread
// CPU, memory and open files from /proc. Plain write loops without the server measure the disk first, and
// every rate is shown beside them. Recordings go below --dir (a real disk: DirectIO needs O_DIRECT) and are
// deleted after each run. See the README section "Recording throughput benchmark" for how to read the table.
//
// The suite aravis records from Aravis's fake GigE Vision camera on 127.0.0.1 instead, beside Aravis's own
// arv-camera-test-0.8 on the same device (see record/AravisRun.h).
//
// Exit code 0 when no run found a problem (a write error, a frame file missing, a frame lost below the disk's
// speed); timings are only printed.

#include "record/AdminService.h"
#include "record/AravisRun.h"
#include "record/DiskBaseline.h"
#include "record/RecordingRun.h"
#include "record/RecordingSession.h"
#include "tessel/GeneralUtility.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/statvfs.h>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using namespace recbench;

namespace {

// Command-line settings; each field keeps the default shown unless parseOptions overwrites it, and
// the suites read them through Bench::options() or directly.
struct Options {
    std::string suite = "table";
    fs::path directory;
    // Recording time of one run; --seconds 2.5 becomes 2500 ms, and it also serves as the baseline
    // time when baselineDuration is empty.
    std::chrono::milliseconds duration{10000};
    // Nothing: as long as a run records. A disk (a virtual one above all) may take short bursts faster than
    // it sustains, so the yardstick runs as long as what it measures.
    std::optional<std::chrono::milliseconds> baselineDuration;
    double fixedFraction = 0.85;          // of the disk's rate, for the run that must lose nothing
    double saturation = 1.25;             // offered rate over the disk's rate, for "as fast as possible"
    uint32_t dummyFramesPerSecond = 6000; // per camera, for the Dummy writer's "as fast as possible"
    // suite one / soak
    uint32_t cameras = 4;
    uint32_t width = 1024;
    uint32_t height = 1024;
    std::optional<uint32_t> framesPerSecond; // nothing: as fast as possible
    uint32_t roots = 1;
    // Frame files each plain-loop writer keeps in flight; nothing: as each of the server's savers does
    // (RawRecordingFrameHandler::writesInFlightPerPath), so the frame-file yardstick sees the same queue.
    std::optional<uint32_t> writesInFlight;
    FileWriteType writer = DirectIO;
    // Soak settings: the whole soak time, the length of each take and how many recent takes stay
    // on disk, all handed to runSoak.
    std::chrono::seconds soakTotal{600};
    std::chrono::seconds takeDuration{30};
    uint32_t keepTakes = 2;
    // suite cycles
    uint32_t cycles = 500;
    // Set only by --writer, which also sets writer; when empty the cycles suite uses Standard
    // while the other suites keep writer's DirectIO default.
    std::optional<FileWriteType> cycleWriter;
};

// Printed for --help and appended to the error for an unknown option.
const char* kUsage =
    R"(usage: bench_record_throughput [--suite table|targets|smoke|soak|cycles|one|aravis] [--dir DIR]
  --seconds S            recording time of one run (default 10)
  --baseline-seconds S   time of each plain-loop disk baseline (default: as --seconds)
  --fixed-fraction F     rate of the loss-free run as a fraction of the disk's rate (default 0.85)
  --saturation F         offered rate over the disk's rate for "as fast as possible" (default 1.25)
  --dummy-fps N          per camera, for the Dummy writer's "as fast as possible" (default 6000)
  --writes-in-flight N   frame files at once per writer of the frame-file baselines (default: as the
                         server's savers, 16 a camera shared out over its paths, at least 4 a path)
 suite one and soak:
  --cameras N --frame WxH | --frame-mib M --fps N|max --roots R --writer standard|directio|dummy
 aravis (Aravis's fake camera, arv-fake-gv-camera-0.8, on 127.0.0.1; --seconds per writer):
  --frame WxH (default 256x256) --fps N (asked of the device; default 1000)
 soak:
  --minutes M (default 10) --take-seconds S (default 30) --keep-takes K (default 2)
 cycles (recordings started and stopped while the cameras stay open):
  --cycles N (default 500) --cameras N --frame WxH --writer ... (default 4 cameras, 1024x1024, standard)
)";

// What each of the server's savers keeps in flight on a rig of `roots` storage paths a camera
// (RawRecordingFrameHandler::writesInFlightPerPath).
uint32_t serverWritesInFlightPerPath(uint32_t roots) {
    // Divides 16 over the paths with a floor of 4: 1 root gives 16, 2 give 8, 4 give 4; a zero is
    // treated as 1 so the division cannot fail.
    return std::max(16u / std::max(roots, 1u), 4u);
}

// Only the three exact lowercase words are accepted; anything else throws, which main reports with
// exit code 2.
FileWriteType parseWriter(const std::string& text) {
    if (text == "standard") {
        return Standard;
    }
    if (text == "directio") {
        return DirectIO;
    }
    if (text == "dummy") {
        return Dummy;
    }
    throw std::invalid_argument("unknown writer " + text);
}

// Parses an unsigned whole number that must fill the whole text, so "4k" or "3.5" are rejected;
// std::stoul itself throws on text with no leading digits.
uint32_t positive(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used);
    // Zero is refused, and the 100000000 cap keeps the value inside uint32_t before the narrowing
    // cast.
    if (used != text.size() || value == 0 || value > 100000000ul) {
        throw std::invalid_argument(what + " must be a positive whole number: " + text);
    }
    return static_cast<uint32_t>(value);
}

// Accepts any number in (0, 100]; the !(value > 0) form also rejects NaN, and the cap limits
// --seconds to 100 s and --minutes to 100 min.
double fraction(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used != text.size() || !(value > 0) || value > 100) {
        throw std::invalid_argument(what + " must be a positive number: " + text);
    }
    return value;
}

// Every option except --help takes exactly one following argument, consumed by ++i; the checks
// after the loop apply to the final values, whatever order the options came in.
Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        // Catches an option given last without its value before argv[++i] would read past the end.
        if (i + 1 >= argc) {
            throw std::invalid_argument(arg + " needs a value");
        }
        const std::string value = argv[++i];
        if (arg == "--suite") {
            options.suite = value;
        } else if (arg == "--dir") {
            options.directory = value;
        } else if (arg == "--seconds") {
            // Fractional seconds are truncated to whole milliseconds: 0.0005 would give 0 ms.
            options.duration = std::chrono::milliseconds(static_cast<int64_t>(fraction(value, arg) * 1000));
        } else if (arg == "--baseline-seconds") {
            options.baselineDuration =
                std::chrono::milliseconds(static_cast<int64_t>(fraction(value, arg) * 1000));
        } else if (arg == "--fixed-fraction") {
            options.fixedFraction = fraction(value, arg);
        } else if (arg == "--saturation") {
            options.saturation = fraction(value, arg);
        } else if (arg == "--writes-in-flight") {
            options.writesInFlight = positive(value, arg);
        } else if (arg == "--dummy-fps") {
            options.dummyFramesPerSecond = positive(value, arg);
        } else if (arg == "--cameras") {
            options.cameras = positive(value, arg);
        } else if (arg == "--frame") {
            // Splits at the first 'x'; "1024x1024" gives width 1024 and height 1024, and anything
            // left of or right of it must pass positive().
            const auto x = value.find('x');
            if (x == std::string::npos) {
                throw std::invalid_argument("--frame takes WIDTHxHEIGHT");
            }
            options.width = positive(value.substr(0, x), arg);
            options.height = positive(value.substr(x + 1), arg);
        } else if (arg == "--frame-mib") {
            // One row of 1024 one-byte pixels per KiB, so --frame-mib 4 gives 1024x4096, a 4 MiB
            // Mono8 frame.
            const uint32_t mib = positive(value, arg);
            options.width = 1024;
            options.height = 1024 * mib;
        } else if (arg == "--fps") {
            // "max" clears the rate, which later means a rate derived from the disk's speed
            // instead of a fixed one.
            options.framesPerSecond = value == "max" ? std::nullopt : std::optional(positive(value, arg));
        } else if (arg == "--roots") {
            options.roots = positive(value, arg);
        } else if (arg == "--writer") {
            // Both fields are set so that --writer also applies to the cycles suite.
            options.writer = parseWriter(value);
            options.cycleWriter = options.writer;
        } else if (arg == "--cycles") {
            options.cycles = positive(value, arg);
        } else if (arg == "--minutes") {
            options.soakTotal = std::chrono::seconds(static_cast<int64_t>(fraction(value, arg) * 60));
        } else if (arg == "--take-seconds") {
            options.takeDuration = std::chrono::seconds(positive(value, arg));
        } else if (arg == "--keep-takes") {
            options.keepTakes = positive(value, arg);
        } else {
            throw std::invalid_argument("unknown option " + arg + "\n" + kUsage);
        }
    }
    // positive() already excludes 0, so only the upper bound needs checking here.
    if (options.roots > 4) {
        throw std::invalid_argument("a recording takes 1 to 4 storage paths");
    }
    // Widened to 64 bits before multiplying so large frames cannot wrap; 256x256 is 16 blocks and
    // passes, 100x100 is 10000 bytes and fails.
    if (uint64_t{options.width} * options.height % 4096 != 0) {
        throw std::invalid_argument(
            "frames must be whole 4096-byte blocks, as DirectIO and the baseline need");
    }
    // There is no default directory: the disk to be measured must be named.
    if (options.directory.empty()) {
        throw std::invalid_argument("--dir DIR is needed: a folder on the disk to measure (not tmpfs)");
    }
    return options;
}

// Returns the 1, 5 and 15 minute averages as the first three fields of /proc/loadavg, or empty
// fields if it cannot be read.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return fmt::format("{} {} {}", one, five, fifteen);
}

// Space available to an unprivileged writer (f_bavail blocks of f_frsize bytes); a statvfs failure
// yields 0, which makes run() skip every disk-writing run.
uint64_t freeBytes(const fs::path& directory) {
    struct statvfs stats {};
    if (::statvfs(directory.c_str(), &stats) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize;
}

// Drives the server runs of one suite: spec() turns an offered rate into a RunSpec, run() records
// and keeps each result, printReport() prints results and baselines, and passed() turns them into
// the exit code. Disk baselines are measured lazily and cached, so each combination is measured
// once and reused by spec, run and report.
class Bench {
public:
    // environment_ is built from options_.directory, which works because options_ is declared
    // before environment_ and is therefore already moved in.
    Bench(Options options, std::string adminAddress)
        : options_(std::move(options)), environment_{options_.directory, std::move(adminAddress)} {}

    // The disk's rate for this kind of write, frame size and number of concurrent writers; measured once.
    const BaselineResult& baseline(BaselineMode mode, uint64_t frameBytes, unsigned threads) {
        // The cache key is the triple of write kind, frame size and writer count; a changed frame
        // size or writer count always triggers a new measurement.
        const auto key = std::make_tuple(mode, frameBytes, threads);
        auto found = baselines_.find(key);
        if (found == baselines_.end()) {
            fmt::print("  baseline: {}, {} KiB, {} writer(s)...\n", baselineName(mode), frameBytes / 1024,
                       threads);
            // Flushed so the progress line is visible before the measurement, which can take as
            // long as a run.
            std::fflush(stdout);
            found = baselines_
                        .emplace(key, measureBaseline(mode, options_.directory, frameBytes, threads,
                                                      options_.baselineDuration.value_or(options_.duration)))
                        .first;
        }
        return found->second;
    }

    // Picks the plain-loop baseline that matches a writer's kind of file writes; Dummy writes
    // nothing, so it gets none and later skips baselines, the free-space check and the ratio
    // columns.
    static std::optional<BaselineMode> frameFileBaseline(FileWriteType writer) {
        if (writer == DirectIO) {
            return BaselineMode::FilePerFrameDirect;
        }
        if (writer == Standard) {
            return BaselineMode::FilePerFrameBuffered;
        }
        return std::nullopt;
    }

    // Plain-loop writers of the frame-file baseline of a run: as many files at once as its savers write.
    unsigned frameFileWriters(uint32_t cameras, uint32_t roots) const {
        // For example 4 cameras on 2 roots with the default give 4 * 2 * 8 = 64 concurrent
        // plain-loop writers.
        return cameras * roots * options_.writesInFlight.value_or(serverWritesInFlightPerPath(roots));
    }

    // An offered rate per camera: fixed, or a fraction of what the disk takes from as many writers.
    RunSpec spec(FileWriteType writer, uint32_t cameras, uint32_t width, uint32_t height, uint32_t roots,
                 std::optional<double> ofDisk, std::optional<uint32_t> fixedRate = std::nullopt) {
        // Dummy is held to a single root because it writes no files.
        RunSpec spec;
        spec.writer = writer;
        spec.cameras = cameras;
        spec.width = width;
        spec.height = height;
        spec.roots = writer == Dummy ? 1 : roots;
        spec.duration = options_.duration;
        // An explicit rate wins over everything else and leaves saturating at the RunSpec default.
        if (fixedRate) {
            spec.framesPerSecond = *fixedRate;
        } else if (const auto mode = frameFileBaseline(writer); mode && ofDisk) {
            // The baseline is taken at the same frame size and concurrency the run will have, so
            // it measures the same write pattern.
            const auto& disk = baseline(*mode, spec.frameBytes(), frameFileWriters(cameras, spec.roots));
            // Total disk rate times the fraction, spread over the cameras and rounded up: 3000 fps
            // * 1.25 / 4 cameras = 937.5, giving 938 frames/s a camera; never less than 1.
            spec.framesPerSecond =
                std::max(1u, static_cast<uint32_t>(std::ceil(disk.framesPerSecond() * *ofDisk / cameras)));
            // Only a fraction above 1 is marked as saturating; the 0.85 run is expected to lose
            // nothing.
            spec.saturating = *ofDisk > 1.0;
        } else {
            // Dummy, or a writer without a fraction, falls back to the per-camera --dummy-fps rate
            // and counts as "as fast as possible".
            spec.framesPerSecond = options_.dummyFramesPerSecond;
            spec.saturating = true;
        }
        return spec;
    }

    // Each call appends exactly one entry to results_ or to skipped_; failures become results with
    // problems, so passed() sees them.
    void run(const RunSpec& spec) {
        fmt::print("run {}: {} frames/s a camera for {:.0f} s...\n", spec.label(), spec.framesPerSecond,
                   std::chrono::duration<double>(spec.duration).count());
        std::fflush(stdout);
        try {
            if (const auto mode = frameFileBaseline(spec.writer)) {
                // Both baselines are measured before the run, while the disk is not busy with the
                // recording, and are found in the cache again by printReport.
                baseline(*mode, spec.frameBytes(), frameFileWriters(spec.cameras, spec.roots));
                const auto& disk =
                    baseline(BaselineMode::SequentialDirect, spec.frameBytes(), spec.cameras * spec.roots);
                // Leave room on a shared disk: a run cannot write faster than the disk takes sequential
                // writes, and the page cache holds a few GB more before a buffered writer is held back.
                const double seconds = std::chrono::duration<double>(spec.duration).count();
                // Bytes the cameras would offer over the run: 1 MiB frames at 938 fps on 4 cameras
                // for 10 s is about 39.3e9.
                const double offered =
                    static_cast<double>(spec.frameBytes()) * spec.framesPerSecond * spec.cameras * seconds;
                // The disk's sequential rate caps what can actually land (2000 MB/s over 10 s
                // gives 20e9), plus 5e9 of slack, so 25e9 here.
                const double expected = std::min(offered, disk.megabytesPerSecond() * 1e6 * seconds) + 5e9;
                // Needs 1.5 times that plus another 5e9, here 42.5e9 bytes free; below it the run
                // is listed as skipped and leaves no result.
                if (static_cast<double>(freeBytes(options_.directory)) < 1.5 * expected + 5e9) {
                    skipped_.push_back(fmt::format("{}: skipped, too little free space in {}", spec.label(),
                                                   options_.directory.string()));
                    return;
                }
            }
            // The whole recording is done by runRecording; any exception it throws is turned into
            // a failed result below.
            results_.push_back(runRecording(spec, environment_));
        } catch (const std::exception& e) {
            // The failed result carries only the spec and the message, so its cameras list is
            // empty and its table row shows zeros and "-" ratios.
            RunResult failed;
            failed.spec = spec;
            failed.problems.push_back(e.what());
            results_.push_back(failed);
        }
        // results_.back() is the entry just pushed, since a skipped run has already returned.
        for (const auto& problem : results_.back().problems) {
            fmt::print("  problem: {}\n", problem);
        }
    }

    // Prints the results table, then the baselines in key order, then skipped runs and a list of
    // all problems; baselines are only looked up here, since run() already measured every pair a
    // recorded run needs.
    void printReport() {
        fmt::print(
            "\n## Raw recording through the server ({} cores; load average {} at the end; {}; frame-file "
            "baselines with {})\n\n",
            std::thread::hardware_concurrency(), loadAverage(), options_.directory.string(),
            options_.writesInFlight
                ? fmt::format("{} files in flight per writer", *options_.writesInFlight)
                : std::string(
                      "as many files in flight per writer as each saver keeps: 16 a camera shared out "
                      "over its paths, at least 4 a path"));
        fmt::print(
            "| run | offered fps/cam | saved fps/cam | saved fps | MB/s | x frame-file base | x seq O_DIRECT "
            "| "
            "bad | dropped | missed | write err | write ms avg/worst (>14 ms) | stop ms | CPU % stream/cam | "
            "CPU % savers/cam | peak RSS MiB | anon MiB |\n");
        fmt::print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
        for (const auto& result : results_) {
            const RunSpec& spec = result.spec;
            const double cameras = std::max(1u, spec.cameras);
            std::string frameFile = "-";
            std::string sequential = "-";
            // Runs with an empty cameras list, such as ones that threw, get no ratios and cause no
            // baseline lookup.
            if (const auto mode = frameFileBaseline(spec.writer); mode && !result.cameras.empty()) {
                const unsigned writers = spec.cameras * spec.roots; // sequential: one stream each
                frameFile =
                    ratio(result.megabytesPerSecond(),
                          baseline(*mode, spec.frameBytes(), frameFileWriters(spec.cameras, spec.roots)));
                sequential = ratio(result.megabytesPerSecond(),
                                   baseline(BaselineMode::SequentialDirect, spec.frameBytes(), writers));
            }
            // The write-time columns take the worst camera's average and worst write, while the
            // count of writes over 14 ms is summed over cameras.
            uint64_t writeAverage = 0;
            uint64_t worst = 0;
            uint64_t overtime = 0;
            for (const auto& camera : result.cameras) {
                if (camera.saver) {
                    writeAverage = std::max(writeAverage, camera.saver->writeMsAverage);
                    worst = std::max(worst, camera.saver->worstWriteMs);
                    overtime += camera.saver->overtime;
                }
            }
            // Clamped away from zero so a run that recorded nothing still divides safely.
            const double seconds = std::max(1e-9, result.recordingSeconds);
            uint64_t bad = 0;
            for (const auto& camera : result.cameras) {
                bad += camera.badFrames;
            }
            // CPU percentages are per camera: 2 s of stream CPU over 10 s on 4 cameras prints 5.0;
            // a run with problems gets " (!)" after its label.
            fmt::print("| {}{} | {} | {:.1f} | {:.0f} | {:.0f} | {} | {} | {} | {} | {} | {} | {}/{} ({}) | "
                       "{:.0f} | "
                       "{:.1f} | {:.1f} | {} | {} |\n",
                       spec.label(), result.problems.empty() ? "" : " (!)",
                       fmt::format("{}{}", spec.framesPerSecond, spec.saturating ? " (max)" : ""),
                       result.savedFramesPerSecond() / cameras, result.savedFramesPerSecond(),
                       result.megabytesPerSecond(), frameFile, sequential, bad,
                       result.total(&CameraOutcome::droppedFrames),
                       result.total(&CameraOutcome::missedFrames), result.total(&CameraOutcome::writeErrors),
                       writeAverage, worst, overtime, result.stopReplyMs,
                       result.streamCpuSeconds / seconds / cameras * 100,
                       result.saverCpuSeconds / seconds / cameras * 100, result.memory.peakRssKiB / 1024,
                       result.memory.rssAnonKiB / 1024);
        }
        fmt::print(
            "\n## Disk baselines (plain loops, no server)\n\n| write | frame KiB | writers | fps | MB/s |\n"
            "|---|---:|---:|---:|---:|\n");
        // std::map iterates keys in order, so the baselines print sorted by mode, frame size, then
        // writers.
        for (const auto& [key, result] : baselines_) {
            fmt::print("| {} | {} | {} | {:.0f} | {:.0f} |\n", baselineName(std::get<0>(key)),
                       std::get<1>(key) / 1024, std::get<2>(key), result.framesPerSecond(),
                       result.megabytesPerSecond());
        }
        for (const auto& line : skipped_) {
            fmt::print("\n{}\n", line);
        }
        // The Problems heading is printed only once, and only if at least one problem exists.
        bool first = true;
        for (const auto& result : results_) {
            for (const auto& problem : result.problems) {
                if (first) {
                    fmt::print("\n## Problems\n\n");
                    first = false;
                }
                fmt::print("- {}: {}\n", result.spec.label(), problem);
            }
        }
        std::fflush(stdout);
    }

    // Skipped runs are not results, so they never make this return false.
    bool passed() const {
        for (const auto& result : results_) {
            if (!result.problems.empty()) {
                return false;
            }
        }
        return true;
    }

    const Options& options() const { return options_; }
    const BenchEnvironment& environment() const { return environment_; }

private:
    // A baseline that measured no throughput shows "-" instead of dividing by zero.
    static std::string ratio(double megabytesPerSecond, const BaselineResult& base) {
        const double disk = base.megabytesPerSecond();
        return disk > 0 ? fmt::format("{:.2f}", megabytesPerSecond / disk) : "-";
    }

    Options options_;
    BenchEnvironment environment_;
    // Keyed by write kind, frame bytes and writer count, matching the lookups in baseline().
    std::map<std::tuple<BaselineMode, uint64_t, unsigned>, BaselineResult> baselines_;
    std::vector<RunResult> results_;
    std::vector<std::string> skipped_;
};

// Used as a frame height: 1024 rows of 1024 one-byte pixels make one MiB, so kMiB * mib rows make
// mib MiB.
constexpr uint32_t kMiB = 1024;

// Every run here except the Dummy ones offers the --saturation multiple of the matching baseline;
// one DirectIO run uses the loss-free fraction instead.
void tableSuite(Bench& bench) {
    const double over = bench.options().saturation;
    for (const uint32_t mib : {1u, 4u}) {
        for (const uint32_t cameras : {1u, 2u, 4u, 8u}) {
            bench.run(bench.spec(DirectIO, cameras, 1024, kMiB * mib, 1, over));
        }
    }
    for (const uint32_t roots : {2u, 4u}) {
        bench.run(bench.spec(DirectIO, 4, 1024, kMiB, roots, over));
    }
    bench.run(bench.spec(DirectIO, 4, 1024, kMiB, 1, bench.options().fixedFraction));
    for (const uint32_t cameras : {1u, 4u, 8u}) {
        bench.run(bench.spec(Standard, cameras, 1024, kMiB, 1, over));
    }
    bench.run(bench.spec(Standard, 4, 1024, 4 * kMiB, 1, over));
    for (const uint32_t cameras : {1u, 2u, 4u, 8u}) {
        bench.run(bench.spec(Dummy, cameras, 1024, kMiB, 1, std::nullopt));
    }
    bench.run(bench.spec(Dummy, 4, 1024, 4 * kMiB, 1, std::nullopt));
}

// A short subset of the table suite: DirectIO saturated and at the loss-free fraction, and Dummy
// on 4 and 8 cameras.
void targetsSuite(Bench& bench) {
    bench.run(bench.spec(DirectIO, 4, 1024, kMiB, 1, bench.options().saturation));
    bench.run(bench.spec(DirectIO, 4, 1024, kMiB, 1, bench.options().fixedFraction));
    bench.run(bench.spec(Dummy, 4, 1024, kMiB, 1, std::nullopt));
    bench.run(bench.spec(Dummy, 8, 1024, kMiB, 1, std::nullopt));
}

// Seconds, small frames, rates far below any disk: every frame must arrive and nothing may fail.
void smokeSuite(Bench& bench) {
    // Fixed rates skip the disk baselines' rate derivation; the Standard run uses two roots so
    // multi-path saving is covered.
    bench.run(bench.spec(Standard, 2, 256, 256, 2, std::nullopt, 200));
    bench.run(bench.spec(DirectIO, 2, 256, 256, 1, std::nullopt, 100));
    bench.run(bench.spec(Dummy, 2, 256, 256, 1, std::nullopt, 500));
}

// With --fps the given rate is used as is; otherwise the rate comes from the disk baseline times
// --saturation, or from --dummy-fps for Dummy.
void oneSuite(Bench& bench) {
    const Options& o = bench.options();
    if (o.framesPerSecond) {
        bench.run(
            bench.spec(o.writer, o.cameras, o.width, o.height, o.roots, std::nullopt, *o.framesPerSecond));
    } else {
        bench.run(bench.spec(o.writer, o.cameras, o.width, o.height, o.roots, o.saturation));
    }
}

// Records repeated takes, prints one row per take as it ends, and then fails on problems in any
// take or on growth of anonymous memory, open files or threads between the second take and the
// last.
int soakSuite(Bench& bench) {
    const Options& o = bench.options();
    SoakSpec soak;
    // A soak without --fps runs at 30 frames/s a camera.
    soak.take = bench.spec(o.writer, o.cameras, o.width, o.height, o.roots, std::nullopt,
                           o.framesPerSecond.value_or(30));
    soak.take.duration = o.takeDuration;
    soak.total = o.soakTotal;
    soak.keepTakes = o.keepTakes;
    fmt::print("## Soak: {} at {} frames/s a camera, takes of {} s for {} min, the last {} kept ({} cores, "
               "load {})\n\n",
               soak.take.label(), soak.take.framesPerSecond, o.takeDuration.count(),
               o.soakTotal.count() / 60.0, o.keepTakes, std::thread::hardware_concurrency(), loadAverage());
    fmt::print("| take | frames | bad | dropped | missed | write err | stop ms | VmRSS MiB | RssAnon MiB | "
               "VmHWM MiB | "
               "open files | threads |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    // The callback prints each take's row as soon as it ends, so a long soak shows progress;
    // frames and bad frames are summed over cameras.
    const auto takes = runSoak(soak, bench.environment(), [](const SoakTake& take) {
        const auto& r = take.result;
        uint64_t frames = 0;
        uint64_t bad = 0;
        for (const auto& camera : r.cameras) {
            frames += camera.countFrames;
            bad += camera.badFrames;
        }
        fmt::print("| {} | {} | {} | {} | {} | {} | {:.0f} | {} | {} | {} | {} | {} |\n", take.index, frames,
                   bad, r.total(&CameraOutcome::droppedFrames), r.total(&CameraOutcome::missedFrames),
                   r.total(&CameraOutcome::writeErrors), r.stopReplyMs, r.memory.rssKiB / 1024,
                   r.memory.rssAnonKiB / 1024, r.memory.peakRssKiB / 1024, r.openFiles, take.threads);
        for (const auto& problem : r.problems) {
            fmt::print("  problem: {}\n", problem);
        }
        std::fflush(stdout);
    });

    std::vector<std::string> failures;
    for (const auto& take : takes) {
        for (const auto& problem : take.result.problems) {
            failures.push_back(fmt::format("take {}: {}", take.index, problem));
        }
    }
    // The first take touches every camera buffer and warms the allocator; growth counts from the second.
    if (takes.size() >= 3) {
        // takes[1] is the second take, after the first has warmed buffers and allocator.
        const auto& reference = takes[1].result;
        const auto& last = takes.back().result;
        const double anonGrowthMiB =
            (static_cast<double>(last.memory.rssAnonKiB) - static_cast<double>(reference.memory.rssAnonKiB)) /
            1024;
        // The allowance is 10% of the reference anonymous memory but at least 16 MiB: 400 MiB
        // gives 40, 100 MiB gives 16.
        const double allowedMiB =
            std::max(16.0, static_cast<double>(reference.memory.rssAnonKiB) / 1024 * 0.1);
        fmt::print("\nRssAnon from take 1 to take {}: {:+.1f} MiB (allowed {:.0f}); VmRSS {:+.1f} MiB; open "
                   "files {} -> "
                   "{}; threads {} -> {}\n",
                   takes.back().index, anonGrowthMiB, allowedMiB,
                   (static_cast<double>(last.memory.rssKiB) - static_cast<double>(reference.memory.rssKiB)) /
                       1024,
                   reference.openFiles, last.openFiles, takes[1].threads, takes.back().threads);
        if (anonGrowthMiB > allowedMiB) {
            failures.push_back(fmt::format("anonymous memory grew by {:.1f} MiB", anonGrowthMiB));
        }
        // Any increase in open files or threads, even by one, fails the soak.
        if (last.openFiles > reference.openFiles) {
            failures.push_back(
                fmt::format("open files grew from {} to {}", reference.openFiles, last.openFiles));
        }
        if (takes.back().threads > takes[1].threads) {
            failures.push_back(
                fmt::format("threads grew from {} to {}", takes[1].threads, takes.back().threads));
        }
    } else {
        // With fewer than three takes there is no take after the reference, so the soak fails
        // rather than passing unchecked.
        failures.push_back("fewer than three takes: nothing to compare");
    }
    fmt::print("\nSoak {}\n", failures.empty() ? "passed" : "FAILED");
    for (const auto& failure : failures) {
        fmt::print("- {}\n", failure);
    }
    return failures.empty() ? 0 : 1;
}

// Recordings of a few frames started and stopped over and over while the cameras stay open: the server's own
// memory (RssAnon) must not follow the number of cycles. Growth counts from cycle 10, when every thread
// stack and allocator arena a cycle uses has been touched once.
int cyclesSuite(const Options& o, const std::string& adminAddress) {
    // Uses its own RecordingSession with the cameras opened once, outside Bench, so no disk
    // baselines are measured.
    RigSpec rig;
    rig.cameras = o.cameras;
    rig.width = o.width;
    rig.height = o.height;
    // Without --fps the rig runs at 100 frames/s a camera.
    rig.framesPerSecond = o.framesPerSecond.value_or(100);
    const FileWriteType writer = o.cycleWriter.value_or(Standard);
    RecordingSession session(rig, adminAddress);
    fmt::print(
        "## Cycles: {} recordings of 5 frames on {} cameras of {}x{} ({} writer; {} cores, load {})\n\n",
        o.cycles, o.cameras, o.width, o.height, GeneralUtility::FileWriteTypeName(writer),
        std::thread::hardware_concurrency(), loadAverage());
    fmt::print("| cycle | RssAnon MiB | VmRSS MiB | threads | open files |\n|---:|---:|---:|---:|---:|\n");
    uint64_t reference = 0;
    uint64_t last = 0;
    // Runs cycles + 1 recordings, numbered 0 to cycles, so the last printed row is the one
    // compared against cycle 10.
    for (uint32_t cycle = 0; cycle <= o.cycles; ++cycle) {
        std::vector<std::vector<fs::path>> paths(o.cameras);
        std::vector<fs::path> folders;
        // Dummy writes no files, so its cameras get empty path lists and nothing needs removing
        // afterwards.
        if (writer != Dummy) {
            for (uint32_t c = 0; c < o.cameras; ++c) {
                folders.push_back(o.directory / fmt::format("cycle-{}-cam{}", cycle, c));
                paths[c].push_back(folders.back());
            }
        }
        // Asks for 5 frames a camera, after which the server should report the recording inactive.
        session.startRecording(paths, writer, 5);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls every 5 ms until no camera reports an active recording, giving up after 30 s and
        // stopping anyway.
        for (bool active = true; active && std::chrono::steady_clock::now() < end;) {
            active = false;
            for (const auto& info : session.recordInfo()) {
                active = active || info.isActive;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        session.stopRecording();
        // Each cycle's folders are deleted before the next so the disk does not fill over hundreds
        // of cycles.
        for (const auto& folder : folders) {
            fs::remove_all(folder);
        }
        // A failed memory probe counts as all zeros, which then feeds the growth figure.
        const auto memory = session.probe().memory().value_or(MemoryFigures{});
        last = memory.rssAnonKiB;
        if (cycle == 10) {
            reference = memory.rssAnonKiB;
        }
        // Prints every 50th cycle, the reference cycle 10 and the last one.
        if (cycle % 50 == 0 || cycle == 10 || cycle == o.cycles) {
            fmt::print("| {} | {:.1f} | {:.1f} | {} | {} |\n", cycle, memory.rssAnonKiB / 1024.0,
                       memory.rssKiB / 1024.0, session.probe().threadCount().value_or(0),
                       session.probe().openFiles().value_or(0));
            std::fflush(stdout);
        }
    }
    const double growthMiB = (static_cast<double>(last) - static_cast<double>(reference)) / 1024;
    constexpr double kAllowedMiB = 8;
    fmt::print("\nRssAnon from cycle 10 to cycle {}: {:+.1f} MiB (allowed {:.0f})\n", o.cycles, growthMiB,
               kAllowedMiB);
    // With fewer than 10 cycles there is no reference, so the suite passes without judging growth;
    // otherwise growth over 8 MiB fails.
    return o.cycles < 10 || growthMiB <= kAllowedMiB ? 0 : 1;
}

// Runs the Aravis comparison without the admin service or Bench, and fails only on problems
// reported by runAravisRecording.
int aravisSuite(const Options& options) {
    AravisRunSpec spec;
    spec.duration = options.duration;
    // The frame size is passed on only when it differs from the Options defaults; otherwise
    // AravisRunSpec keeps its own default size.
    if (options.width != Options{}.width || options.height != Options{}.height) {
        spec.width = options.width;
        spec.height = options.height;
    }
    if (options.framesPerSecond) {
        spec.framesPerSecond = *options.framesPerSecond;
    }
    const auto result = runAravisRecording(spec, options.directory);
    // Bytes of one Mono8 frame in decimal megabytes, so frames/s times mb gives the MB/s column.
    const double mb = static_cast<double>(uint64_t{spec.width} * spec.height) / 1e6;
    fmt::print("Aravis fake camera, Mono8 {}x{}, FrameRate asked {} taken {}, {:.1f} s a run\n", spec.width,
               spec.height, spec.framesPerSecond, result.deviceFrameRate,
               std::chrono::duration<double>(spec.duration).count());
    fmt::print("{:<34} {:>10} {:>9} {:>7} {:>8}\n", "path", "frames/s", "MB/s", "bad", "dropped");
    for (const auto& writer : result.writers) {
        fmt::print("{:<34} {:>10.1f} {:>9.2f} {:>7} {:>8}\n",
                   "server, " + GeneralUtility::FileWriteTypeName(writer.writer) + " writer",
                   writer.framesPerSecond(), writer.framesPerSecond() * mb, writer.badFrames,
                   writer.droppedFrames);
    }
    fmt::print("{:<34} {:>10.1f} {:>9.2f}\n", "arv-camera-test-0.8 (no recording)",
               result.toolFramesPerSecond, result.toolMiBPerSecond * 1.048576);
    for (const auto& problem : result.problems) {
        fmt::print("Problem: {}\n", problem);
    }
    return result.problems.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options options = parseOptions(argc, argv);
        // The directory is created first because fs::canonical throws for a path that does not
        // exist.
        fs::create_directories(options.directory);
        options.directory = fs::canonical(options.directory);
        fmt::print("{} cores, load average {} at the start, writing below {}\n",
                   std::thread::hardware_concurrency(), loadAverage(), options.directory.string());
        // Aravis runs before the admin service is started, since they do not need it.
        if (options.suite == "aravis") {
            return aravisSuite(options);
        }
        AdminService admin(LUMORA_ADMIN_SERVICE_PATH);
        Bench bench(options, admin.address());
        if (options.suite == "soak") {
            return soakSuite(bench);
        }
        if (options.suite == "cycles") {
            // Cycles uses the admin address directly and returns its own exit code, without
            // printReport.
            return cyclesSuite(options, admin.address());
        }
        if (options.suite == "table") {
            tableSuite(bench);
        } else if (options.suite == "targets") {
            targetsSuite(bench);
        } else if (options.suite == "smoke") {
            smokeSuite(bench);
        } else if (options.suite == "one") {
            oneSuite(bench);
        } else {
            throw std::invalid_argument("unknown suite " + options.suite);
        }
        bench.printReport();
        // Exit 0 only if no recorded run has a problem; 1 otherwise, and 2 from the handler below
        // for bad options or other exceptions.
        return bench.passed() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "bench_record_throughput: " << e.what() << "\n";
        return 2;
    }
}
