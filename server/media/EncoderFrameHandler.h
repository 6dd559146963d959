#pragma once
// The video-encoding task of a recording: feeds the camera's frames, at an optional lower output rate, to an
// AvEncoder on the handler's worker and passes every packet to a sink: the file "recording.h264" or
// "recording.h265" in the task's output directory, an RTMP stream, or nothing (the dummy output).

#include "frames/ISequentialFrameHandler.h"
#include "media/AvEncoder.h"
#include "media/IAvPacketHandler.h"
#include "tessel/RecordingRecords.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// Output kinds of NvencSettings::outputKind.
enum class EncoderOutput : int32_t {
    File = 0,
    Rtmp = 1,
    None = 2,
};

// Only a file output records: its progress counts and time-stamps every frame the camera offers, including
// those the output rate leaves out, so the recording's time stamps list every camera frame while the video
// holds the accepted ones. The camera writes meta.json and timestamps.txt next to the video at stop.
//
// Threads: the encoder and the sink are used by the worker only (and by the destructor once the worker has
// ended); the rate gate runs on the streaming thread.
class EncoderFrameHandler : public ISequentialFrameHandler {
public:
    // Nanoseconds of a monotonic clock; tests drive the rate gate with their own.
    using Clock = std::function<int64_t()>;

    // Builds the encoder (its TarnExceptions pass through) and the sink for the output kind. Throws
    // TarnException: INVALID for an output rate below 1 other than -1, FILE_IO when the output directory
    // cannot be created or the video file cannot be opened, NOT_SUPPORTED for H.265 to RTMP (before any
    // connection), and the RTMP sink's failures. Nothing is left behind on a throw.
    EncoderFrameHandler(int32_t cameraId, const CameraGeometry* geometry, const tessel::CudaTaskInfo& task,
                        const tessel::CommonRecordingInfo& recording, int32_t queueLimit, int32_t cpu,
                        Clock clock = steadyClock());
    // Stops (the queued frames are encoded and the codec flushed into the sink), then closes the output.
    ~EncoderFrameHandler() override;

    // The output rate counts from here.
    void start() override;
    bool isRecordingHandler() const override { return outputKind_ == EncoderOutput::File; }
    std::string getName() const override { return "NvEncEncoder"; }

    // The video file of a file output; empty otherwise.
    const std::filesystem::path& outputFile() const { return outputFile_; }
    // Packets the encoder produced so far, whether or not a sink took them.
    uint64_t encodedPacketCount() const { return encodedPackets_.load(); }

    static Clock steadyClock();

protected:
    // Makes the task's device current on the worker. Throws TarnException (GENERAL) "Failed to set cuda
    // device id {} for encoder worker thread. {}".
    void onWorkerStarted() override;
    void processFrame(const Quorvane::CQuorvaneFrame& frame) override;
    // Flushes the codec and delivers its last packets.
    void onWorkerFinished() override;
    // The output-rate gate: the first frame at or after each multiple of the period since start.
    bool acceptsFrame(const Quorvane::CQuorvaneFrame& frame, FrameLossInfo loss) override;

private:
    // Hands every packet the encoder has ready to the sink. A packet the sink could not take counts as a bad
    // frame of the recording and the drain goes on (one error line per drain); an encoder failure ends the
    // drain with an error line, and its packets come out at the next one.
    void drainPackets();

    const tessel::CudaTaskInfo task_;
    const tessel::CommonRecordingInfo recording_;
    const NvencSettings& settings_; // inside task_
    const EncoderOutput outputKind_;
    Clock clock_;
    uint64_t periodUs_ = 0; // 0: every frame is encoded
    int64_t startNs_ = 0;
    int64_t nextDueUs_ = 0; // streaming thread only, once started
    std::filesystem::path outputFile_;
    std::atomic<uint64_t> encodedPackets_{0};

    // Declared in this order so that the sink, which reads the encoder's codec context, goes first.
    std::unique_ptr<AvEncoder> encoder_;
    std::unique_ptr<IAvPacketHandler> sink_;
};
