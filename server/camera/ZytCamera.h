#pragma once
// One GigE Vision camera reached through the camera SDK: its connection, frame buffers, dispatcher, status,
// line reorder and the threads that serve it. Created by the capture controller for every camera it adds and
// destroyed when the camera is removed or the client goes. Neither copied nor moved.
//
// Threads: the request thread runs open, close and every request; the streaming thread and the
// firmware-update thread run beside it; the SDK calls the connection and node-changed callbacks on threads of
// its own.

#include "camera/LineReorder.h"
#include "frames/CameraGeometry.h"
#include "frames/CameraStatusInfo.h"
#include "frames/DirLink.h"
#include "frames/Dispatcher.h"
#include "frames/FramePacer.h"
#include "frames/IFrameHandler.h"
#include "frames/ServerMessages.h"
#include "media/GpuRingBuffer.h"
#include "tessel/Records.h"

#include <LmpPlugin/LogMessage.h>
#include <Quorvane/QuorvaneCamera.h>
#include <Quorvane/QuorvaneGenICam.h>

#include <atomic>
#include <cstdint>
#include <fmt/format.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>
#include <vector>

class PluginManager;
class PluginFrameHandler;

enum CameraState : int32_t {
    Closed = 0,
    Updating = 1,
    Open = 2,
    Streaming = 3,
};
const char* cameraStateName(CameraState state);

class CZytCamera {
public:
    // Nothing talks to the camera until open.
    CZytCamera(tessel::serial_id_t serial, DirLinkFunction linkDirectories, PluginManager* plugins,
               int32_t ringBufferFactor);
    ~CZytCamera();
    CZytCamera(const CZytCamera&) = delete;
    CZytCamera& operator=(const CZytCamera&) = delete;

    // --- object, open and close ---
    tessel::Result open(const GigEVisionDeviceInfo& device, const tessel::CAMERA_CONFIGURATION& settings,
                        bool makeIpPersistent);
    // 0, or 1 (PERMISSION) while Updating.
    int32_t close();
    CameraState getState() const { return state_.load(); }
    // Set by a successful recording start, cleared by its stop.
    bool isRecording() const { return recording_.load(); }
    void setState(CameraState state);
    tessel::serial_id_t getId() const { return serial_; }
    uint32_t getFrameRate() const;
    // maxHeight, then maxWidth; both 0 unless Open or Streaming.
    std::pair<uint32_t, uint32_t> getMaxFrameSize() const;
    bool hasLineReorder() const { return lineReorder_.isActive(); }
    // The camera's entry of the status reply. Open or Streaming: refreshes PTP state and offset, sensor
    // temperature and the data rates under the camera lock first; otherwise the stored record unchanged.
    tessel::THUMBNAIL_CAMERA_STATUS getStatus();
    void resetErrors() { status_.resetErrors(); }
    const CameraGeometry& geometry() const { return geometry_; }

    // --- operations of the other request rows ---
    int32_t getParameterList(std::span<tessel::CAMERA_PARAMETER> parameters, int32_t& count);
    std::vector<GetParameterResponseInfo> getParameters(std::span<const char[32]> names);
    tessel::SetParametersResponseInfo setParameters(std::span<const tessel::CAMERA_PARAMETER> parameters);

