#pragma once
// Records a camera's frames as raw files, one file per frame, spread over up to four disks by frame number.

#include "frames/DirLink.h"
#include "frames/IFrameHandler.h"
#include "recording/FrameSaver.h"
#include "recording/RecordingFolderClaim.h"
#include "recording/RecordingJournal.h"
#include "recording/SaveTally.h"
#include "tessel/RecordingRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One CFrameSaver per root directory, each pinned to its own CPU from firstCpu on and writing up to
// writesInFlightPerPath frames at once; frame n goes to saver n mod the number of roots. Frames are never
// copied: a FrameSlot carries the descriptor and the camera's buffer stays lent until the saver has written
// it and the slot came back.
//
// Ownership of frames: handleFrame keeps the frame's buffer (through the slot's descriptor) until it is
// returned by a later takeFinishedFrames; a frame the handler does not save goes into the finished queue at
// once.
//
// Group folders (one per 1000 frame numbers) are made by each saver in its own root, never on the streaming
// thread: handleFrame runs under the Dispatcher's lock and must not wait on the disk.
//
// Threads: isReady, handleFrame, takeFinishedFrames and takeMissedSaveCount run on the camera's streaming
// thread; construction, start, stop, the last takeFinishedFrames and destruction on the request thread. The
// finished queue, the slot pool and the saver list are guarded by one mutex because stop collects saved
// frames and ends the savers while the streaming thread may still hand frames back.
class RawRecordingFrameHandler : public IFrameHandler {
public:
    // Frame writes a camera keeps in flight at once, shared out over its storage paths with at least
    // kLeastWritesInFlightPerPath on each. A file per frame opened O_DIRECT|O_DSYNC costs the disk a journal
    // commit per file; with one write at a time the disk idles between them, while many at once share each
    // commit among them (one path: 16 in flight took about a fifth more than 4 on a virtual disk, see
    // bench_record_throughput). Each write in flight is a thread of the saver, hence the share per camera
    // rather than per path on rigs of several disks.
    static constexpr int32_t kWritesInFlightPerCamera = 16;
    static constexpr int32_t kLeastWritesInFlightPerPath = 4;
    static constexpr int32_t writesInFlightPerPath(std::size_t paths) {
        const auto shared = static_cast<int32_t>(kWritesInFlightPerCamera / std::max<std::size_t>(paths, 1));
        return std::max(shared, kLeastWritesInFlightPerPath);
    }

    // queueSize: the camera's frames-in-flight capacity; the slot pool gets queueSize minus the number of
    // roots. dirLink: called at stop when the recording is spread over several roots. Creates the roots and
    // the recording directory; throws TarnException (FILE_IO) when one cannot be created.
    RawRecordingFrameHandler(int32_t cameraId, const CameraGeometry* geometry, int32_t firstCpu,
                             const tessel::CommonRecordingInfo& common,
                             const tessel::FileSavingStartInfo& saving, int32_t queueSize,
                             DirLinkFunction dirLink);
    ~RawRecordingFrameHandler() override;

    void start() override;
    // Waits without a time limit for every queued frame to be saved, links the group folders of several roots
    // into the recording directory, logs the savers' statistics and ends the savers.
    void stop() override;
    bool isReady() const override;
    bool handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override;
    FrameQueue takeFinishedFrames() override;
    bool isRecordingHandler() const override { return true; }
    RecordingProgress* getRecordingProgress() override { return &progress_; }
    std::string getName() const override { return "RawRecording"; }

    // Failed saves since the last call; the count restarts at 0.
    uint32_t takeMissedSaveCount() { return missedSaveCount_.exchange(0); }
    // Frames whose save failed in this recording, and the errno of the latest failed write (nothing when
    // none had one). Any thread; exact once stop has returned.
    uint32_t failedSaveCount() const { return tally_ ? tally_->failedCount() : 0; }
    std::optional<int> lastSaveError() const { return tally_ ? tally_->lastError() : std::nullopt; }

    const std::vector<std::filesystem::path>& rootPaths() const { return rootPaths_; }
    // What a stop would describe (geometry, camera, start time); with it a started recording keeps a journal
    // from which a recording cut short is rebuilt. Set before start.
    void setDescription(const tessel::RecordingMetadata& description) { description_ = description; }

    // Replaces the making of one group folder (tests slow the disk down this way). Set before start; it is
    // called on the savers' threads.
    void setFolderMaker(std::function<bool(const std::filesystem::path&)> makeFolder) {
        makeFolder_ = std::move(makeFolder);
    }

private:
    // Under mutex_. Takes back the saved slots of one saver.
    void collectSavedFrames(CFrameSaver& saver);
    // Saver threads. Makes one group folder and logs the outcome.
    bool makeGroupFolder(const std::filesystem::path& directory) const;
    void waitForSavers();
    // Throws TarnException (FILE_IO) when a directory's disk has no room for one frame.
    void refuseFullDisks(const std::vector<std::filesystem::path>& directories) const;
    void linkGroupContents(uint32_t groupStart);

    const int32_t firstCpu_;
    const int32_t queueSize_;
    const FileWriteType writeType_;
    const DirLinkFunction dirLink_;
    std::atomic<uint32_t> missedSaveCount_{0};
    std::function<bool(const std::filesystem::path&)> makeFolder_;
    std::vector<std::filesystem::path> rootPaths_;

    std::mutex mutex_;
    // Fixed size while started, so the slot addresses on freeSlots_ and in the savers' queues stay valid.
    std::vector<FrameSlot> slots_;
    // Last freed slot is reused first.
    std::vector<FrameSlot*> freeSlots_;
    std::vector<std::unique_ptr<CFrameSaver>> savers_;
    FrameQueue finished_;
    // Scratch for takeResults, as large as the slot pool.
    std::vector<FrameSlot*> collected_;

    RecordingProgress progress_;
    // The roots and the recording directory, held from construction to destruction.
    recording::RecordingFolderClaim folderClaim_;
    std::optional<tessel::RecordingMetadata> description_;
    // Shared with the savers from start to stop; held (with its lock) until destruction.
    std::shared_ptr<recording::RecordingJournal> journal_;
    // Shared with the savers; made by start, kept until destruction for the counts the camera reads at stop.
    std::shared_ptr<recording::SaveTally> tally_;
};
