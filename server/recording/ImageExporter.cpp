/*
 * Validates export requests on the request thread and queues each as a job together with the
 * recording metadata read there. The export thread (run) swaps out the whole queue as one batch,
 * starts the transcoders, exports the jobs one by one and stops the transcoders again. An encoded
 * recording is copied on the export thread itself. A raw recording is cut into frame spans by
 * exportFrames. distributeFiles then fills pool items through a `next` callback, hands them to
 * transcoders whose queues have room, and takes finished ones back into the free list. Progress
 * counters live under progressMutex_, per-file failures under errorsMutex_, and transcoders wake
 * the hand-out loop through resultPosted and resultsReady_.
 */
#include "recording/ImageExporter.h"

#include "filesystem/FileSystemHelpers.h"
#include "recording/RecordingLayout.h"
#include "recording/RecordingMetadataFiles.h"
#include "tessel/ExportErrors.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <spdlog/spdlog.h>
#include <spdlog/stopwatch.h>
#include <stdexcept>
#include <thread>

using recording::ExportEntry;
using recording::TranscodeItem;

namespace {

// Queue depth per transcoder, which is also the pool of items made for it.
constexpr int32_t kItemsPerTranscoder = 10;
// Longest sleep between checks while drain takes back items a transcoder still holds; that wait
// ignores a stop, so only this poll bounds it.
constexpr auto kDrainPoll = std::chrono::milliseconds(10);
// Longest sleep of the hand-out loop without a finished file: a safety net only, as transcoders wake it.
constexpr auto kResultWait = std::chrono::milliseconds(10);

// Builds one failure record for the client; both paths are stored in the record's source and
// destination fields by CopyStringToCharArray.
tessel::ExportError makeExportError(const std::filesystem::path& source,
                                    const std::filesystem::path& destination, tessel::Error error) {
    tessel::ExportError result;
    GeneralUtility::CopyStringToCharArray(source.string(), result.source);
    GeneralUtility::CopyStringToCharArray(destination.string(), result.destination);
    result.error = error;
    return result;
}

// One transcoder per hardware thread, at least 1 (hardware_concurrency reports 0 when unknown) and
// at most 1024; e.g. 16 reported threads give 16 transcoders and a pool of 160 items.
int32_t hardwareThreadCount() {
    const unsigned count = std::thread::hardware_concurrency();
    return count <= 1 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1024));
}

} // namespace

// The item pool is sized once: kItemsPerTranscoder items for each transcoder, matching the queue
// depth each one is filled to. Each transcoder's result listener raises resultsPosted_ and wakes
// the hand-out loop.
CImageExporter::CImageExporter()
    : COffThreadMachine("CImageExporter"), transcoderCount_(hardwareThreadCount()) {
    itemPool_.resize(static_cast<std::size_t>(kItemsPerTranscoder) *
                     static_cast<std::size_t>(transcoderCount_));
    transcoders_.reserve(static_cast<std::size_t>(transcoderCount_));
    for (int32_t i = 0; i < transcoderCount_; ++i) {
        auto transcoder = std::make_unique<CFrameTranscoder>("CFrameTranscoder");
        transcoder->setIndex(i);
        transcoder->setResultListener([this] { resultPosted(); });
        transcoders_.push_back(std::move(transcoder));
    }
    // All false until startTranscoders runs for a batch.
    transcoderStarted_.assign(transcoders_.size(), false);
}

// cancel stops the export thread first, so it no longer drives the transcoders; an exception from
// it is logged instead of leaving the destructor.
CImageExporter::~CImageExporter() {
    try {
        cancel();
    } catch (const std::exception& e) {
        spdlog::error("Stopping the export thread failed: {}", e.what());
    }
    // The export thread stops its transcoders after every batch; this only covers a thread that ended by an
    // error in between.
    stopTranscoders();
}