    // --- streaming (ZytCameraStreaming.cpp) ---
    // Open -> Streaming: sets the frames-in-flight limit, the PTP gate when the camera is set up for it,
    // reads the tick frequency, starts a new session with the request's frame offset and starts the
    // acquisition. Request thread (also recording start and stop). Refused with PERMISSION unless Open.
    tessel::StreamingResponseInfo startStreaming(const tessel::StreamingRequestInfo& request);
    // Streaming -> Open: stops the acquisition, waits one frame period and 100 ms for frames in flight, then
    // drains what the SDK still holds straight back into its queue (never dispatched). Request thread, or the
    // streaming thread when a recording reached its target count. Refused with PERMISSION unless Streaming;
    // GENERAL when the drain met more than 10 errors. Frames the handlers still hold come back through the
    // streaming thread as usual.
    tessel::StopStreamingResponseInfo stopStreaming();
    // "AcquisitionStop" under the camera lock: 0, or CAM_GVCP. Any thread.
    int32_t stopAcquisition();
    // The Dispatcher's frames-in-flight limit for the current geometry, buffer count and the server-wide
    // ring-buffer factor (computeFramesInFlightLimit). Throws TarnException (INVALID) for a frame of 0 bytes,
    // a frame larger than the capacity or a factor outside 0 .. 32. Request thread.
    int32_t computeFrameLimit() const;
    // The camera's Dispatcher: recording and preview set-up register their handlers on it. The camera owns it
    // for its whole life.
    Dispatcher& dispatcher() { return dispatcher_; }
    // CPUs the streaming thread may run on (bit n = CPU n, first 64); 0 while no streaming thread runs.
    uint64_t streamingThreadCpuMask();
    int32_t startImagePreview(const std::string& peerAddress, uint16_t udpPort, int32_t decimationExponent,
                              int32_t maxFrameRate);
    int32_t stopImagePreview();
    tessel::FirmwareUpdateStatus getUpdateStatus();
    // Reconnects for control only and starts the update thread; the camera ends Closed when it finishes.
    tessel::ResponseInfo startFirmwareUpdate(const tessel::FirmwareFileInfo& file);
    int32_t setPersistentIp(const char (&address)[16], const char (&mask)[16]);
    tessel::GetCurrentTimestampResponseInfo getCurrentTimestamp();
    tessel::StopRecordingResponseInfo stopRecording();
    // What went wrong in the last stop's recording: frames that could not be written (the stop answers
    // FILE_IO only when none was, since the others are on disk), or metadata that could not be written.
    // Empty when the whole recording is on disk, and after a stop that was refused.
    std::string stopFailure();
    tessel::RecordingProgressUpdate getCurrentRecordInfo();
    // Frames the running (or last) recording has counted, saved or not: the position a record limit is set
    // against, while getCurrentRecordInfo's framesSaved counts only the frames on disk.
    uint32_t getRecordCountedFrames();

    // --- single parameters and the look-up table (any state for the single ones: the SDK refuses when not
    // connected; the look-up table needs Open or Streaming) ---
    GetParameterResponseInfo getParameter(const std::string& name);
    int32_t setParameter(const tessel::CAMERA_PARAMETER& parameter);
    int32_t setLut(std::span<const uint32_t> entries);
    // Nodes reported as changed since the last parameter set, each counted once.
    std::size_t changedNameCount();

private:
    // Appends a record for every feature below the node, depth first in the device's order; categories give
    // their display name to the features they hold and get no record of their own.
    void collectParameters(const Quorvane::CQuorvaneGenICamNodeT& node, const std::string& category,
                           std::vector<tessel::CAMERA_PARAMETER>& parameters);
    // Notes the name of every node the camera reports as changed in the camera's list, once: a node written
    // again and again (a look-up table upload writes two nodes per entry) must not grow the list until the
    // next parameter set clears it.
    class GenICamNodeCallbackImpl : public Quorvane::CQuorvaneGenICamNodeCallback {
    public:
        GenICamNodeCallbackImpl(std::string name, std::set<std::string>& changedNames)
            : name_(std::move(name)), changedNames_(changedNames) {}
        void NodeChanged(const Quorvane::CQuorvaneGenICamNodeT& node) override;

    private:
        std::string name_;
        std::set<std::string>& changedNames_;
    };

