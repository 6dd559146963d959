/*
 * Measures recordings against a live server: runRecording records one take on a fresh session, and
 * runSoak records takes back to back on one session while deleting old ones through the server.
 * recordTake does the shared work. It starts every camera, polls progress about once a second,
 * stops them, then cross-checks the stop reply, the server log, meta.json and the frame files on
 * disk. Every mismatch is collected as text in problems instead of being thrown. readStopLog turns
 * the server's stop-time log lines into per-camera fields. The log offset is carried from take to
 * take so that each take parses only its own lines.
 */
#include "RecordingRun.h"

#include "RecordingSession.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace recbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Far beyond any run, so the recording ends only by STOP_RECORD_LIST, as an operator's take does.
constexpr uint32_t kUnlimitedFrames = 4000000000u;

// Fractional seconds, so a span of 1500 ms gives 1.5.
double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Camera i writes below directory/disk<r>/<serial> for each of its storage paths r; the server makes the
// roots disk<r>/<serial>-<r> of them when there are several, and the recording directory is the first path.
std::vector<std::vector<fs::path>> storagePaths(const fs::path& directory,
                                                const std::vector<tessel::serial_id_t>& serials,
                                                const RunSpec& spec) {
    std::vector<std::vector<fs::path>> paths(serials.size());
    // With the Dummy writer every camera gets an empty list, so startRecording sends no paths and
    // the disk checks in recordTake are skipped.
    if (spec.writer == Dummy) {
        return paths;
    }
    for (std::size_t i = 0; i < serials.size(); ++i) {
        for (uint32_t r = 0; r < spec.roots; ++r) {
            // Example: directory /x with two roots and serial 61000001 gives /x/disk0/61000001 and
            // /x/disk1/61000001.
            paths[i].push_back(directory / fmt::format("disk{}", r) / std::to_string(serials[i]));
        }
    }
    return paths;
}

// Counts files named frame*.raw exactly one level below the recording directory; files directly in
// it or deeper are not counted. An iteration error silently ends the count, and the shortfall then
// shows up as a file-count mismatch in recordTake.
uint64_t countFrameFiles(const fs::path& recordingDirectory) {
    uint64_t files = 0;
    std::error_code error;
    for (fs::directory_iterator group(recordingDirectory, error); !error && group != fs::directory_iterator();
         group.increment(error)) {
        if (!group->is_directory()) {
            continue;
        }
        std::error_code inner;
        for (fs::directory_iterator file(group->path(), inner); !inner && file != fs::directory_iterator();
             file.increment(inner)) {
            const std::string name = file->path().filename().string();
            // rfind at position 0 is a prefix test: true only when the name starts with "frame".
            if (name.rfind("frame", 0) == 0 && file->path().extension() == ".raw") {
                ++files;
            }
        }
    }
    return files;
}