// Checks run in order (format, source directory, metadata, destination directory); the first
// failing check adds one error and skips the entry, so an entry yields at most one error. Metadata
// is read here once and travels with the job.
std::vector<tessel::ExportError> CImageExporter::queueExport(const std::vector<ExportEntry>& entries) {
    std::vector<tessel::ExportError> errors;
    for (const ExportEntry& entry : entries) {
        try {
            // The extension of the format is needed for every file name; an unknown format would only fail
            // later on the export thread.
            if (entry.format > EXPORT_H265) {
                errors.push_back(
                    makeExportError(entry.sourcePath, entry.destinationPath, tessel::NOT_SUPPORTED));
                spdlog::error("Export format {} is not supported", static_cast<int>(entry.format));
                continue;
            }
            if (!fs_helpers::isDirectory(entry.sourcePath)) {
                errors.push_back(makeExportError(entry.sourcePath, entry.destinationPath, tessel::NOT_EXIST));
                spdlog::error("Record dir {} does not exist", entry.sourcePath.string());
                continue;
            }
            auto metadata = recording::readRecordingMetadata(entry.sourcePath);
            if (!metadata) {
                errors.push_back(makeExportError(entry.sourcePath, entry.destinationPath, tessel::FILE_IO));
                spdlog::error("Metadata dile in {} could not be opened", entry.sourcePath.string());
                continue;
            }
            if (!fs_helpers::ensureDirectories(entry.destinationPath)) {
                errors.push_back(makeExportError(entry.sourcePath, entry.destinationPath, tessel::CREATE));
                spdlog::error("Destination dir {} could not be created", entry.destinationPath.string());
                continue;
            }
            // jobsLeft_ is raised while the queue lock is still held, so the export thread, which
            // swaps the queue under that lock, cannot finish and count down a job before it was
            // counted.
            std::lock_guard queueLock(queueMutex_);
            jobQueue_.push_back(QueuedExport{entry, *metadata});
            std::lock_guard progressLock(progressMutex_);
            ++jobsLeft_;
        } catch (const std::exception& e) {
            // One entry that cannot be handled must not take the others (or the server) with it.
            spdlog::error("Export entry from {} could not be queued: {}", entry.sourcePath.string(),
                          e.what());
            errors.push_back(makeExportError(entry.sourcePath, entry.destinationPath, tessel::GENERAL));
        }
    }

    // A running thread only needs the signal; notifying under the queue mutex pairs with run
    // checking the queue under the same mutex.
    if (isRunning()) {
        std::lock_guard lock(queueMutex_);
        queueCondition_.notify_one();
        return errors;
    }
    tessel::Error started = start();
    if (started == tessel::ALREADY_EXISTS) {
        // The thread is still held but no longer running: it ended by an error. Collect it and start afresh
        // so the queued jobs are not stranded.
        stop();
        started = start();
    }
    if (started != tessel::SUCCESS) {
        spdlog::error("Could not start Export Thread");
        throw std::runtime_error("Could not start Export Thread");
    }
    return errors;
}

// Both locks are held for the whole call, so failures pushed meanwhile wait; errorsMutex_ is
// recursive, so the inner lock in the loop only takes it again.
void CImageExporter::getProgress(ExportProgressResponseInfo& progress) {
    std::scoped_lock lock(errorsMutex_, progressMutex_);
    progress = ExportProgressResponseInfo{};
    progress.progress.jobsLeft = jobsLeft_;
    progress.progress.currentJobFramesCompleted = framesCompleted_;
    progress.progress.currentJobFramesTotal = framesTotal_;
    // Listed failures go out oldest first, at most kMaxExportErrors per call, and are removed, so
    // each is handed out once.
    while (progress.errors.size() < tessel::kMaxExportErrors && !pendingErrors_.empty()) {
        std::lock_guard errorLock(errorsMutex_);
        progress.errors.push_back(pendingErrors_.front());
        pendingErrors_.pop_front();
    }
    // Missing source frames apart: the client reads them as frames the recording does not have, anything
    // else as a failed export.
    for (auto [count, missing] :
         {std::pair{&unlistedMissingFrames_, true}, std::pair{&unlistedErrors_, false}}) {
        // Count entries go out only once every listed failure is gone, which keeps the order of
        // failures; e.g. with 100 listed and a limit of 64, the first call returns 64, and the
        // second returns 36 plus the count entries, whose counts are then zeroed.
        if (pendingErrors_.empty() && *count > 0 && progress.errors.size() < tessel::kMaxExportErrors) {
            progress.errors.push_back(tessel::unlistedExportFailures(*count, missing));
            *count = 0;
        }
    }
    // True only when something is still held back after this call.
    progress.moreErrors = !pendingErrors_.empty() || unlistedErrors_ > 0 || unlistedMissingFrames_ > 0;
}