    template <typename... Args>
    void log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) const {
        spdlog::log(level, "[{}] {}", serial_, fmt::format(format, std::forward<Args>(args)...));
    }
    // The camera-prefixed text also reaches the operator: kind 0 debug, 1 warning, 2 error.
    template <typename... Args>
    void logAndNotify(int32_t kind, fmt::format_string<Args...> format, Args&&... args) const {
        serverMessageQueue().LogMessage(
            static_cast<LmpPlugin::LogLevel>(kind),
            fmt::format("[{}] {}", serial_, fmt::format(format, std::forward<Args>(args)...)));
    }
    template <typename... Args>
    tessel::Result errorResult(int32_t code, fmt::format_string<Args...> format, Args&&... args) const {
        const std::string message = fmt::format(format, std::forward<Args>(args)...);
        log(spdlog::level::err, "{}", message);
        return tessel::Result(static_cast<tessel::Error>(code), message);
    }

    bool readCameraDimensions();
    int32_t checkPersistentIp(const GigEVisionDeviceInfo& device);
    void registerNodeCallbacks(const Quorvane::CQuorvaneGenICamNodeT& node);
    void releaseFrameBuffers(std::size_t count);
    void stopStreamingThread();
    static void connectionLost(void* context);
    void firmwareUpdateThread(tessel::FirmwareFileInfo file);
    static void firmwareUpdateProgress(void* context, int32_t code, int32_t value, const char* text);
    // Body of the streaming thread. sessionAtStart: the session when the thread was created (not when it
    // first runs, by which time a start of streaming may already have begun the next session).
    void streamingThread(std::stop_token stop, int32_t sessionAtStart);
    // One turn of the streaming thread: take one frame (waiting up to 100 ms) and pass it on.
    struct StreamLocals;
    void streamingTurn(StreamLocals& locals);
    // Gives every descriptor of the queue back (to the line-reorder pool or the SDK) and empties it.
    // Streaming thread.
    void queueFrames(FrameQueue& frames);
    // ZYT_CameraQueueFrame under the stream lock; a failure is logged (the buffer would be lost otherwise).
    void requeue(Quorvane::CQuorvaneFrame& frame);
    // The record info after a dispatched frame; stops the stream at a recording's target count.
    void updateRecordInfo();
    // Reads the camera's timestamp tick frequency into the geometry; false when the camera does not answer.
    bool readTickFrequency();
    // "PtpAcquisitionGateTime..." and the pacer for a PTP-gated start; see startStreaming.
    struct GateSetup {
        bool gated = false;
        std::optional<tessel::Result> failure;
    };
    GateSetup setUpPtpGate(const tessel::StreamingRequestInfo& request);
    bool cameraIsSetForPtpGate();
    // The camera's "PtpStatus" entry; unknown when the read fails. The caller holds the camera lock.
    CameraPtpStatus readPtpStatus();
    // The camera's current time ("GevTimestampControlLatch", then the high and low words); with the camera
    // lock held. Nothing when a call fails.
    std::optional<uint64_t> latchTimestamp();

    const tessel::serial_id_t serial_;
    std::string vendor_;
    std::string model_;
    int32_t adapterKind_ = 0;
    tessel::CAMERA_CONFIGURATION settings_;
    Quorvane::CQuorvaneCamera camera_;
    CameraGeometry geometry_;
    CameraStatusInfo status_;
    std::atomic<CameraState> state_{Closed};
    // PTP pacing of the current stream; written by startStreaming while acquisition is stopped, read by the
    // streaming thread at every frame.
    std::atomic<bool> pacingOn_{false};
    FramePacer pacer_;
    Dispatcher dispatcher_;
    std::vector<std::shared_ptr<IFrameHandler>> handlers_;
    // Last frames-in-flight limit (startStreaming).
    int32_t frameLimit_ = 0;
    int32_t gpuId_ = -1;
    bool gpuOn_ = false;
    bool gpuDirectOn_ = true;
    int32_t gpuRingFactor_ = 0;
    std::vector<Quorvane::CQuorvaneFrame> frameBuffers_;
    const int32_t ringBufferFactor_;
    std::unique_ptr<GpuRingBuffer> gpuRing_;
    std::atomic<bool> previewActive_{false};
    std::atomic<bool> recording_{false};
    std::atomic<int32_t> session_{0};
    std::atomic<uint16_t> frameIdOffset_{1};
    tessel::RecordingProgressUpdate recordInfo_;
    // Under recordInfoLock_, beside recordInfo_.
    uint32_t recordCountedFrames_ = 0;
    // Under recordingLock_.
    std::string stopFailure_;
    tessel::FirmwareUpdateStatus updateStatus_{};
    bool lineReorderOn_ = false;
    LineReorder lineReorder_;
    DirLinkFunction linkDirectories_;
    PluginManager* plugins_ = nullptr;
    // Written by the node callbacks inside SDK writes, which hold the camera lock.
    std::set<std::string> changedNames_;
    std::vector<std::unique_ptr<GenICamNodeCallbackImpl>> nodeCallbacks_;
    std::vector<Quorvane::CQuorvaneGenICamNodeT> registeredNodes_;

    std::mutex cameraLock_;
    std::mutex streamLock_;
    std::mutex previewLock_;
    std::shared_mutex recordInfoLock_;
    std::shared_mutex updateStatusLock_;

    std::jthread updateThread_;
    std::jthread streamingThread_;

    // --- live preview (ZytCameraPreview.cpp) ---
    // The preview handler's callback: sends a due preview of frames from the current preview source only.
    // Preview worker thread.
    void previewCallback(IFrameHandler* source, const Quorvane::CQuorvaneFrame& frame,
                         const struct THUMBNAIL_OVERLAY* overlay);
    // Ends the preview, whether running or started part-way: the handler leaves the Dispatcher and the
    // processor is dropped. Request thread.
    void stopPreviewHandler();
    // The running preview's settings; none when no preview runs.
    std::optional<struct ImagePreviewSettings> previewSettings();
    // The handler whose frames the preview sends: none, the preview handler or a plug-in handler. Read by
    // the handlers' workers, written by the request thread.
    std::atomic<IFrameHandler*> previewSource_{nullptr};
    std::shared_ptr<class ImagePreviewFrameHandler> previewHandler_;
    // Replaced and dropped under previewLock_, which every use holds.
    std::shared_ptr<class ImagePreviewProcessor> previewProcessor_;
    // --- end of live preview ---

    // --- recording set-up (ZytCameraRecording.cpp) ---
