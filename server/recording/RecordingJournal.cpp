#include "recording/RecordingJournal.h"

#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recording {
namespace {

// First line: this marker, a blank, the description as meta.json holds it (one line).
constexpr const char* kJournalMarker = "lumora-journal-1";

bool appendAll(int fd, const std::string& text) {
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A non-blocking hold of a journal's lock. Released on destruction.
class JournalLock {
public:
    explicit JournalLock(const fs::path& journal) : path_(journal) {
        fd_ = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~JournalLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Whether the locked file is still the one under the journal's name (a stop removes it once meta.json
    // is written, and a new take may have made another).
    bool isCurrent() const {
        struct stat locked {};
        struct stat named {};
        return ::fstat(fd_, &locked) == 0 && ::stat(path_.c_str(), &named) == 0 &&
               locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    }

private:
    fs::path path_;
    int fd_ = -1;
};

} // namespace

RecordingJournal::RecordingJournal(const fs::path& directory, const tessel::RecordingMetadata& description)
    : path_((directory / kJournalFileName).string()) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    const auto header = nlohmann::json::parse(recordingMetadataJson(description));
    // Locked before the description goes in: a recovery that got the lock first found no description and
    // left the file alone; one that comes later finds it locked.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0 ||
        !appendAll(fd_, fmt::format("{} {}\n", kJournalMarker, header.dump()))) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error(fmt::format("Cannot write the recording journal {}", path_));
    }
}

RecordingJournal::~RecordingJournal() {
    ::close(fd_);
}

void RecordingJournal::recordFrame(uint32_t frameNumber, uint64_t timestampUs, bool saved) {
    if (!appendAll(fd_, fmt::format("{} {} {}\n", frameNumber, timestampUs, saved ? 1 : 0)) &&
        !failureLogged_.exchange(true)) {
        spdlog::error("Problem appending to the recording journal {}", path_);
    }
}

bool isInterruptedRecording(const fs::path& directory) {
    std::error_code error;
    return fs::exists(directory / kJournalFileName, error) &&
           !fs::exists(directory / kMetadataFileName, error);
}

bool recoverRecording(const fs::path& directory) {
    const fs::path journalPath = directory / kJournalFileName;
    // Held to the end: a writer of any process keeps its journal locked until its meta.json is written, and
    // a second reader must not rebuild the folder at the same time.
    JournalLock lock(journalPath);
    if (!lock.held()) {
        spdlog::info("Not recovering the recording in {}: it is being recorded", directory.string());
        return false;
    }
    if (!lock.isCurrent() || fs::exists(directory / kMetadataFileName)) {
        return false; // stopped (or recovered) while the lock was awaited
    }
    std::ifstream in(journalPath);
    std::string line;
    tessel::RecordingMetadata metadata{};
    {
        if (!std::getline(in, line) || !line.starts_with(std::string(kJournalMarker) + " ")) {
            spdlog::error("Cannot recover the recording in {}: its journal has no description",
                          directory.string());
            return false;
        }
        try {
            const auto header = nlohmann::json::parse(line.substr(std::string(kJournalMarker).size() + 1));
            metadata.width = header.at("width").get<uint32_t>();
            metadata.height = header.at("height").get<uint32_t>();
            metadata.pixelFormat = header.at("pixelFormat").get<int32_t>();
            metadata.clockHz = header.at("clockHz").get<uint64_t>();
            GeneralUtility::CopyStringToCharArray(header.at("cameraVendor").get<std::string>(),
                                                  metadata.cameraVendor);
            GeneralUtility::CopyStringToCharArray(header.at("cameraModel").get<std::string>(),
                                                  metadata.cameraModel);
            metadata.timestamp = GeneralUtility::ParseTimestamp(header.at("timestamp").get<std::string>());
            metadata.recordingExtension = GeneralUtility::RecordingFileExtensionFromName(
                header.at("recordingExtension").get<std::string>());
        } catch (const std::exception& e) {
            spdlog::error("Cannot recover the recording in {}: {}", directory.string(), e.what());
            return false;
        }
    }
    const auto frameBytes = recordedFrameBytes(metadata);
    // Frame number -> {timestamp, saved}; a line cut by the kill (no line end) is not a frame.
    std::map<uint32_t, std::pair<uint64_t, bool>> frames;
    while (std::getline(in, line)) {
        if (in.eof()) {
            break; // the last line had no line end: cut off while it was written
        }
        unsigned int number = 0;
        unsigned long long timestamp = 0;
        int saved = 0;
        if (std::sscanf(line.c_str(), "%u %llu %d", &number, &timestamp, &saved) != 3) {
            break;
        }
        frames[number] = {timestamp, saved == 1};
    }

    // A frame journalled as saved was whole before its rename; one killed between the two still has its
    // temporary name.
    std::error_code error;
    for (const auto& [number, entry] : frames) {
        const fs::path file = rawFramePath(directory, number);
        const fs::path partial = partialFilePath(file);
        if (entry.second && !fs::exists(file, error) && fs::exists(partial, error)) {
            fs::rename(partial, file, error);
        }
    }
    // Any other file left under its temporary name was cut in the middle of its write.
    for (fs::recursive_directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) && entry->path().extension() == kPartialFileSuffix) {
            fs::remove(entry->path(), error);
        }
    }

    std::vector<FrameTimestamp> timestamps;
    uint32_t bad = 0;
    uint32_t next = 0;
    for (const auto& [number, entry] : frames) {
        // Numbers below the last that have no line were never saved (dropped before a saver took them, or
        // still being written at the kill): each is bad and, as a stop gives a lost frame, carries the
        // timestamp of the frame after it, so that every counted frame has its line and playback can read it.
        for (; next < number; ++next) {
            timestamps.push_back({next, entry.first});
            ++bad;
        }
        timestamps.push_back({number, entry.first});
        next = number + 1;
        const fs::path file = rawFramePath(directory, number);
        std::error_code sizeError;
        const bool whole =
            entry.second && frameBytes && fs::file_size(file, sizeError) == *frameBytes && !sizeError;
        bad += whole ? 0 : 1;
    }
    const uint32_t count = next;
    metadata.countFrames = count;
    metadata.badFrames = bad;
    metadata.averageTimestampDelta = averageTimestampDelta(timestamps);
    // timestamps.txt first: meta.json is what marks the recording as whole.
    if (!writeRecordingTimestamps(directory, timestamps) || !writeRecordingMetadata(directory, metadata)) {
        spdlog::error("Cannot recover the recording in {}: its metadata files cannot be written",
                      directory.string());
        return false;
    }
    fs::remove(journalPath, error);
    spdlog::warn("Recovered recording {} that was not stopped: {} frames, {} bad", directory.string(), count,
                 bad);
    return true;
}

} // namespace recording