void CImageExporter::cancel() {
    stop();
    clearJobs();
}

void CImageExporter::clearJobs() {
    // scoped_lock takes both mutexes with deadlock avoidance, whatever order other callers nest
    // them in.
    std::scoped_lock lock(queueMutex_, progressMutex_);
    jobQueue_.clear();
    jobsLeft_ = 0;
    framesCompleted_ = 0;
    framesTotal_ = 0;
}

void CImageExporter::wake() {
    spdlog::debug("Stopping export thread");
    // The running flag is already lowered; signalling under the queue mutex means the export thread either
    // sees the lowered flag before it waits or is already waiting and gets the signal.
    {
        std::lock_guard lock(queueMutex_);
        queueCondition_.notify_one();
    }
    // A hand-out loop asleep until a transcoder finishes leaves at once too.
    std::lock_guard lock(resultsMutex_);
    resultsReady_.notify_all();
}

// Each pass takes the whole queue as one batch, so jobs queued during a batch form the next one;
// transcoder threads run only for the length of a batch.
void CImageExporter::run() {
    spdlog::debug("Export Thread Started");
    while (isRunning()) {
        std::deque<QueuedExport> batch;
        {
            std::unique_lock lock(queueMutex_);
            for (;;) {
                if (!jobQueue_.empty()) {
                    // A stop that finds jobs waiting leaves them queued, for clearJobs in cancel
                    // to drop.
                    if (isRunning()) {
                        batch.swap(jobQueue_);
                    }
                    break;
                }
                if (!isRunning()) {
                    break;
                }
                queueCondition_.wait(lock);
            }
        }
        spdlog::debug("Dequeued {} export jobs", batch.size());
        // An empty batch only comes from a stop; the loop condition then ends the thread.
        if (!isRunning() || batch.empty()) {
            continue;
        }

        startTranscoders();
        // A stop ends the batch between jobs; the jobs still in `batch` are dropped with it.
        while (isRunning() && !batch.empty()) {
            const QueuedExport& job = batch.front();
            try {
                processJob(job);
            } catch (const std::exception& e) {
                // The job is lost, not the export thread: the client hears of it as a failure of the
                // recording.
                spdlog::error("Export from {} to {} failed: {}", job.entry.sourcePath.string(),
                              job.entry.destinationPath.string(), e.what());
                pushError(job.entry.sourcePath, job.entry.destinationPath, tessel::GENERAL);
            }
            // After every job, failed or not, jobsLeft_ is lowered and the frame counters are
            // zeroed; the guard stops a wrap below zero when clearJobs zeroed the count meanwhile.
            batch.pop_front();
            std::lock_guard lock(progressMutex_);
            if (jobsLeft_ > 0) {
                --jobsLeft_;
            }
            framesCompleted_ = 0;
            framesTotal_ = 0;
        }
        stopTranscoders();
    }
    spdlog::debug("Export thread ended");
}

// Each transcoder's start result is kept, so a batch goes on with the transcoders that got a
// thread; the last failure code is kept to fail files when none started.
void CImageExporter::startTranscoders() {
    transcoderStartError_ = tessel::SUCCESS;
    for (std::size_t i = 0; i < transcoders_.size(); ++i) {
        const tessel::Error result = transcoders_[i]->start();
        transcoderStarted_[i] = result == tessel::SUCCESS;
        if (result != tessel::SUCCESS) {
            spdlog::error("Could not start transcoder thread {}", i);
            transcoderStartError_ = result;
        }
    }
}

// Stops every transcoder, started or not; run does this after each batch.
void CImageExporter::stopTranscoders() {
    for (auto& transcoder : transcoders_) {
        transcoder->stop();
    }
}

