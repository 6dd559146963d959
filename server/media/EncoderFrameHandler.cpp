/*
 * Encodes camera frames on a sequential frame handler's worker and hands the packets to a sink
 * picked from the settings: a raw file in a directory it creates, an RTMP stream that accepts only
 * H.264, or no sink. The constructor builds the encoder, checks the output rate and opens the
 * sink. start() sets the clock origin before the base starts the worker. onWorkerStarted selects
 * the CUDA device. Each accepted frame is sent and drained, and the finish flushes and drains once
 * more. acceptsFrame thins frames to the output rate on a grid of periods measured from start. A
 * packet the sink fails on is counted as a bad frame and does not stop the recording.
 */
#include "media/EncoderFrameHandler.h"

#include "frames/TarnException.h"
#include "media/DiskSavingPacketHandler.h"
#include "media/RtmpPacketHandler.h"
#include "platform/gpu/DeviceServices.h"
#include "tessel/GeneralUtility.h"
#include "tessel/Protocol.h"
#include "tessel/TextField.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <fmt/format.h>
#include <mutex>
#include <system_error>

namespace {

// Cameras start their recordings in parallel, often into one parent directory.
std::mutex outputDirectoryMutex;

void createOutputDirectory(const std::filesystem::path& directory, const tessel::RecordingTimestamp& start) {
    // Checking and creating under one lock stops two cameras from racing on the same parent
    // directory.
    std::lock_guard lock(outputDirectoryMutex);
    std::error_code error;
    if (!directory.empty() && std::filesystem::is_directory(directory, error)) {
        return;
    }
    // An empty path throws instead of falling back to the working directory.
    if (directory.empty() || !std::filesystem::create_directories(directory, error) || error) {
        throw TarnException(fmt::format("Failed to create output path '{}' for recording:{}",
                                        directory.string(), GeneralUtility::TimestampToString(start)),
                            tessel::FILE_IO);
    }
}

// A null geometry throws INVALID. The atomic pixel format is read once, so the encoder gets a
// single consistent value.
EncoderSource sourceOf(const CameraGeometry* geometry) {
    if (geometry == nullptr) {
        throw TarnException("The encoder needs the camera's geometry", tessel::INVALID);
    }
    return EncoderSource{.width = geometry->width,
                         .height = geometry->height,
                         .frameRate = geometry->frameRate,
                         .pixelFormat = geometry->pixelFormat.load()};
}

} // namespace

// Counts from the steady clock's epoch. Only differences are used, so that epoch never matters.
EncoderFrameHandler::Clock EncoderFrameHandler::steadyClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

EncoderFrameHandler::EncoderFrameHandler(int32_t cameraId, const CameraGeometry* geometry,
                                         const tessel::CudaTaskInfo& task,
                                         const tessel::CommonRecordingInfo& recording, int32_t queueLimit,
                                         int32_t cpu, Clock clock)
    : ISequentialFrameHandler(cameraId, geometry, queueLimit, cpu), task_(task), recording_(recording),
      settings_(task_.settings.nvenc), outputKind_(static_cast<EncoderOutput>(settings_.outputKind)),
      clock_(std::move(clock)) {
    encoder_ = std::make_unique<AvEncoder>(sourceOf(geometry), cameraId, settings_, task_.cudaDeviceId,
                                           outputKind_ == EncoderOutput::Rtmp);

    log(spdlog::level::debug, "Setup recording metadata for recording with encoder...");
    // -1 means no thinning: periodUs_ keeps its initial value and acceptsFrame passes every frame.
    // 0 or any other negative value throws. At 30 fps the period is 33333 µs.
    if (settings_.outputFps != -1) {
        if (settings_.outputFps < 1) {
            throw TarnException(fmt::format("Invalid output framerate. Got {}", settings_.outputFps),
                                tessel::INVALID);
        }
        // Above a million frames a second no two frames are a microsecond apart: every frame passes.
        periodUs_ = 1000000u / static_cast<uint32_t>(settings_.outputFps);
    }
    progress_.targetFrameCount.store(recording_.framesToSave);
    progress_.startTime = recording_.recordingTimestamp;
    log(spdlog::level::debug,
        "Configuring NVENC recording. Resolution factor = '{}', Output framerate = '{}'",
        settings_.resolutionFactor, settings_.outputFps);
    progress_.fileExtension = tessel::EXTENSION_NONE;
    progress_.noFiles = false;

    const std::string outputPath = tessel::readText(settings_.outputPath);
    switch (outputKind_) {
    case EncoderOutput::File: {
        log(spdlog::level::debug, "Configuring NVENC recording. Output path = '{}'", outputPath);
        progress_.directory = outputPath;
        createOutputDirectory(progress_.directory, recording_.recordingTimestamp);
        progress_.fileExtension =
            settings_.codec == tessel::H265_HEVC ? tessel::EXTENSION_H265 : tessel::EXTENSION_H264;
        // The name recording::encodedRecordingPath gives, which playback and export look for.
        outputFile_ = progress_.directory /
                      ("recording." + GeneralUtility::RecordingFileExtensionName(progress_.fileExtension));
        sink_ = std::make_unique<DiskSavingPacketHandler>(outputFile_);
        break;
    }
    case EncoderOutput::Rtmp:
        log(spdlog::level::debug, "Configuring RTMP NVENC recording. Output RTMP URL = '{}'",
            maskStreamUrl(outputPath));
        if (settings_.codec != tessel::H264_AVC) {
            throw TarnException(fmt::format("Codec '{}' not supported by RTMP. Must use h.264.",
                                            GeneralUtility::NvencCodecName(settings_.codec)),
                                tessel::NOT_SUPPORTED);
        }
        // The RTMP sink takes the encoder's codec context, so the encoder must already exist. That
        // is why it is built first.
        sink_ = std::make_unique<RtmpPacketHandler>(outputPath, encoder_->getCodecContext());
        break;
    case EncoderOutput::None:
        log(spdlog::level::debug, "Configuring dummy NVENC recording.");
        progress_.noFiles = true;
        break;
    default:
        // Encodes without output; it writes no files either.
        progress_.noFiles = true;
        break;
    }
}

