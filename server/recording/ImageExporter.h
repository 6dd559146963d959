#pragma once
// Export of recordings as image files (or byte copies) for the operator: a job queue validated on the request
// thread, an export thread that spreads the files of a job over one transcoder per hardware thread, progress
// counters and a queue of per-file failures the client collects.

#include "frames/OffThreadMachine.h"
#include "recording/FrameTranscoder.h"
#include "tessel/Enums.h"
#include "tessel/Protocol.h"
#include "tessel/RecordingRecords.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace recording {

// One recording to export.
struct ExportEntry {
    // The recording directory: meta.json and the frame files or the video file.
    std::filesystem::path sourcePath;
    // Receives this recording's files; created during validation.
    std::filesystem::path destinationPath;
    // In the order given; output numbers run on across them.
    std::vector<tessel::ExportImageRange> ranges;
    ExportFormat format = EXPORT_RAW;
};

} // namespace recording

// Threads: queueExport, getProgress, cancel, construction and destruction on the request thread; everything
// else on the export thread, which runs from the first queueExport until cancel or destruction. The
// transcoder threads run only while a batch of jobs is exported.
class CImageExporter : public COffThreadMachine {
public:
    CImageExporter();
    ~CImageExporter() override;

    // Validates and queues every entry; returns one error per refused entry, in entry order. Starts the
    // export thread, or wakes it. Raises std::runtime_error("Could not start Export Thread") when no thread
    // can be created (the valid entries stay queued for the next call).
    std::vector<tessel::ExportError> queueExport(const std::vector<recording::ExportEntry>& entries);
    // Counters and up to 64 pending failures, oldest first; moreErrors when further failures wait. Failures
    // handed out are gone from the exporter.
    void getProgress(ExportProgressResponseInfo& progress);
    // Ends the export thread (files already with a transcoder are still finished), then drops the queued jobs
    // and zeroes the counters. Pending failures are kept for the next getProgress.
    void cancel();

    int32_t transcoderCount() const { return transcoderCount_; }

protected:
    void run() override;
    void wake() override;

private:
    struct QueuedExport {
        recording::ExportEntry entry;
        tessel::RecordingMetadata metadata;
    };

    // Frames [first, first + count) of a recording, written as output numbers from firstOutput on.
    struct FrameSpan {
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t firstOutput = 0;
    };

    void processJob(const QueuedExport& job);
    // The frames of a raw recording: those it has go to the transcoders, those beyond its frame count fail
    // at once.
    void exportFrames(const QueuedExport& job, const std::string& extension);
    // Hands out the items that `next` makes until it makes none; total frames of the job, of which
    // alreadyDone were settled before.
    void distributeFiles(const std::function<bool(recording::TranscodeItem&)>& next, uint64_t total,
                         uint64_t alreadyDone);
    void collectResult(const recording::TranscodeItem& item);
    // Collects every finished item of one transcoder, counting them into done; returns how many.
    uint64_t collectFrom(CFrameTranscoder& transcoder, std::vector<recording::TranscodeItem*>& freeItems,
                         std::vector<recording::TranscodeItem*>& results, uint64_t& done);
    void setFramesCompleted(uint64_t done);
    // Called by the transcoders as each item is finished.
    void resultPosted();
    uint64_t resultsPosted();
    // Sleeps until a result was posted after `seen` results or `limit` passed; also until the thread is being
    // stopped when orStop (the drain after a stop must not turn into a spin).
    void waitForResults(uint64_t seen, std::chrono::milliseconds limit, bool orStop);
    // Queues one failure for the client; false when the queue is full and the failure was only counted.
    bool pushError(const std::filesystem::path& source, const std::filesystem::path& destination,
                   tessel::Error error);
    void countUnlistedMissingFrames(uint64_t count);
    void startTranscoders();
    void stopTranscoders();
    void clearJobs();

    int32_t transcoderCount_ = 1;
    std::deque<QueuedExport> jobQueue_;
    std::vector<std::unique_ptr<CFrameTranscoder>> transcoders_;
    // Which transcoders got a thread for the current batch; only these are handed files.
    std::vector<bool> transcoderStarted_;
    tessel::Error transcoderStartError_ = tessel::SUCCESS;
    std::vector<recording::TranscodeItem> itemPool_;
    std::condition_variable queueCondition_;
    std::mutex queueMutex_;
    uint64_t jobsLeft_ = 0;
    uint64_t framesCompleted_ = 0;
    uint64_t framesTotal_ = 0;
    std::mutex progressMutex_;
    // At most kMaxPendingErrors listed; failures past them are counted, missing source frames in
    // unlistedMissingFrames_ and the rest in unlistedErrors_, and handed out as one entry of each kind that
    // gives their number once the listed ones are collected (tessel/ExportErrors.h).
    static constexpr std::size_t kMaxPendingErrors = 4096;
    std::deque<tessel::ExportError> pendingErrors_;
    uint64_t unlistedErrors_ = 0;
    uint64_t unlistedMissingFrames_ = 0;
    std::recursive_mutex errorsMutex_;
    // Results the transcoders have finished since construction; the export thread sleeps on resultsReady_
    // while every transcoder is busy.
    uint64_t resultsPosted_ = 0;
    std::mutex resultsMutex_;
    std::condition_variable resultsReady_;
};