void CImageExporter::processJob(const QueuedExport& job) {
    for (auto& transcoder : transcoders_) {
        transcoder->resetStatistics();
    }
    const ExportEntry& entry = job.entry;
    spdlog::info("Processing export from {} to {}", entry.sourcePath.string(),
                 entry.destinationPath.string());
    const std::string extension = GeneralUtility::ExportFormatExtension(entry.format);
    spdlog::stopwatch stopwatch;

    // An encoded recording is one video file. It is copied when the export format is its own
    // encoding, and otherwise fails as NOT_SUPPORTED without a file operation. The export thread
    // does this itself, and the frame counters stay at zero.
    if (GeneralUtility::IsEncodedRecording(job.metadata.recordingExtension)) {
        TranscodeItem item;
        item.sourceFile = recording::encodedRecordingPath(
            entry.sourcePath, GeneralUtility::RecordingFileExtensionName(job.metadata.recordingExtension));
        item.destinationFile = recording::encodedRecordingPath(entry.destinationPath, extension);
        item.metadata = job.metadata;
        item.format = entry.format;
        const bool sameEncoding =
            (job.metadata.recordingExtension == tessel::EXTENSION_H264 && entry.format == EXPORT_H264) ||
            (job.metadata.recordingExtension == tessel::EXTENSION_H265 && entry.format == EXPORT_H265);
        item.error = sameEncoding ? recording::copyExportFile(item) : tessel::NOT_SUPPORTED;
        collectResult(item);
    } else {
        exportFrames(job, extension);
    }
    spdlog::info("All export work for {} completed. Totial time: {}ms", entry.sourcePath.string(),
                 std::chrono::duration_cast<std::chrono::milliseconds>(stopwatch.elapsed()).count());
}

// A first pass over the ranges builds spans of present frames and fails frames past the recorded
// count at once. Items are then generated lazily through `next`.
void CImageExporter::exportFrames(const QueuedExport& job, const std::string& extension) {
    const ExportEntry& entry = job.entry;
    const uint64_t recorded = job.metadata.countFrames;
    std::vector<FrameSpan> spans;
    uint64_t total = 0;
    uint64_t beyond = 0;
    uint32_t outputNumber = 0;
    for (const tessel::ExportImageRange& range : entry.ranges) {
        spdlog::debug("Input frame start: {}, frame count: {}", range.startFrame, range.frameCount);
        const uint64_t end = uint64_t{range.startFrame} + range.frameCount;
        // A range that runs past the last frame number yields nothing rather than wrapping to frame 0.
        if (end > UINT32_MAX) {
            continue;
        }
        // Clamps the range to the recorded frames but never below its start; with 100 recorded
        // frames, start 90 count 20 gives presentEnd 100, a span of 10 and 10 missing, while start
        // 120 count 5 gives presentEnd 120, an empty span and 5 missing.
        const uint64_t presentEnd = std::min(end, std::max<uint64_t>(recorded, range.startFrame));
        spans.push_back(
            {range.startFrame, static_cast<uint32_t>(presentEnd - range.startFrame), outputNumber});
        // Frames the recording does not have fail as missing files would, without a file operation each.
        if (presentEnd < end) {
            spdlog::error("Frames {} to {} of {} are beyond its {} recorded frames", presentEnd, end - 1,
                          entry.sourcePath.string(), recorded);
            // Output numbers keep counting through the missing frames, so later ranges are
            // numbered as if every requested frame existed; in the first example the missing ones
            // take output numbers firstOutput + 10 to + 19.
            const uint32_t firstOutput = outputNumber + static_cast<uint32_t>(presentEnd - range.startFrame);
            for (uint64_t n = presentEnd; n < end && isRunning(); ++n) {
                if (!pushError(recording::rawFramePath(entry.sourcePath, static_cast<uint32_t>(n)),
                               recording::framePath(entry.destinationPath,
                                                    firstOutput + static_cast<uint32_t>(n - presentEnd),
                                                    extension),
                               tessel::NOT_EXIST)) {
                    // Once the failure list is full, the rest of this range's missing frames are
                    // counted in one step; frame n itself was already counted by the refused
                    // pushError.
                    countUnlistedMissingFrames(end - n - 1);
                    break;
                }
            }
            // These count as already settled, so progress for the job starts at this number.
            beyond += end - presentEnd;
        }
        total += range.frameCount;
        outputNumber += range.frameCount;
    }
    if (!isRunning()) {
        return;
    }
    // Items are made as transcoders take them: however many frames were asked for, no more exist at once
    // than the pool holds.
    std::size_t span = 0;
    uint32_t offset = 0;
    // span and offset persist across calls, so each present frame is produced once, in range
    // order, with empty spans skipped. Returns false once every span is spent, leaving the item
    // untouched.
    const auto next = [&](TranscodeItem& item) {
        while (span < spans.size() && offset >= spans[span].count) {
            ++span;
            offset = 0;
        }
        if (span == spans.size()) {
            return false;
        }
        // Pool items are reused and still carry the previous file's fields and error.
        item = TranscodeItem{};
        item.sourceFile = recording::rawFramePath(entry.sourcePath, spans[span].first + offset);
        item.destinationFile =
            recording::framePath(entry.destinationPath, spans[span].firstOutput + offset, extension);
        item.metadata = job.metadata;
        item.format = entry.format;
        ++offset;
        return true;
    };
    distributeFiles(next, total, beyond);
}

