/*
 * Saves a camera's frames as raw files across one or more storage roots. The constructor resolves
 * the roots and the recording directory, claims them, checks free space and creates them; start
 * builds a pool of frame slots and one CFrameSaver per root. handleFrame numbers each frame,
 * records its timestamp and gives it in a free slot to saver frameNumber % saver count;
 * takeFinishedFrames hands saved and refused frames back. stop waits for the savers, links group
 * folders into the recording directory when there are several roots, and stops the savers; mutex_
 * guards the slots, savers_ and finished_.
 */
#include "recording/RawRecordingFrameHandler.h"

#include "filesystem/FileSystemHelpers.h"
#include "frames/FrameUnits.h"
#include "frames/TarnException.h"
#include "recording/RecordingLayout.h"
#include "tessel/GeneralUtility.h"
#include "tessel/TextField.h"

#include <spdlog/stopwatch.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace {

// Recordings of several cameras are set up in parallel and may share storage paths.
std::mutex& directoryCreationMutex() {
    // A function-local static is initialized once, on first use, even with callers on several
    // threads.
    static std::mutex mutex;
    return mutex;
}

// Bytes free to this process on the file system that holds the path (or would, once made); nothing when it
// cannot be told.
std::optional<uint64_t> freeBytesAt(std::filesystem::path path) {
    std::error_code error;
    // Walks up to the nearest existing ancestor: for /data/rec/a where only /data exists, the
    // space of /data is asked.
    while (!path.empty() && !std::filesystem::exists(path, error)) {
        const auto parent = path.parent_path();
        // At the root the parent equals the path, which would otherwise loop forever.
        if (parent == path) {
            break;
        }
        path = parent;
    }
    // A relative path with no existing part ends empty and is measured at the working directory.
    const auto space = std::filesystem::space(path.empty() ? "." : path, error);
    if (error) {
        // An unknown amount is not a refusal: refuseFullDisks only refuses when a number is known.
        return std::nullopt;
    }
    return space.available;
}

} // namespace

RawRecordingFrameHandler::RawRecordingFrameHandler(int32_t cameraId, const CameraGeometry* geometry,
                                                   int32_t firstCpu,
                                                   const tessel::CommonRecordingInfo& common,
                                                   const tessel::FileSavingStartInfo& saving,
                                                   int32_t queueSize, DirLinkFunction dirLink)
    : IFrameHandler(cameraId, geometry), firstCpu_(firstCpu), queueSize_(queueSize),
      writeType_(saving.writeType), dirLink_(std::move(dirLink)), makeFolder_(fs_helpers::ensureDirectory) {
    log(spdlog::level::info, "Setup raw recording...");
    progress_.targetFrameCount = common.framesToSave;
    progress_.startTime = common.recordingTimestamp;
    progress_.noFiles = writeType_ == Dummy;
    progress_.savesCounted = true;
    progress_.fileExtension = writeType_ == Dummy ? tessel::EXTENSION_NONE : tessel::EXTENSION_RAW;
    // A dummy writer gets one empty root, so start still makes one saver, but no folders, claim or
    // space check.
    if (writeType_ == Dummy) {
        rootPaths_ = {std::filesystem::path{}};
        return;
    }

    std::vector<std::filesystem::path> storagePaths;
    for (const auto& path : saving.paths) {
        storagePaths.emplace_back(tessel::readText(path));
    }
    const std::size_t n = storagePaths.size();
    log(spdlog::level::debug, "Raw recording rootPaths size before adding intermediate paths: {}", n);
    for (std::size_t i = 0; i < n; ++i) {
        log(spdlog::level::debug, "Raw recording current rootpath: {}; pathIdx: {}", storagePaths[i].string(),
            i);
    }
    rootPaths_ = recording::recordingRoots(storagePaths);
    // Without storage paths no recording directory is set, and start opens no journal.
    if (n != 0) {
        progress_.directory = recording::recordingDirectory(storagePaths);
    }
    log(spdlog::level::debug, "Raw recording rootPaths size after adding intermediate paths: {}", n);

    std::vector<std::filesystem::path> directories = rootPaths_;
    if (!progress_.directory.empty()) {
        directories.push_back(progress_.directory);
    }
    folderClaim_ = recording::RecordingFolderClaim(directories); // throws before anything is written
    refuseFullDisks(directories);
    // The shared lock is held for the whole loop, so two handlers creating the same folders do not
    // race; a failure throws with earlier folders left in place.
    std::lock_guard lock(directoryCreationMutex());
    for (const auto& directory : directories) {
        if (!fs_helpers::ensureDirectories(directory)) {
            throw TarnException(
                fmt::format("Cannot create recording folder {}. Recording aborted", directory.string()),
                tessel::FILE_IO);
        }
    }
}