// Returns countFrames and badFrames from meta.json in the first storage path. A missing file,
// unparsable JSON or a missing key gives nullopt, which the caller reports as a problem.
std::optional<std::pair<uint32_t, uint32_t>> readCounts(const fs::path& recordingDirectory) {
    std::ifstream in(recordingDirectory / "meta.json");
    if (!in) {
        return std::nullopt;
    }
    try {
        const auto meta = nlohmann::json::parse(in);
        return std::make_pair(meta.at("countFrames").get<uint32_t>(), meta.at("badFrames").get<uint32_t>());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Records one take on a running session: starts every camera, lets them record for the run's duration,
// stops them and gathers what the server, its log, /proc and the disk tell.
RunResult recordTake(RecordingSession& session, ThreadCpuSampler& sampler, const RunSpec& spec,
                     const std::vector<std::vector<fs::path>>& paths, std::size_t& logOffset) {
    RunResult result;
    result.spec = spec;
    // Discards everything logged before this take (server startup or the previous take) by moving
    // the offset to the log's current end, so the stop-time parse sees only this take.
    session.logSince(logOffset);

    // Marked before the start request so the CPU seconds read after the stop cover the whole take.
    sampler.mark();
    session.startRecording(paths, spec.writer, kUnlimitedFrames);
    const auto started = Clock::now();
    const auto end = started + spec.duration;
    while (Clock::now() < end) {
        // Sleeps at most one second and shorter for the final slice, so a 10.5 s duration gives
        // ten 1 s sleeps and one 0.5 s sleep; progress is polled after each sleep, including the
        // last.
        std::this_thread::sleep_for(std::min<Clock::duration>(1s, end - Clock::now()));
        const auto infos = session.recordInfo();
        for (std::size_t i = 0; i < infos.size(); ++i) {
            // A camera that went inactive before the stop is reported, and the loop ends after
            // that poll; the stop is still sent so the other cameras end cleanly.
            if (!infos[i].isActive) {
                result.problems.push_back(
                    fmt::format("camera {} stopped recording by itself", session.serials()[i]));
            }
        }
        if (!result.problems.empty()) {
            break;
        }
    }
    // stopReplyMs spans the whole STOP_RECORD_LIST exchange, which includes the server waiting for
    // queued frames to reach the disk.
    const auto stopSent = Clock::now();
    const auto stopped = session.stopRecording();
    const auto stopReplied = Clock::now();
    result.stopReplyMs = secondsBetween(stopSent, stopReplied) * 1000;
    result.streamCpuSeconds = sampler.cpuSecondsSinceMark("st");
    result.saverCpuSeconds = sampler.cpuSecondsSinceMark("save");
    result.memory = session.probe().memory().value_or(MemoryFigures{});
    result.openFiles = session.probe().openFiles().value_or(0);

    for (std::size_t i = 0; i < session.serials().size(); ++i) {
        CameraOutcome camera;
        camera.serial = session.serials()[i];
        // Replies are matched by serial, not by position, so a reply in a different order still
        // pairs correctly.
        const auto reply = std::find_if(stopped.begin(), stopped.end(),
                                        [&](const auto& entry) { return entry.serial == camera.serial; });
        if (reply == stopped.end()) {
            result.problems.push_back(
                fmt::format("camera {}: no entry in the STOP_RECORD_LIST reply", camera.serial));
            // GENERAL makes the later stopError check report this camera as well.
            camera.stopError = tessel::GENERAL;
        } else {
            camera.stopError = reply->error;
            camera.countFrames = reply->metadata.countFrames;
            camera.badFrames = reply->metadata.badFrames;
        }
        result.cameras.push_back(camera);
    }
    const std::string log = session.logSince(logOffset);
    readStopLog(log, result.cameras);
    // A failed save, a directory that could not be made, a link that failed: the server says so at error
    // level.
    std::istringstream lines(log);
    std::string line;
    std::size_t errorLines = 0;
    std::string firstError;
    while (std::getline(lines, line)) {
        // The post-increment is zero only for the first matching line, so all error lines are
        // counted while only the first is kept as text.
        if (line.find("] [error] ") != std::string::npos && errorLines++ == 0) {
            firstError = line;
        }
    }
    if (errorLines != 0) {
        result.problems.push_back(
            fmt::format("the server logged {} error line(s), the first: {}", errorLines, firstError));
    }

    double drain = 0;
    for (std::size_t i = 0; i < result.cameras.size(); ++i) {
        auto& camera = result.cameras[i];
        const std::string who = fmt::format("camera {}", camera.serial);
        if (camera.stopError != tessel::SUCCESS) {
            result.problems.push_back(
                fmt::format("{}: STOP_RECORD_LIST answered {}", who, tessel::errorName(camera.stopError)));
        }
        // Only the first storage path is checked, because meta.json and the frame files counted
        // here are looked for there.
        if (spec.writer != Dummy && i < paths.size() && !paths[i].empty()) {
            const auto counts = readCounts(paths[i].front());
            camera.metadataRead = counts.has_value();
            if (!counts) {
                result.problems.push_back(
                    fmt::format("{}: no readable meta.json in {}", who, paths[i].front().string()));
            } else if (counts->first != camera.countFrames) {
                result.problems.push_back(fmt::format("{}: meta.json counts {} frames, the stop reply {}",
                                                      who, counts->first, camera.countFrames));
            } else {
                camera.badFrames = counts->second;
            }
            camera.filesOnDisk = countFrameFiles(paths[i].front());
            // The expected file count is frames minus bad frames, computed in 64 bits; for
            // example, 300 counted frames with 2 bad need 298 frame files.
            if (*camera.filesOnDisk != uint64_t{camera.countFrames} - camera.badFrames) {
                result.problems.push_back(fmt::format("{}: {} frame files for {} frames of which {} bad", who,
                                                      *camera.filesOnDisk, camera.countFrames,
                                                      camera.badFrames));
            }
        }
        // Without these lines the run's counts would read as zero: a changed log text must fail, not pass.
        if (!camera.saver || !camera.saverDrainSeconds) {
            result.problems.push_back(fmt::format("{}: the server logged no saver statistics", who));
        }
        if (!camera.droppedFrames) {
            result.problems.push_back(fmt::format("{}: the server logged no stream counters at stop", who));
        }
        if (camera.writeErrors.value_or(0) != 0) {
            result.problems.push_back(fmt::format("{}: {} write errors", who, *camera.writeErrors));
        }
        // Saturating runs skip these loss checks, because frames are expected to be lost when the
        // offered rate exceeds the disk.
        if (!spec.saturating) {
            // Below the disk's speed nothing may be lost: every frame offered must be on disk.
            if (camera.badFrames != 0 || camera.droppedFrames.value_or(0) != 0 ||
                camera.missedFrames.value_or(0) != 0) {
                result.problems.push_back(fmt::format("{}: {} bad, {} dropped, {} missed frames", who,
                                                      camera.badFrames, camera.droppedFrames.value_or(0),
                                                      camera.missedFrames.value_or(0)));
            }
            if (camera.countFrames == 0) {
                result.problems.push_back(fmt::format("{}: recorded nothing", who));
            }
        }
        // The longest drain among the cameras is kept, because the run lasts until the last saver
        // has finished.
        drain = std::max(drain, camera.saverDrainSeconds.value_or(0));
    }
    // The savers work on after the stop until their queues are empty: their frames count to that moment.
    result.recordingSeconds = secondsBetween(started, stopSent) + drain;
    return result;
}

// Callers pass only regex groups of digits; std::stoull throws std::out_of_range on a value too
// large for 64 bits.
uint64_t parseNumber(const std::string& text) {
    return std::stoull(text);
}

} // namespace

std::string RunSpec::label() const {
    const uint64_t bytes = frameBytes();
    // An exact multiple of a MiB is printed in MiB, anything else in whole KiB rounded down:
    // 1024x1024 gives "1MiB", and 640x480 (307200 bytes) gives "300KiB".
    const std::string size = bytes % (1024 * 1024) == 0 ? fmt::format("{}MiB", bytes / (1024 * 1024))
                                                        : fmt::format("{}KiB", bytes / 1024);
    return fmt::format("{} {}x{} {}", GeneralUtility::FileWriteTypeName(writer), cameras, roots, size);
}

uint64_t RunResult::savedFrames() const {
    uint64_t saved = 0;
    for (const auto& camera : cameras) {
        // A camera whose bad count exceeds its frame count adds 0 instead of wrapping around.
        saved += camera.countFrames >= camera.badFrames ? camera.countFrames - camera.badFrames : 0;
    }
    return saved;
}

double RunResult::savedFramesPerSecond() const {
    // A zero duration gives 0 instead of a division by zero.
    return recordingSeconds > 0 ? static_cast<double>(savedFrames()) / recordingSeconds : 0;
}

double RunResult::megabytesPerSecond() const {
    // Decimal megabytes of width x height frames: 30 saved frames a second of 1024x1024 give about
    // 31.46.
    return savedFramesPerSecond() * static_cast<double>(spec.frameBytes()) / 1e6;
}

// The member pointer selects which optional counter to sum, for example
// &CameraOutcome::droppedFrames; a camera without that counter adds 0.
uint64_t RunResult::total(std::optional<uint32_t> CameraOutcome::*counter) const {
    uint64_t sum = 0;
    for (const auto& camera : cameras) {
        sum += (camera.*counter).value_or(0);
    }
    return sum;
}

// Matches each line against three patterns, whose first group is the camera serial. Lines for
// serials not in cameras are ignored, and a later line for the same camera overwrites an earlier
// one.
void readStopLog(const std::string& log, std::vector<CameraOutcome>& cameras) {
    // Static, so each pattern is compiled once and reused by every call.
    static const std::regex saverLine(
        R"(\[(\d+)\] Frame handler 'RawRecording'\. Input q count: \d+, Input q max \d+, )"
        R"(work: (\d+), Write time: (\d+), Copy time: \d+, Total Time: \d+ OT: (\d+), )"
        R"(Worst write time: (\d+))");
    static const std::regex drainLine(
        R"(\[(\d+)\] Frame handler 'RawRecording'\. All frames completed\. waited for ([0-9.eE+-]+) s)");
    static const std::regex countersLine(R"(\[(\d+)\] drops: (\d+), misses: (\d+), writeError: (\d+)\))");
    // Holds pointers into cameras; they stay valid because the vector is not resized while the log
    // is parsed.
    std::map<uint32_t, CameraOutcome*> bySerial;
    for (auto& camera : cameras) {
        bySerial[camera.serial] = &camera;
    }
    auto cameraOf = [&](const std::string& serial) -> CameraOutcome* {
        const auto found = bySerial.find(static_cast<uint32_t>(std::stoul(serial)));
        return found == bySerial.end() ? nullptr : found->second;
    };
    std::istringstream lines(log);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        // Cheap filters first: a run at overload logs a warning for every frame it drops.
        if (line.find("Worst write time") != std::string::npos && std::regex_search(line, match, saverLine)) {
            if (auto* camera = cameraOf(match[1])) {
                // Field order is writeMsAverage, worstWriteMs, overtime, work, which maps to
                // groups 3 (Write time), 5 (Worst write time), 4 (OT) and 2 (work).
                camera->saver = SaverStatistics{parseNumber(match[3]), parseNumber(match[5]),
                                                parseNumber(match[4]), parseNumber(match[2])};
            }
        } else if (line.find("All frames completed") != std::string::npos &&
                   std::regex_search(line, match, drainLine)) {
            if (auto* camera = cameraOf(match[1])) {
                camera->saverDrainSeconds = std::stod(match[2]);
            }
        } else if (line.find("writeError:") != std::string::npos &&
                   std::regex_search(line, match, countersLine)) {
            if (auto* camera = cameraOf(match[1])) {
                // Counters are stored narrowed to 32 bits.
                camera->droppedFrames = static_cast<uint32_t>(parseNumber(match[2]));
                camera->missedFrames = static_cast<uint32_t>(parseNumber(match[3]));
                camera->writeErrors = static_cast<uint32_t>(parseNumber(match[4]));
            }
        }
    }
}

