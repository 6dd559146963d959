// The camera's streaming thread and the requests that start and stop its acquisition: frame-id checks,
// PTP gate and pacing, GPU staging, line reorder, lending to the Dispatcher and the return of buffers.

#include "camera/ZytCamera.h"

#include "camera/FrameIdTracker.h"
#include "files/FrameFiles.h"
#include "frames/FrameUnits.h"
#include "frames/FramesInFlight.h"
#include "frames/TarnException.h"
#include "tessel/Protocol.h"

#include <Quorvane/QuorvaneGigEVision.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string_view>

namespace {

// How long one turn of the streaming thread waits for a frame.
constexpr uint32_t kFrameWaitMs = 100;
// Consecutive frame-wait time-outs after which no frames flow (the frame interval reads 0).
constexpr int32_t kNoFrameTurns = 10;
// Errors in a row the drain of stopStreaming accepts before it gives up.
constexpr int32_t kDrainErrorLimit = 10;
constexpr auto kDrainErrorPause = std::chrono::milliseconds(10);
// Pause after a failed frame wait before the next turn.
constexpr auto kFailedWaitPause = std::chrono::microseconds(10);
// Extra time stopStreaming gives frames in flight after one frame period.
constexpr uint32_t kStopSettleMs = 100;
// A gate time latched from the camera lies this far ahead of it.
constexpr uint64_t kGateLeadNs = 100'000'000;

// Reads a GenICam enumeration's current entry as text (32 characters, as the PTP gate check does).
std::optional<std::string> enumText(Quorvane::CQuorvaneCamera& camera, const char* name) {
    char text[32] = {};
    if (ZYT_CameraGetEnumString(&camera, name, text, sizeof(text)) != ZYT_SUCCESS) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace

// Locals of one streaming thread.
struct CZytCamera::StreamLocals {
    int32_t sessionSeen = 0;
    FrameIdTracker tracker;
    int32_t noFrameCount = 0;
};

// --- frames-in-flight limit
// ----------------------------------------------------------------------------------

int32_t CZytCamera::computeFrameLimit() const {
    const uint64_t frameBytes =
        GeneralUtility::FrameSizeInBytes(geometry_.width, geometry_.height, geometry_.pixelFormat.load());
    return computeFramesInFlightLimit(adapterKind_, static_cast<uint32_t>(frameBuffers_.size()), frameBytes,
                                      ringBufferFactor_);
}

// --- start
// ---------------------------------------------------------------------------------------------------

bool CZytCamera::cameraIsSetForPtpGate() {
    std::lock_guard lock(cameraLock_);
    if (readPtpStatus() != PTP_STATUS_SLAVE) {
        return false;
    }
    const std::pair<const char*, const char*> required[] = {
        {"TriggerSource", "Software"},
        {"AcquisitionMode", "MultiFrame"},
        {"TriggerMode", "On"},
    };
    for (const auto& [name, expected] : required) {
        const auto value = enumText(camera_, name);
        if (!value || *value != expected) {
            return false;
        }
    }
    uint32_t frameCount = 0;
    return ZYT_CameraGetUInt32(&camera_, "AcquisitionFrameCount", &frameCount) == ZYT_SUCCESS &&
           frameCount == 1;
}

std::optional<uint64_t> CZytCamera::latchTimestamp() {
    uint32_t high = 0;
    uint32_t low = 0;
    if (ZYT_CameraExecuteCommand(&camera_, "GevTimestampControlLatch") != ZYT_SUCCESS ||
        ZYT_CameraGetUInt32(&camera_, "GevTimestampValueHigh", &high) != ZYT_SUCCESS ||
        ZYT_CameraGetUInt32(&camera_, "GevTimestampValueLow", &low) != ZYT_SUCCESS) {
        return std::nullopt;
    }
    return (uint64_t{high} << 32) | low;
}

CZytCamera::GateSetup CZytCamera::setUpPtpGate(const tessel::StreamingRequestInfo& request) {
    if (!cameraIsSetForPtpGate()) {
        return {};
    }
    log(spdlog::level::debug, "Camera settings ok for PTP, setting gate time");
    uint64_t gateTime = request.gateTime;
    if (!request.hasGateTime) {
        std::optional<uint64_t> now;
        {
            std::lock_guard lock(cameraLock_);
            now = latchTimestamp();
        }
        if (!now) {
            return {false, errorResult(tessel::NOT_SUPPORTED,
                                       "Failed getting GEV timestamp. Couldn't set ptp gate time.")};
        }
        gateTime = *now + kGateLeadNs;
    }
    bool written = false;
    {
        std::lock_guard lock(cameraLock_);
        written = ZYT_CameraSetUInt32(&camera_, "PtpAcquisitionGateTimeHigh",
                                      static_cast<uint32_t>(gateTime >> 32)) == ZYT_SUCCESS &&
                  ZYT_CameraSetUInt32(&camera_, "PtpAcquisitionGateTimeLow",
                                      static_cast<uint32_t>(gateTime & 0xFFFFFFFFu)) == ZYT_SUCCESS;
    }
    if (!written) {
        log(spdlog::level::err, "Could not set PTP acquisition time");
        return {false, errorResult(tessel::CAM_GVCP, "Failed writing ptp gate time.")};
    }
    // -1 means no threshold; any other negative threshold would wrap to an equally unreachable tolerance.
    const uint64_t toleranceNs = request.ptpSyncThresholdUs < 0
                                     ? FramePacer::kToleranceOff
                                     : static_cast<uint64_t>(request.ptpSyncThresholdUs) * 1000;
    pacer_.init(gateTime, request.frameOffset, geometry_.frameRate, toleranceNs);
    log(spdlog::level::debug, "PTP sync threshold: {}ns", static_cast<int64_t>(toleranceNs));
    return {true, std::nullopt};
}

tessel::StreamingResponseInfo CZytCamera::startStreaming(const tessel::StreamingRequestInfo& request) {
    tessel::StreamingResponseInfo reply;
    reply.result = tessel::Result(tessel::GENERAL, "");
    reply.serial = serial_;
    reply.ptpGated = false;
    if (getState() != Open) {
        reply.result = tessel::Result(tessel::PERMISSION, "");
        return reply;
    }

    try {
        frameLimit_ = computeFrameLimit();
    } catch (const TarnException& e) {
        // A geometry of 0 bytes, a frame larger than the capacity or a factor out of range: nothing could be
        // lent safely, so the stream does not start.
        reply.result = errorResult(e.code, "{}", e.what());
        return reply;
    }
    dispatcher_.setFrameLimit(frameLimit_);
    log(spdlog::level::debug, "Ring buffer factor/capacity: {}/{} during start streaming", ringBufferFactor_,
        frameLimit_);

    // Off while the pacer may change; on again only for a gated stream.
    pacingOn_.store(false);
    const GateSetup gate = setUpPtpGate(request);
    if (gate.failure) {
        reply.result = *gate.failure;
        return reply;
    }
    reply.ptpGated = gate.gated;
    pacingOn_.store(gate.gated);

    log(spdlog::level::debug, "Timestamp frequency before streaming config: {}",
        geometry_.tickFrequencyHz.load());
    if (!readTickFrequency()) {
        reply.result = errorResult(tessel::CAM_GVCP, "Problem updating timestamp tick frequency");
        return reply;
    }
    log(spdlog::level::debug, "Timestamp frequency after start streaming: {}",
        geometry_.tickFrequencyHz.load());

    // The offset is stored before the session grows: the streaming thread reads the session first, then the
    // offset, so a new session is never judged against the previous offset.
    frameIdOffset_.store(static_cast<uint16_t>(request.frameOffset + 1));
    session_.fetch_add(1);

    ZYT_ERROR started = ZYT_SUCCESS;
    {
        std::lock_guard lock(cameraLock_);
        started = ZYT_CameraExecuteCommand(&camera_, "AcquisitionStart");
    }
    if (started != ZYT_SUCCESS) {
        log(spdlog::level::err, "Acquisition start failed");
        reply.result = errorResult(tessel::CAM_GVCP, "Problem starting acquisition");
        return reply;
    }
    log(spdlog::level::info, "Acquisition started");

    setState(Streaming);
    reply.result = tessel::Result(tessel::SUCCESS, "");
    log(spdlog::level::info, "Streaming started");
    return reply;
}

bool CZytCamera::readTickFrequency() {
    uint32_t high = 0;
    uint32_t low = 0;
    {
        std::lock_guard lock(cameraLock_);
        if (ZYT_CameraGetUInt32(&camera_, "GevTimestampTickFrequencyHigh", &high) != ZYT_SUCCESS ||
            ZYT_CameraGetUInt32(&camera_, "GevTimestampTickFrequencyLow", &low) != ZYT_SUCCESS) {
            return false;
        }
    }
    geometry_.tickFrequencyHz.store((uint64_t{high} << 32) | low);
    return true;
}

// --- stop
// ----------------------------------------------------------------------------------------------------

int32_t CZytCamera::stopAcquisition() {
    ZYT_ERROR stopped = ZYT_SUCCESS;
    {
        std::lock_guard lock(cameraLock_);
        stopped = ZYT_CameraExecuteCommand(&camera_, "AcquisitionStop");
    }
    if (stopped != ZYT_SUCCESS) {
        log(spdlog::level::err, "Acquisition stop failed");
        return tessel::CAM_GVCP;
    }
    log(spdlog::level::info, "Acquisition stopped");
    return 0;
}

tessel::StopStreamingResponseInfo CZytCamera::stopStreaming() {
    tessel::StopStreamingResponseInfo reply;
    reply.error = tessel::GENERAL;
    reply.serial = serial_;
    if (getState() != Streaming) {
        reply.error = tessel::PERMISSION;
        return reply;
    }
    if (const int32_t stopped = stopAcquisition(); stopped != 0) {
        // The camera still acquires: it stays Streaming.
        reply.error = static_cast<tessel::Error>(stopped);
        return reply;
    }

    const uint32_t waitMs = 1000 / std::max<uint32_t>(geometry_.frameRate, 1) + kStopSettleMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    log(spdlog::level::debug, "Waited {} ms for frames to finish buffering. ", waitMs);

    {
        // Held for the whole drain, so the streaming thread takes no frame in between.
        std::lock_guard lock(streamLock_);
        int32_t cleared = 0;
        int32_t errors = 0;
        while (true) {
            Quorvane::CQuorvaneFrame frame;
            const ZYT_ERROR result = ZYT_CameraGetFrame(&camera_, &frame, 0);
            if (result == ZYT_SUCCESS) {
                if (const ZYT_ERROR queued = ZYT_CameraQueueFrame(&camera_, &frame); queued != ZYT_SUCCESS) {
                    log(spdlog::level::warn,
                        "Failed to requeue frame buffer, ZYT_CameraQueueFrame returned {}", queued);
                }
                ++cleared;
                errors = 0;
                continue;
            }
            if (result == ZYT_ERR_TIMEOUT) {
                log(spdlog::level::debug, "Finished clearing image queue. Total images cleared {}", cleared);
                reply.error = tessel::SUCCESS;
                break;
            }
            if (frame.GetBufferHandle() != nullptr) {
                // A buffer delivered with a failed status: it goes back like the others.
                ZYT_CameraQueueFrame(&camera_, &frame);
            }
            log(spdlog::level::warn, "ZYT_CameraGetFrame returned {} when clearing acquired frames", result);
            if (++errors > kDrainErrorLimit) {
                log(spdlog::level::err,
                    "Exceeded {} errors while trying to clear streaming queue. Total images cleared {}",
                    kDrainErrorLimit, cleared);
                reply.error = tessel::GENERAL;
                break;
            }
            std::this_thread::sleep_for(kDrainErrorPause);
        }
    }

    status_.setFrameInterval(0);
    setState(Open);
    return reply;
}

// --- the return of frames
// ------------------------------------------------------------------------------------

void CZytCamera::requeue(Quorvane::CQuorvaneFrame& frame) {
    ZYT_ERROR queued = ZYT_SUCCESS;
    {
        std::lock_guard lock(streamLock_);
        queued = ZYT_CameraQueueFrame(&camera_, &frame);
    }
    if (queued != ZYT_SUCCESS) {
        log(spdlog::level::warn, "Failed to requeue frame buffer {}, ZYT_CameraQueueFrame returned {}",
            frame.GetFrameId(), queued);
    }
}

void CZytCamera::queueFrames(FrameQueue& frames) {
    while (!frames.empty()) {
        auto& frame = frames.front();
        if (lineReorderOn_) {
            lineReorder_.releaseFrame(frame);
        } else {
            requeue(frame);
        }
        frames.pop_front();
    }
}

// --- the streaming thread
// ------------------------------------------------------------------------------------

uint64_t CZytCamera::streamingThreadCpuMask() {
    if (!streamingThread_.joinable()) {
        return 0;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(streamingThread_.native_handle(), sizeof(set), &set) != 0) {
        return 0;
    }
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= uint64_t{1} << cpu;
        }
    }
    return mask;
}