EncoderFrameHandler::~EncoderFrameHandler() {
    // Errors from stop are logged and dropped, because an exception leaving a destructor would end
    // the process.
    try {
        stop();
    } catch (const std::exception& e) {
        log(spdlog::level::err, "Failed to stop the encoder. {}", e.what());
    }
}

void EncoderFrameHandler::start() {
    // Before the base starts the worker: the streaming thread sees the handler ready only after this.
    startNs_ = clock_();
    // Resetting both values means a restarted handler thins from a fresh origin, and its first
    // frame is always accepted.
    nextDueUs_ = 0;
    ISequentialFrameHandler::start();
}

void EncoderFrameHandler::onWorkerStarted() {
    auto& devices = platform::gpu::deviceServices();
    // The current device is per thread, so it is set on the worker. getLastError clears the
    // pending error so it cannot fail the next launch check.
    if (const auto error = devices.setDevice(task_.cudaDeviceId); error != platform::gpu::GpuError::Success) {
        devices.getLastError();
        throw TarnException(fmt::format("Failed to set cuda device id {} for encoder worker thread. {}",
                                        task_.cudaDeviceId, devices.errorText(error)),
                            tessel::GENERAL);
    }
}

void EncoderFrameHandler::processFrame(const Quorvane::CQuorvaneFrame& frame) {
    encoder_->SendFrame(FrameView{.data = frame.GetImage(),
                                  .width = frame.GetWidth(),
                                  .height = frame.GetHeight(),
                                  .pixelFormat = frame.GetPixelType(),
                                  .rowStepBytes = static_cast<uint32_t>(frame.GetRowStep())});
    // Draining after every frame keeps finished packets from filling the codec and blocking its
    // input.
    drainPackets();
}

void EncoderFrameHandler::onWorkerFinished() {
    // The flush releases the frames the codec still holds, and the drain that follows collects
    // their packets.
    encoder_->flush();
    drainPackets();
}

bool EncoderFrameHandler::acceptsFrame(const Quorvane::CQuorvaneFrame&, FrameLossInfo) {
    if (periodUs_ == 0) {
        return true;
    }
    // Example with periodUs_ 33333: a frame at 50000 µs passes the due time of 33333 and sets the
    // next to (1 + 1) * 33333 = 66666. The grid stays tied to the start, so a late frame never
    // pushes later frames back.
    const int64_t elapsedUs = (clock_() - startNs_) / 1000;
    if (elapsedUs < nextDueUs_) {
        return false;
    }
    const double period = static_cast<double>(periodUs_);
    nextDueUs_ = static_cast<int64_t>((std::floor(static_cast<double>(elapsedUs) / period) + 1) * period);
    return true;
}

void EncoderFrameHandler::drainPackets() {
    // A packet the sink cannot take is lost, but the drain goes on: left in the codec, the packets would
    // block its input until the next drain, and after the final flush there is none, so the last packets
    // would vanish uncounted. One line per drain, not per packet, when the output stays broken.
    bool logged = false;
    try {
        // The loop ends when the encoder has no more packets ready.
        while (AVPacket* packet = encoder_->receivePacket()) {
            ++encodedPackets_;
            // With no sink, packets are counted and dropped, and they are not bad frames.
            if (!sink_) {
                continue;
            }
            try {
                // A sink that returns false also counts the frame as bad, just as one that throws
                // does.
                if (sink_->handlePacket(packet)) {
                    continue;
                }
            } catch (const std::exception& e) {
                if (!logged) {
                    log(spdlog::level::err, "Handling encoded packets failed: {}", e.what());
                    logged = true;
                }
            }
            // The frame of this packet is not in the output: the recording shows it among its bad frames.
            ++progress_.badFrameCount;
        }
    } catch (const std::exception& e) {
        // Reached when receivePacket itself throws. The drain ends there, and the packets left in
        // the codec wait for the next drain.
        log(spdlog::level::err, "Handling encoded packets failed: {}", e.what());
    }
}