// Free items are pointers into itemPool_; an item leaves the free list when handed to a transcoder
// and returns when collected, so the items out at once never exceed the pool.
void CImageExporter::distributeFiles(const std::function<bool(TranscodeItem&)>& next, uint64_t total,
                                     uint64_t alreadyDone) {
    spdlog::debug("Number of files to transcode {}", total - alreadyDone);
    std::vector<TranscodeItem*> freeItems;
    freeItems.reserve(itemPool_.size());
    for (TranscodeItem& item : itemPool_) {
        freeItems.push_back(&item);
    }
    // Scratch array as large as the pool, passed to takeResults as the room available.
    std::vector<TranscodeItem*> results(itemPool_.size());
    {
        std::lock_guard lock(progressMutex_);
        framesCompleted_ = alreadyDone;
        framesTotal_ = total;
    }
    uint64_t done = alreadyDone;
    TranscodeItem spare;
    // Turns false once `next` makes no item; the loop then only collects until done reaches total.
    bool more = true; // `spare` holds no item yet

    if (std::none_of(transcoderStarted_.begin(), transcoderStarted_.end(),
                     [](bool started) { return started; })) {
        // Nothing handed to a transcoder without a thread would ever come back; fail the files instead.
        while (isRunning() && next(spare)) {
            // Each file fails with the transcoders' start error and still counts as done, so
            // progress reaches total.
            spare.error = transcoderStartError_;
            collectResult(spare);
            setFramesCompleted(++done);
        }
        return;
    }

    // Waits until every transcoder has returned every item added to it, so no pool item is still
    // held when the job ends or fails; it ignores stop requests, since added items are finished
    // anyway.
    const auto drain = [&] {
        for (auto& transcoder : transcoders_) {
            while (transcoder->totalAdded() > transcoder->totalTaken()) {
                const uint64_t seen = resultsPosted();
                if (collectFrom(*transcoder, freeItems, results, done) == 0) {
                    waitForResults(seen, kDrainPoll, false);
                }
            }
        }
    };
    try {
        while (isRunning() && done < total) {
            // Read before collecting, so a result posted during the pass ends the wait below at once.
            const uint64_t seen = resultsPosted();
            bool progressed = false;
            for (auto& transcoder : transcoders_) {
                // Collecting first frees returned items for the hand-out below in the same pass.
                progressed = collectFrom(*transcoder, freeItems, results, done) > 0 || progressed;
            }
            // At most one item per transcoder per pass, skipping transcoders without a thread or
            // with kItemsPerTranscoder items queued; later passes top them up.
            for (std::size_t i = 0; i < transcoders_.size() && !freeItems.empty() && more; ++i) {
                CFrameTranscoder& transcoder = *transcoders_[i];
                if (!transcoderStarted_[i] || transcoder.inputCount() >= kItemsPerTranscoder) {
                    continue;
                }
                TranscodeItem* item = freeItems.back();
                // The item stays in the free list when `next` has nothing more.
                if (!next(*item)) {
                    more = false;
                    break;
                }
                freeItems.pop_back();
                spdlog::debug("Thread {} process file from {}", transcoder.index(),
                              item->sourceFile.string());
                transcoder.addWork(item);
                progressed = true;
            }
            if (!progressed) {
                // Every transcoder is busy: sleep until one finishes a file rather than spin on counters.
                waitForResults(seen, kResultWait, true);
            }
        }
    } catch (...) {
        // Items already with a transcoder belong to the pool; take them back before the job is given up.
        drain();
        throw;
    }
    drain();
}