void CZytCamera::streamingThread(std::stop_token stop, int32_t sessionAtStart) {
    const std::string name = fmt::format("st{}", serial_).substr(0, 15);
    pthread_setname_np(pthread_self(), name.c_str());
    log(spdlog::level::debug, "Streaming thread started");
    StreamLocals locals;
    locals.sessionSeen = sessionAtStart;
    while (!stop.stop_requested()) {
        try {
            streamingTurn(locals);
        } catch (const std::exception& e) {
            // A turn that failed has given its frame back (see streamingTurn); the next turn goes on.
            log(spdlog::level::err, "Streaming thread turn failed. {}", e.what());
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameWaitMs));
        }
    }
    try {
        FrameQueue returned = dispatcher_.collectReturnedFrames();
        queueFrames(returned);
    } catch (const std::exception& e) {
        log(spdlog::level::err, "Failed to give the returned frames back. {}", e.what());
    }
    log(spdlog::level::debug, "Streaming thread finished");
}

namespace {

// Gives a taken SDK frame back to the SDK on every way out of a turn, unless it was handed on.
class TakenFrame {
public:
    TakenFrame(Quorvane::CQuorvaneFrame& frame, std::function<void(Quorvane::CQuorvaneFrame&)> requeue)
        : frame_(&frame), requeue_(std::move(requeue)) {}
    ~TakenFrame() { giveBack(); }
    TakenFrame(const TakenFrame&) = delete;
    TakenFrame& operator=(const TakenFrame&) = delete;

