#include "recording/FrameSaver.h"

#include "host/HostInfo.h"
#include "recording/RecordingLayout.h"

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

CFrameSaver::CFrameSaver(std::string_view name, Clock clock)
    : CThreadWorker<FrameSlot>(name), clock_(clock ? std::move(clock) : Clock(GeneralUtility::GetTimeMs)) {}

CFrameSaver::~CFrameSaver() {
    stop();
}

void CFrameSaver::SetSaveInfo(FileWriteType type, std::string rootDirectory, uint32_t width,
                              uint32_t height) {
    rootDirectory_ = std::move(rootDirectory);
    expectedWidth_ = width;
    expectedHeight_ = height;
    switch (type) {
    case Standard:
        writer_ = GeneralUtility::WriteBuffersToFile;
        break;
    case DirectIO:
        writer_ = GeneralUtility::WriteBuffersToFileUnbuffered;
        break;
    case Dummy:
        writer_ = GeneralUtility::WriteBuffersToNothing;
        break;
    default:
        throw std::runtime_error("Unknown FileWriteType passed to CFrameSaver::SetSaveInfo");
    }
    std::lock_guard lock(statisticsLock_);
    statistics_ = {};
}

bool CFrameSaver::process(FrameSlot& slot) {
    const auto& frame = slot.frame;
    if (frame.GetWidth() != expectedWidth_ || frame.GetHeight() != expectedHeight_) {
        spdlog::error("Unexpected frame size for saving. Got ({}, {}), expected ({}, {})", frame.GetWidth(),
                      frame.GetHeight(), expectedWidth_, expectedHeight_);
        slot.result = tessel::GENERAL;
        if (journal_) {
            journal_->recordFrame(slot.frameNumber, slot.timestampUs, false);
        }
        if (tally_) {
            tally_->failed(0);
        }
        return false;
    }
    const uint32_t groupStart = recording::frameGroupStart(slot.frameNumber);
    if (makeFolder_) {
        makeGroupFolder(groupStart);
    }
    const std::string target = recording::rawFramePath(rootDirectory_, slot.frameNumber).string();
    const uint64_t startMs = clock_();

    // Written from the camera's own buffer: the pieces are addresses into it, nothing is copied.
    // The camera's buffers are sized for the largest pixel format: a frame file holds what was delivered
    // into the buffer, not the buffer's spare capacity behind it.
    const uint64_t delivered = frame.GetImageSize();
    const uint64_t bytes =
        delivered > 0 && delivered <= frame.GetBufferSize() ? delivered : frame.GetBufferSize();
    const void* pieces[1] = {frame.GetImage()};
    const uint32_t lengths[1] = {static_cast<uint32_t>(bytes)};
    // With a journal the file carries its final name only once whole: a kill mid-write leaves a temporary
    // file that recovery removes, never a short frame that passes for a recorded one.
    const std::string writtenAs = journal_ ? target + recording::kPartialFileSuffix : target;
    // A failed save is reported once per burst through the tally, not here per frame: a full disk fails
    // every frame of every saver at once.
    bool written = false;
    int error = 0;
    for (int attempt = 0; attempt < kWriteAttempts && !written; ++attempt) {
        written = writer_(writtenAs, bytes, pieces, lengths, 1);
        if (!written) {
            error = errno;
            spdlog::debug("Problem saving image to file {}. Retry {}", target, attempt);
            if (error == ENOSPC || error == EDQUOT) {
                break; // no room now is no room a moment later
            }
        }
    }
    if (journal_) {
        // The line goes out before the rename: the file is whole on disk by now, and a kill between the two
        // leaves a journalled temporary file that recovery gives its final name, never a whole frame that
        // the journal does not know.
        journal_->recordFrame(slot.frameNumber, slot.timestampUs, written);
        if (written && std::rename(writtenAs.c_str(), target.c_str()) != 0) {
            error = errno;
            spdlog::debug("Problem saving image to file {}: {}", target, std::strerror(error));
            written = false;
        }
    }
    if (tally_) {
        if (written) {
            tally_->saved();
        } else {
            tally_->failed(error);
        }
    }
    const auto elapsedMs = static_cast<int64_t>(clock_() - startMs);
    {
        std::lock_guard lock(statisticsLock_);
        statistics_.copyTimesMs[ringPosition_] = 0;
        statistics_.writeTimesMs[ringPosition_] = elapsedMs;
        if (elapsedMs > kOvertimeMs) {
            statistics_.worstWriteTimeMs = std::max(statistics_.worstWriteTimeMs, elapsedMs);
            ++statistics_.overtimeCount;
        }
        ringPosition_ = (ringPosition_ + 1) % kStatisticsRing;
    }
    slot.result = written ? tessel::SUCCESS : tessel::FILE_IO;

    // After the write, so this frame does not wait for the folder of frames still to come.
    const uint64_t nextGroup = uint64_t{groupStart} + recording::kFramesPerGroup;
    if (makeFolder_ && nextGroup < frameLimit_) {
        makeGroupFolder(static_cast<uint32_t>(nextGroup));
    }
    return written;
}

void CFrameSaver::setGroupFolders(FolderMaker makeFolder, uint32_t frameLimit) {
    makeFolder_ = std::move(makeFolder);
    frameLimit_ = frameLimit;
    std::lock_guard lock(folderLock_);
    groupsTried_.clear();
}

void CFrameSaver::makeGroupFolder(uint32_t groupStart) {
    // Under the lock while the folder is made: another loop's frame of that group waits for it. Each folder
    // is tried once: one that cannot be made fails its frames' writes, which are counted.
    std::lock_guard lock(folderLock_);
    if (groupsTried_.insert(groupStart).second) {
        makeFolder_(recording::frameGroupDirectory(rootDirectory_, groupStart));
    }
}

void CFrameSaver::onReset() {
    rootDirectory_.clear();
    std::lock_guard lock(folderLock_);
    groupsTried_.clear();
}

CFrameSaver::Statistics CFrameSaver::statistics() const {
    std::lock_guard lock(statisticsLock_);
    return statistics_;
}