namespace {

// A folder the run writes into: emptied before, removed after, whatever happens in between.
class ScratchFolder {
public:
    // The throwing overload is used, so a folder that cannot be emptied stops the run before it
    // starts; the destructor uses the error_code overload so that cleanup never throws.
    explicit ScratchFolder(fs::path directory) : directory_(std::move(directory)) {
        fs::remove_all(directory_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    // Non-copyable, so the folder is removed exactly once.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    fs::path directory_;
};

} // namespace

// The scratch folder is declared after the session, so it is destroyed first and the recordings
// are deleted while the server is still running. The returned result is built before either
// destructor runs.
RunResult runRecording(const RunSpec& spec, const BenchEnvironment& environment) {
    RecordingSession session(RigSpec{spec.cameras, spec.width, spec.height, spec.framesPerSecond, spec.roots},
                             environment.adminAddress);
    ThreadCpuSampler sampler(session.probe(), 100ms);
    // The process id in the name keeps benchmark processes running side by side from sharing or
    // deleting each other's folders.
    const fs::path directory = environment.directory / fmt::format("recording-{}", ::getpid());
    const ScratchFolder scratch(directory);
    std::size_t logOffset = 0;
    return recordTake(session, sampler, spec, storagePaths(directory, session.serials(), spec), logOffset);
}

std::vector<SoakTake> runSoak(const SoakSpec& spec, const BenchEnvironment& environment,
                              const std::function<void(const SoakTake&)>& onTake) {
    const RunSpec& take = spec.take;
    RecordingSession session(RigSpec{take.cameras, take.width, take.height, take.framesPerSecond, take.roots},
                             environment.adminAddress);
    ThreadCpuSampler sampler(session.probe(), 250ms);
    const fs::path directory = environment.directory / fmt::format("soak-{}", ::getpid());
    const ScratchFolder scratch(directory);

    std::vector<SoakTake> takes;
    std::size_t logOffset = 0;
    const auto started = Clock::now();
    // The time limit is checked before each take, so the last take can end up to one take past
    // total, and a total of zero records nothing.
    for (uint32_t index = 0; Clock::now() - started < spec.total; ++index) {
        // Zero-padded indices such as take0007 keep the folder names the same width.
        const fs::path takeDirectory = directory / fmt::format("take{:04}", index);
        SoakTake done;
        done.index = index;
        done.result = recordTake(session, sampler, take, storagePaths(takeDirectory, session.serials(), take),
                                 logOffset);
        done.threads = session.probe().threadCount().value_or(0);
        // With keepTakes 2, recording take 2 is followed by deleting take0000, so up to keepTakes
        // + 1 take folders exist while a take records. With keepTakes 0, the take just recorded is
        // the one deleted.
        if (index >= spec.keepTakes) {
            // The ring: the oldest take goes through the server, as the client deletes takes.
            const fs::path oldest = directory / fmt::format("take{:04}", index - spec.keepTakes);
            std::vector<fs::path> folders;
            std::error_code missing; // a Dummy take has no folders
            // Collects the disk<r> folders of the oldest take; these are what the server is asked
            // to empty.
            for (fs::directory_iterator disk(oldest, missing); !missing && disk != fs::directory_iterator();
                 disk.increment(missing)) {
                folders.push_back(disk->path());
            }
            const auto removed = session.deleteDirectories(folders);
            for (std::size_t i = 0; i < removed.size(); ++i) {
                if (!removed[i]) {
                    done.result.problems.push_back("DELETE_DIRECTORIES did not empty " + folders[i].string());
                }
            }
            std::error_code ignored;
            // Removes whatever the server left, including the take folder itself; errors are
            // ignored.
            fs::remove_all(oldest, ignored);
        }
        // The callback is optional and runs before the take is moved into the result, so callers
        // can report each take while the soak goes on.
        if (onTake) {
            onTake(done);
        }
        takes.push_back(std::move(done));
    }
    return takes;
}

} // namespace recbench