    // Requeues now (once).
    void giveBack() {
        if (frame_ != nullptr) {
            auto* frame = std::exchange(frame_, nullptr);
            requeue_(*frame);
        }
    }
    // The frame has gone to the Dispatcher, which returns it later.
    void handedOn() { frame_ = nullptr; }

private:
    Quorvane::CQuorvaneFrame* frame_;
    std::function<void(Quorvane::CQuorvaneFrame&)> requeue_;
};

} // namespace

void CZytCamera::streamingTurn(StreamLocals& locals) {
    {
        FrameQueue returned = dispatcher_.collectReturnedFrames();
        queueFrames(returned);
    }

    Quorvane::CQuorvaneFrame frame;
    ZYT_ERROR result = ZYT_SUCCESS;
    {
        std::lock_guard lock(streamLock_);
        result = ZYT_CameraGetFrame(&camera_, &frame, kFrameWaitMs);
    }

    // Before the frame is looked at, so the first frames after a restart are judged by the new offset.
    if (const int32_t session = session_.load(); session != locals.sessionSeen) {
        const uint16_t offset = frameIdOffset_.load();
        locals.tracker.startSession(offset);
        locals.sessionSeen = session;
        log(spdlog::level::debug, "Streaming session changed to {}. Frame id Offset: {}", session, offset);
    }

    if (result != ZYT_SUCCESS) {
        if (frame.GetBufferHandle() != nullptr) {
            // The SDK handed a buffer over with a failed status (too small, not filled): back it goes.
            requeue(frame);
        }
        if (result == ZYT_ERR_TIMEOUT || result == ZYT_ERR_DEVICE_LOST) {
            if (++locals.noFrameCount >= kNoFrameTurns) {
                status_.setFrameInterval(0);
                locals.noFrameCount = 0;
            }
        } else {
            log(spdlog::level::warn, "No frame acquired, ZYT_CameraGetFrame returned {}", result);
        }
        // A lost device answers at once instead of waiting: wait as a time-out would, not spin on the CPU.
        if (result == ZYT_ERR_DEVICE_LOST) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameWaitMs));
        } else {
            std::this_thread::sleep_for(kFailedWaitPause);
        }
        return;
    }

    locals.noFrameCount = 0;
    TakenFrame taken(frame, [this](Quorvane::CQuorvaneFrame& f) { requeue(f); });
    const uint16_t frameId = frame.GetFrameId();
    if (locals.tracker.isOldFrame(frameId, frameIdOffset_.load())) {
        return; // left over from the previous stream: back to the SDK, unseen
    }

    const uint16_t previousId = locals.tracker.previousFrameId();
    const FrameIdStep step = locals.tracker.step(frameId);
    if (step.counterRestarted) {
        spdlog::debug("FrameIdDelta current {} previous {}", frameId, previousId);
    }
    int32_t lost = step.lost;
    const uint64_t timestamp = frame.GetTimestamp();
    const bool pacing = pacingOn_.load();
    if (lost > 0) {
        status_.addDroppedFrames(lost);
        log(spdlog::level::warn, "Dropped {} frames. Frame ids Current / Previous: {} / {}", lost, frameId,
            previousId);
        if (pacing) {
            pacer_.resync(timestamp);
        }
    }

    if (pacing && recording_.load()) {
        const PacingResult paced = pacer_.check(timestamp);
        if (paced.skipped > 0) {
            status_.addDroppedFrames(paced.skipped);
            lost += paced.skipped;
            const auto differenceUs =
                static_cast<float>(static_cast<int64_t>(timestamp - paced.expected)) / 1000.0f;
            logAndNotify(
                1,
                "Skipping {} frames due to PTP sync error. fid: {}, frame sync: {}, ts: {}, expected ts: {}, "
                "ts diff: {}us",
                paced.skipped, frameId, paced.accept, timestamp, paced.expected, differenceUs);
        }
        if (!paced.accept) {
            locals.tracker.carry(lost);
            return; // between grid points: back to the SDK; its loss goes with the next frame passed on
        }
    }
    lost += locals.tracker.takeCarried();

    if (const auto ticks = locals.tracker.interval(timestamp)) {
        status_.setFrameInterval(ticksToMicroseconds(*ticks, geometry_.tickFrequencyHz.load()) * 10);
    }
    geometry_.pixelFormat.store(frame.GetPixelType());

    if (gpuOn_ && !gpuDirectOn_) {
        try {
            if (!gpuRing_) {
                throw TarnException("The GPU ring buffer does not exist.", tessel::GENERAL);
            }
            const uint64_t bytes =
                GeneralUtility::FrameSizeInBytes(frame.GetWidth(), frame.GetHeight(), frame.GetPixelType());
            gpuRing_->push(frame.GetImage(), bytes);
            frame.SetImage(gpuRing_->reserve(bytes), bytes);
        } catch (const std::exception& e) {
            taken.giveBack();
            status_.addDroppedFrames(1);
            log(spdlog::level::err, "Failed to enqueue or get frame id to/from GPU ring buffer {}. {}",
                frameId, e.what());
            locals.tracker.takeCarried();
            locals.noFrameCount = 0;
            return;
        }
    }

    Quorvane::CQuorvaneFrame toDispatch;
    toDispatch.UpdateFrame(frame);
    if (lineReorderOn_) {
        Quorvane::CQuorvaneFrame pooled;
        const bool reordered = lineReorder_.reorder(frame, pooled);
        taken.giveBack(); // the handlers get the pool frame; the SDK buffer is free at once
        if (!reordered) {
            status_.addDroppedFrames(1);
            log(spdlog::level::err, "Failed to reorder lines");
            return;
        }
        toDispatch.UpdateFrame(pooled);
    } else {
        taken.handedOn();
    }

    if (!dispatcher_.dispatch(toDispatch, FrameLossInfo{static_cast<uint32_t>(lost), true})) {
        status_.addMissedFrames(1);
    }
    updateRecordInfo();
}