uint64_t CImageExporter::collectFrom(CFrameTranscoder& transcoder, std::vector<TranscodeItem*>& freeItems,
                                     std::vector<TranscodeItem*>& results, uint64_t& done) {
    // count goes in as the room in results and is read back as the number of items returned.
    int32_t count = static_cast<int32_t>(results.size());
    transcoder.takeResults(results.data(), count);
    for (int32_t k = 0; k < count; ++k) {
        TranscodeItem* item = results[static_cast<std::size_t>(k)];
        collectResult(*item);
        freeItems.push_back(item);
        setFramesCompleted(++done);
    }
    return static_cast<uint64_t>(count);
}

// Runs on a transcoder thread. Waiters compare against a count read before they collected, so a
// post made between that read and their wait still ends the wait.
void CImageExporter::resultPosted() {
    {
        std::lock_guard lock(resultsMutex_);
        ++resultsPosted_;
    }
    resultsReady_.notify_one();
}

uint64_t CImageExporter::resultsPosted() {
    std::lock_guard lock(resultsMutex_);
    return resultsPosted_;
}

void CImageExporter::waitForResults(uint64_t seen, std::chrono::milliseconds limit, bool orStop) {
    std::unique_lock lock(resultsMutex_);
    // The predicate makes spurious wakeups harmless, and a timeout is harmless too, as every
    // caller loops and checks again.
    resultsReady_.wait_for(lock, limit, [&] { return resultsPosted_ != seen || (orStop && !isRunning()); });
}

void CImageExporter::setFramesCompleted(uint64_t done) {
    std::lock_guard lock(progressMutex_);
    framesCompleted_ = done;
}

void CImageExporter::collectResult(const TranscodeItem& item) {
    if (item.error != tessel::SUCCESS) {
        spdlog::error("Problem (errorcode:{}) exporting file from {} to {}", tessel::errorName(item.error),
                      item.sourceFile.string(), item.destinationFile.string());
        pushError(item.sourceFile, item.destinationFile, item.error);
    } else {
        spdlog::debug("Exported file from {} to {}", item.sourceFile.string(), item.destinationFile.string());
    }
}

bool CImageExporter::pushError(const std::filesystem::path& source, const std::filesystem::path& destination,
                               tessel::Error error) {
    std::lock_guard lock(errorsMutex_);
    // Once failures go uncounted, later ones join them: the list stays in the order the failures happened.
    if (unlistedErrors_ > 0 || unlistedMissingFrames_ > 0 || pendingErrors_.size() >= kMaxPendingErrors) {
        // NOT_EXIST failures are counted as missing frames, all others as general errors; e.g.
        // with 4096 listed, one more missing frame raises unlistedMissingFrames_ to 1 and returns
        // false.
        ++(error == tessel::NOT_EXIST ? unlistedMissingFrames_ : unlistedErrors_);
        return false;
    }
    pendingErrors_.push_back(makeExportError(source, destination, error));
    return true;
}

void CImageExporter::countUnlistedMissingFrames(uint64_t count) {
    // Adds missing frames in bulk without listing them; exportFrames calls it only after pushError
    // refused one.
    std::lock_guard lock(errorsMutex_);
    unlistedMissingFrames_ += count;
}