void RawRecordingFrameHandler::refuseFullDisks(const std::vector<std::filesystem::path>& directories) const {
    // Room for one frame, in whole blocks: a take that cannot keep a single frame would count every frame
    // bad and still answer as started.
    constexpr uint64_t kBlock = 4096;
    const uint64_t frameBytes = geometry_
                                    ? GeneralUtility::FrameSizeInBytes(geometry_->width, geometry_->height,
                                                                       geometry_->pixelFormat.load())
                                    : 0;
    // Rounded up to whole 4096-byte blocks, one block at least: 10,000 bytes need 12,288, and a
    // handler without geometry needs 4096.
    const uint64_t needed = std::max<uint64_t>((frameBytes + kBlock - 1) / kBlock * kBlock, kBlock);
    for (const auto& directory : directories) {
        const auto available = freeBytesAt(directory);
        // Every directory is checked; the message reports the unrounded frame size.
        if (available && *available < needed) {
            throw TarnException(fmt::format("Cannot record into {}: the disk is full ({} bytes free, a frame "
                                            "needs {}). Recording aborted",
                                            directory.string(), *available, frameBytes),
                                tessel::FILE_IO);
        }
    }
}

RawRecordingFrameHandler::~RawRecordingFrameHandler() {
    // Nothing may leave the destructor, which is noexcept, so a failing stop is only logged.
    try {
        stop();
    } catch (const std::exception& e) {
        log(spdlog::level::err, "Stopping at destruction failed: {}", e.what());
    }
}

void RawRecordingFrameHandler::start() {
    // Checked before the lock: a second start on an active handler does nothing.
    if (progress_.active) {
        return;
    }
    std::lock_guard lock(mutex_);
    finished_.clear();
    log(spdlog::level::debug, "[recording:{}] Configuring frame savers with queue size {}",
        GeneralUtility::TimestampToString(progress_.startTime), queueSize_);

    // A queue no larger than the number of roots leaves no slot: such a recording drops (and counts) every
    // frame rather than refusing to start.
    const int64_t slotCount =
        std::max<int64_t>(0, int64_t{queueSize_} - static_cast<int64_t>(rootPaths_.size()));
    // Example: queue size 64 with 2 roots gives 62 slots.
    slots_.assign(static_cast<std::size_t>(slotCount), FrameSlot{});
    freeSlots_.clear();
    // freeSlots_ points into slots_, which only start reassigns.
    for (auto& slot : slots_) {
        freeSlots_.push_back(&slot);
    }
    // Scratch for takeResults, as large as the slot pool.
    collected_.assign(slots_.size(), nullptr);

    // The journal opens before any saver runs; a folder where it cannot be written fails the start.
    if (writeType_ != Dummy && description_ && !progress_.directory.empty()) {
        journal_ = std::make_shared<recording::RecordingJournal>(progress_.directory, *description_);
    }
    // One tally shared by every saver, flushed by stop.
    tally_ = std::make_shared<recording::SaveTally>(progress_.savedFrameCount, progress_.directory.string());
    std::vector<std::unique_ptr<CFrameSaver>> savers;
    const uint32_t width = geometry_ ? geometry_->width : 0;
    const uint32_t height = geometry_ ? geometry_->height : 0;
    for (const auto& root : rootPaths_) {
        auto saver = std::make_unique<CFrameSaver>("CFrameSaver");
        saver->resetStatistics();
        saver->SetSaveInfo(writeType_, root.string(), width, height);
        if (writeType_ != Dummy) {
            // The callback captures this: the savers must be stopped before the handler goes,
            // which stop, called from the destructor, does.
            saver->setGroupFolders([this](const auto& directory) { return makeGroupFolder(directory); },
                                   progress_.targetFrameCount.load());
            saver->setJournal(journal_);
        }
        saver->setTally(tally_);
        savers.push_back(std::move(saver));
    }
    const uint32_t hardwareThreads = std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t k = 0; k < savers.size(); ++k) {
        // Savers are pinned to consecutive CPUs from firstCpu_, wrapping: firstCpu_ 6 with 8
        // hardware threads gives 6, 7, 0 for three savers; hardware_concurrency may report 0,
        // hence the floor of 1.
        const uint32_t cpu = (static_cast<uint32_t>(firstCpu_) + static_cast<uint32_t>(k)) % hardwareThreads;
        savers[k]->setCpu(static_cast<int32_t>(cpu));
        savers[k]->setIdleSleepMs(1);
        if (writeType_ != Dummy) {
            savers[k]->setLoopCount(writesInFlightPerPath(savers.size()));
        }
        savers[k]->start(fmt::format("save{}", cameraId_));
        log(spdlog::level::debug, "Started frame saver {}, on CPU {}", k, cpu);
    }
    // savers_ is set only once all savers run, under the mutex_ held since the beginning of start.
    savers_ = std::move(savers);
    log(spdlog::level::info, "Raw File Saving configured. Writer type = {}. Recording Directory = {}",
        GeneralUtility::FileWriteTypeName(writeType_), progress_.directory.string());
    if (rootPaths_.size() >= 2) {
        for (std::size_t k = 0; k < rootPaths_.size(); ++k) {
            log(spdlog::level::info, "Recording storage path {} = {}", k, rootPaths_[k].string());
        }
    }
    // Set last, so handleFrame queues frames only once savers_ exists.
    progress_.active = true;
}