public:
    // Builds the request's tasks as frame handlers, registers and starts them, then (re)starts the stream
    // with the request's streaming part. PERMISSION while Closed, Updating or already recording; OUT_OF_RANGE
    // for a target of 0 frames. Any later failure stops and removes every handler this start created and
    // restarts the stream. Request thread (several cameras in parallel for the list commands).
    tessel::StreamingResponseInfo startRecording(const tessel::StartRecordingRequestInfo& request);
    // A raw recording to disk; INVALID without a path unless the writer is Dummy.
    tessel::Result addFileSavingHandler(const tessel::CommonRecordingInfo& common,
                                        const tessel::FileSavingStartInfo& saving);
    // A GPU task (encoder or plug-in) on the camera's GPU device.
    tessel::Result addCudaTaskHandler(const tessel::CudaTaskInfo& task,
                                      const tessel::CommonRecordingInfo& common);
    // The handler of one GPU task kind; throw on a failed set-up. ZytCameraEncoderTask.cpp,
    // ZytCameraPluginTask.cpp.
    std::shared_ptr<IFrameHandler> makeEncoderHandler(const tessel::CudaTaskInfo& task,
                                                      const tessel::CommonRecordingInfo& common);
    std::shared_ptr<IFrameHandler> makePluginHandler(const tessel::CudaTaskInfo& task,
                                                     const tessel::CommonRecordingInfo& common);
    // New target frame count for the running recording's handlers.
    void setRecordLimit(uint32_t frameCount);

private:
    // After a failed start: removes the handlers, restarts the stream, answers `reply`.
    tessel::StreamingResponseInfo abortRecordingStart(const tessel::StartRecordingRequestInfo& request,
                                                      tessel::StreamingResponseInfo reply);
    // Stops, unregisters and forgets every handler of the list; clears the record info.
    void discardRecordingHandlers();
    // --- plug-in tasks (ZytCameraPluginTask.cpp) ---
    // Whether the handler is one of the running recording's plug-in tasks. Request thread.
    bool isPluginTask(const IFrameHandler* handler);
    // Geometry, pixel format, clock and camera texts of a recording, as meta.json holds them.
    void describeRecording(tessel::RecordingMetadata& metadata) const;
    // Frames of a raw recording whose save failed, and why.
    struct SaveFailure {
        std::string reason;
        bool nothingWritten = false; // no frame of the recording reached the disk
    };
    // At stop, with the handlers stopped: the reason when frames of a raw recording (some or all of its
    // countedFrames) could not be written. Request thread, under recordingLock_.
    std::optional<SaveFailure> saveFailure(uint32_t countedFrames) const;
    // The processing time of the last plug-in task of the recording; nothing without one. Streaming thread.
    std::optional<int64_t> pluginProcessingTime();
    // Gives the preview back to the preview handler (or none) and forgets the plug-in tasks; call after
    // stopping them and before the handler list lets them go. Request thread.
    void releasePluginTasks();
    // The recording's plug-in handlers, also held by the handler list; the streaming thread reads their
    // processing times under the lock.
    std::mutex pluginTasksLock_;
    std::vector<std::shared_ptr<PluginFrameHandler>> pluginTasks_;
    // Serialises start, stop and limit of this camera's recording (a list may name one camera twice).
    std::mutex recordingLock_;
};
