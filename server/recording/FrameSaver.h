#pragma once
// The worker that writes the raw frames of a recording to disk, one file per frame, straight from the
// camera's buffer. With several loops (setLoopCount) it keeps that many frame writes in flight, so the disk
// sees a deeper queue than one synchronous write at a time; process is thread-safe for that.

#include "files/FrameFiles.h"
#include "frames/ThreadWorker.h"
#include "recording/RecordingJournal.h"
#include "recording/SaveTally.h"
#include "tessel/Enums.h"
#include "tessel/Protocol.h"

#include <Quorvane/QuorvaneFrame.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

// The work item of a saver. Owned by the raw recorder's slot pool; a saver holds it from addWork until the
// recorder takes it back through takeResults, and writes only `result`.
struct FrameSlot {
    // A copy of the camera frame's descriptor: the image address points into the camera's buffer, which stays
    // lent to the recording until the slot comes back.
    Quorvane::CQuorvaneFrame frame;
    uint32_t frameNumber = 0;
    // Of the frame, as the recording's timestamp list holds it.
    uint64_t timestampUs = 0;
    // SUCCESS, FILE_IO when every write attempt failed, GENERAL when the frame had the wrong size.
    tessel::Error result = tessel::FILE_IO;
};

class CFrameSaver : public CThreadWorker<FrameSlot> {
public:
    // Milliseconds of a monotonic clock; tests inject their own.
    using Clock = std::function<uint64_t()>;
    // Makes one folder, on the saver's thread; true when it exists afterwards. Logs its own outcome.
    using FolderMaker = std::function<bool(const std::filesystem::path&)>;

    static constexpr int kStatisticsRing = 10;
    // A save that takes longer than this counts as overtime.
    static constexpr int64_t kOvertimeMs = 14;
    static constexpr int kWriteAttempts = 3;

    // What the raw recorder reads at stop, copied under the statistics lock.
    struct Statistics {
        std::array<int64_t, kStatisticsRing> copyTimesMs{};
        std::array<int64_t, kStatisticsRing> writeTimesMs{};
        int64_t worstWriteTimeMs = 0;
        int32_t overtimeCount = 0;
    };

    explicit CFrameSaver(std::string_view name = "CFrameSaver", Clock clock = {});
    ~CFrameSaver() override;

    // Stores where and what size to write, selects the writer of the type and resets the statistics.
    // Throws std::runtime_error for an unknown type.
    void SetSaveInfo(FileWriteType type, std::string rootDirectory, uint32_t width, uint32_t height);
    // Replaces the writer SetSaveInfo selected (benchmarks and tests measure or fake the disk this way).
    void setWriter(GeneralUtility::FrameFileWriter writer) { writer_ = writer; }
    // Makes the saver, not whoever queues its frames, create the group folders of its root, so that the
    // camera's streaming thread never waits on a directory: before a frame is written its group's folder is
    // made unless already tried, and after the first frame of a group the next group's folder is made ahead
    // when that group starts below frameLimit (a recording's last group gets no empty follower). Without it
    // the folders must exist already. Set before start.
    void setGroupFolders(FolderMaker makeFolder, uint32_t frameLimit);
    // Writes each frame under a temporary name, renames it once whole, then notes it in the journal (shared
    // with the recording's other savers). Set before start.
    void setJournal(std::shared_ptr<recording::RecordingJournal> journal) { journal_ = std::move(journal); }
    // Told of every frame's outcome, on the saver's threads (shared with the recording's other savers), and
    // logs the failures; without one a failure goes unlogged beyond debug level. Set before start.
    void setTally(std::shared_ptr<recording::SaveTally> tally) { tally_ = std::move(tally); }

    // On one of the saver's threads (the slot's ownership is described with FrameSlot). Writes the frame,
    // retrying a failed write (not one that found the disk full), sets the slot's result and returns
    // whether the frame is on disk.
    bool process(FrameSlot& slot) override;

    Statistics statistics() const;
    const std::string& rootDirectory() const { return rootDirectory_; }

protected:
    void onReset() override;

private:
    // Saver threads. Makes the group's folder unless already tried.
    void makeGroupFolder(uint32_t groupStart);

    std::string rootDirectory_;
    uint32_t expectedWidth_ = 0;
    uint32_t expectedHeight_ = 0;
    GeneralUtility::FrameFileWriter writer_ = nullptr;
    Clock clock_;
    mutable std::mutex statisticsLock_;
    Statistics statistics_;
    // Under statisticsLock_.
    int ringPosition_ = 0;
    FolderMaker makeFolder_;
    uint32_t frameLimit_ = 0;
    std::mutex folderLock_;
    // Group starts whose folders were tried, a few a recording (several loops may finish a group's frames
    // in any order); under folderLock_.
    std::unordered_set<uint32_t> groupsTried_;
    std::shared_ptr<recording::RecordingJournal> journal_;
    std::shared_ptr<recording::SaveTally> tally_;
};