bool RawRecordingFrameHandler::isReady() const {
    return progress_.active && progress_.frameCount.load() < progress_.targetFrameCount.load();
}

bool RawRecordingFrameHandler::handleFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) {
    // Held to the end, so a stop that clears active finds every slot this call queued.
    std::lock_guard lock(mutex_);
    if (!isReady()) {
        // Not recording, or target reached: the frame goes straight back with no number.
        finished_.push_back(frame);
        return true;
    }
    const uint64_t timestampUs =
        ticksToMicroseconds(frame.GetTimestamp(), geometry_ ? geometry_->tickFrequencyHz.load() : 0);

    // Every lost frame gets a number and the timestamp of the frame that follows it.
    for (uint32_t i = 0; i < loss.lost(); ++i) {
        // Example: frame count 98, target 100, 3 lost: numbers 98 and 99 go to lost frames, the
        // target is reached and the arriving frame goes back unsaved and unnumbered.
        progress_.timestamps.append({progress_.frameCount.load(), timestampUs});
        ++progress_.frameCount;
        ++progress_.badFrameCount;
        if (progress_.frameCount.load() >= progress_.targetFrameCount.load()) {
            finished_.push_back(frame);
            return true;
        }
    }

    const uint32_t frameNumber = progress_.frameCount.load();
    bool taken = false;
    // An empty slot pool drops the frame, counts it bad and returns false, the only case that
    // does.
    if (freeSlots_.empty()) {
        ++progress_.badFrameCount;
        log(spdlog::level::warn, "Saving queue full dropping frame");
        finished_.push_back(frame);
    } else {
        FrameSlot* slot = freeSlots_.back();
        freeSlots_.pop_back();
        slot->frameNumber = frameNumber;
        slot->timestampUs = timestampUs;
        slot->frame = frame;
        // Round robin by frame number: with 2 savers, frame 7 goes to saver 1.
        savers_[frameNumber % savers_.size()]->addWork(slot);
        taken = true;
    }
    // A dropped frame keeps its number and timestamp.
    progress_.timestamps.append({frameNumber, timestampUs});
    ++progress_.frameCount;
    return taken;
}

bool RawRecordingFrameHandler::makeGroupFolder(const std::filesystem::path& directory) const {
    // Called through the callback start gives each saver; makeFolder_ is
    // fs_helpers::ensureDirectory from the constructor.
    const bool made = makeFolder_(directory);
    if (made) {
        log(spdlog::level::debug, "Created new capture directory: {}", directory.string());
    } else {
        log(spdlog::level::err, "Could not create capture directory: {}", directory.string());
    }
    return made;
}

void RawRecordingFrameHandler::collectSavedFrames(CFrameSaver& saver) {
    // Callers hold mutex_. count goes in as the room in collected_ and comes back as the number of
    // slots returned.
    int32_t count = static_cast<int32_t>(collected_.size());
    saver.takeResults(collected_.data(), count);
    for (int32_t i = 0; i < count; ++i) {
        FrameSlot* slot = collected_[static_cast<std::size_t>(i)];
        // A failed save counts as a bad frame, but the frame is still handed back and its slot
        // freed.
        if (slot->result != tessel::SUCCESS) {
            ++progress_.badFrameCount;
            ++missedSaveCount_;
        }
        finished_.push_back(slot->frame);
        freeSlots_.push_back(slot);
    }
}