void CZytCamera::updateRecordInfo() {
    // Outside a recording the info is the one its start or stop wrote. A start restarts the stream before it
    // marks the camera as recording: a frame dispatched in between must not write the info of a camera
    // without a recording over the start's, or a client asking right after the start's reply takes the take
    // for ended.
    if (!recording_.load()) {
        return;
    }
    tessel::RecordingProgressUpdate info;
    uint32_t countedFrames = 0;
    info.taskProcessingTime = -1;
    if (dispatcher_.hasRecordingHandler()) {
        if (RecordingProgress* progress = dispatcher_.getRecordingProgress(); progress != nullptr) {
            const uint32_t target = progress->targetFrameCount.load();
            const uint32_t count = progress->frameCount.load();
            // Active until the target is counted, whether or not each counted frame reached the disk.
            info.isActive = progress->active.load() && count < target;
            info.framesToSave = target;
            info.framesSaved = progress->framesSaved();
            countedFrames = count;
            if (count >= target) {
                log(spdlog::level::debug, "Target frame count reached. Stopping stream");
                stopStreaming();
            }
        }
    }
    // A plug-in task runs until the recording is stopped, whatever a recording handler counts.
    if (const auto processingTime = pluginProcessingTime()) {
        info.isActive = true;
        info.taskProcessingTime = *processingTime;
    }
    std::unique_lock lock(recordInfoLock_);
    recordInfo_ = info;
    recordCountedFrames_ = countedFrames;
}
