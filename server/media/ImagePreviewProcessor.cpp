/*
 * Paces and sends a camera's live-preview thumbnails. The constructor opens the UDP socket, turns
 * the settings into a preview period in microseconds, allocates the packet buffer and picks a GPU
 * or CPU decimator. A caller asks isPreviewDue for each frame and, on true, calls sendPreview,
 * which decimates the frame into the decimator's buffer, packs it with the overlay into image_ and
 * sends it. The gate's timing depends only on the values the injected clock returns.
 */
#include "media/ImagePreviewProcessor.h"

#include "frames/TarnException.h"
#include "media/GpuThumbnailDecimator.h"
#include "media/ThumbnailDecimator.h"
#include "media/ThumbnailSenders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

ImagePreviewProcessor::Clock ImagePreviewProcessor::steadyClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

ImagePreviewProcessor::ImagePreviewProcessor(uint32_t maxWidth, uint32_t maxHeight,
                                             const ImagePreviewSettings& settings, Clock clock)
    : settings_(settings), clock_(std::move(clock)) {
    if (const tessel::Error error = socket_.open(settings_.peerAddress.c_str(), settings_.port, 0);
        error != tessel::SUCCESS) {
        throw TarnException(
            fmt::format("Failed to create an UDP connection for sending images to the network. "
                        "Peer IP {}; Port: {}",
                        settings_.peerAddress, settings_.port),
            error);
    }
    // Worked numbers: maxFps 10 at cameraFps 30 gives a period of 100000 µs; maxFps 0 is clamped
    // to 1 and gives 1000000 µs; maxFps 30 at cameraFps 25 makes every frame due, with period 0.
    const uint64_t maxFps = static_cast<uint64_t>(std::max(settings_.maxFps, 1));
    const bool everyFrame = (settings_.cameraFps != 0 && maxFps >= settings_.cameraFps) || maxFps > 1'000'000;
    period_ = everyFrame ? 0 : 1'000'000 / maxFps;
    THUMBNAIL_HEADER::allocatePackets(image_, settings_.maxBytes);
    if (settings_.useGpu != 0) {
        decimator_ = std::make_unique<ThumbnailDecimatorCuda>(settings_.cudaDevice, maxWidth, maxHeight);
    } else {
        decimator_ = std::make_unique<ThumbnailDecimator>(maxWidth, maxHeight);
    }
    sequence_ = 0;
    // The clock is read last, so due times count from the end of construction.
    start_ = clock_();
    // Zero makes the first isPreviewDue call true.
    nextDue_ = 0;
}

ImagePreviewProcessor::~ImagePreviewProcessor() {
    socket_.close();
    THUMBNAIL_HEADER::freePackets(image_);
}

bool ImagePreviewProcessor::isPreviewDue() {
    if (period_ == 0) {
        return true;
    }
    const int64_t elapsedNs = clock_() - start_;
    // A clock reading earlier than start_ counts as zero elapsed time instead of wrapping the
    // unsigned value.
    const uint64_t elapsed = elapsedNs > 0 ? static_cast<uint64_t>(elapsedNs / 1000) : 0;
    if (elapsed < nextDue_) {
        return false;
    }
    const double period = static_cast<double>(period_);
    // Worked numbers: a period of 100000 and an elapsed time of 250000 give floor(2.5) + 1 = 3, so
    // the next preview is due at 300000.
    nextDue_ = static_cast<uint64_t>((std::floor(static_cast<double>(elapsed) / period) + 1.0) * period);
    return true;
}

int32_t ImagePreviewProcessor::sendPreview(const Quorvane::CQuorvaneFrame& frame,
                                           const THUMBNAIL_OVERLAY* overlay) {
    const ThumbnailImageInfo source{frame.GetHeight(), frame.GetWidth(), frame.GetPixelType()};
    const ThumbnailImageInfo thumbnail = decimator_->decimate(frame.GetImage(), source, settings_.exponent);
    THUMBNAIL_HEADER::fill(image_, decimator_->getBuffer(), thumbnail, settings_.exponent, frame.GetFrameId(),
                           0, 0, overlay);
    image_.header().sessionId = sessionId_;
    image_.header().sequenceId = sequence_++;
    return sendThumbnailUdp(&socket_, &image_);
}