FrameQueue RawRecordingFrameHandler::takeFinishedFrames() {
    std::lock_guard lock(mutex_);
    // After stop clears active nothing is collected here, but frames handed straight back are
    // still returned.
    if (progress_.active) {
        for (auto& saver : savers_) {
            collectSavedFrames(*saver);
        }
    }
    FrameQueue frames;
    frames.swap(finished_);
    return frames;
}

void RawRecordingFrameHandler::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!progress_.active) {
            return;
        }
        // From here frames are handed straight back and takeFinishedFrames no longer collects.
        progress_.active = false;
    }
    // Runs without the lock held, which waitForSavers takes itself and releases while sleeping.
    waitForSavers();

    if (rootPaths_.size() >= 2) {
        const uint32_t frameCount = progress_.frameCount.load();
        // One call per frame group, from 0 in steps of kFramesPerGroup while below the frame
        // count, so a partial last group is linked too.
        for (uint32_t group = 0; group < frameCount; group += recording::kFramesPerGroup) {
            linkGroupContents(group);
        }
    }

    std::vector<std::unique_ptr<CFrameSaver>> savers;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock so the savers can be stopped without holding it.
        savers.swap(savers_);
    }
    for (std::size_t k = 0; k < savers.size(); ++k) {
        log(spdlog::level::debug, "Saver: {}, work: {}", k, savers[k]->processed());
    }
    if (!savers.empty()) {
        // Only the first saver's statistics are logged.
        const auto& first = *savers.front();
        const auto statistics = first.statistics();
        uint64_t writeSum = 0;
        uint64_t copySum = 0;
        for (int i = 0; i < CFrameSaver::kStatisticsRing; ++i) {
            writeSum += static_cast<uint64_t>(statistics.writeTimesMs[static_cast<std::size_t>(i)]);
            copySum += static_cast<uint64_t>(statistics.copyTimesMs[static_cast<std::size_t>(i)]);
        }
        log(spdlog::level::debug,
            "Input q count: {}, Input q max {}, work: {}, Write time: {}, Copy time: {}, Total Time: {} OT: "
            "{}, "
            "Worst write time: {}\n",
            first.inputCount(), first.peakInput(), first.processed(), writeSum / 10, copySum / 10,
            (writeSum + copySum) / 10, statistics.overtimeCount, statistics.worstWriteTimeMs);
    }
    for (auto& saver : savers) {
        saver->stop();
    }
    savers.clear();
    // Flushed only after every saver was stopped.
    tally_->flush();
    // The journal stays open (and locked) until the handler goes: the camera writes meta.json and removes the
    // journal after this stop, and no other process may take the folder for a cut recording meanwhile.
    rootPaths_.clear();
}

void RawRecordingFrameHandler::waitForSavers() {
    log(spdlog::level::debug, "Stopping recording. Waiting for all acquired frames to finish saving");
    spdlog::stopwatch stopwatch;
    std::unique_lock lock(mutex_);
    for (auto& saver : savers_) {
        // Each saver is drained in turn until it has handed back every slot it was given.
        while (saver->totalTaken() < saver->totalAdded()) {
            collectSavedFrames(*saver);
            if (saver->totalTaken() < saver->totalAdded()) {
                // Not while sleeping: the streaming thread still hands frames back meanwhile.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                lock.lock();
            }
        }
    }
    log(spdlog::level::debug, "All frames completed. waited for {} s", stopwatch.elapsed().count());
}

void RawRecordingFrameHandler::linkGroupContents(uint32_t groupStart) {
    for (const auto& root : rootPaths_) {
        const auto source = recording::frameGroupDirectory(root, groupStart);
        // The group folder keeps its name under the recording directory.
        const auto destination = progress_.directory / source.filename();
        log(spdlog::level::debug, "Linking contents from {} to {}", source.string(), destination.string());
        // A folder that cannot be made is logged and the link is still tried.
        if (fs_helpers::ensureDirectories(destination)) {
            log(spdlog::level::debug, "Created directory {}", destination.string());
        } else {
            log(spdlog::level::err, "Failed creating directory {}", destination.string());
        }
        // Without a link function nothing is linked, and the default result is logged.
        const DirLinkRet linked = dirLink_ ? dirLink_({source, destination}) : DirLinkRet{};
        log(linked.numFailed != 0 ? spdlog::level::err : spdlog::level::debug,
            "Linked {} entries. Failed linking {} entries", linked.numLinked, linked.numFailed);
    }
}
