#include "ThumbnailReceiver.h"

#include "ThumbnailBuffer.h"

#include "tessel/UdpSocket.h"

#include <opencv2/core.hpp>
#include <spdlog/spdlog.h>

#include <limits>

namespace vela {

namespace {
// A stop is noticed within one time-out.
constexpr timeval kReceiveTimeout{0, 50000};
} // namespace

ThumbnailReceiver::~ThumbnailReceiver() {
    stop();
}

RecieveStartResult ThumbnailReceiver::start(const ImageReceiverSettings& settings) {
    std::promise<RecieveStartResult> started;
    std::future<RecieveStartResult> result = started.get_future();
    std::jthread previous = std::move(thread_);
    thread_ = std::jthread([this, settings, promise = std::move(started)](std::stop_token stop) mutable {
        receive(std::move(stop), std::move(settings), std::move(promise));
    });
    if (previous.joinable()) {
        previous.request_stop();
        previous.join();
    }
    return result.get();
}

void ThumbnailReceiver::stop() {
    if (thread_.joinable() && !thread_.get_stop_token().stop_requested()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool ThumbnailReceiver::takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                                  THUMBNAIL_OVERLAY& overlay) {
    return store_.take(image, frameId, decimationExponent, overlay);
}

void ThumbnailReceiver::receive(std::stop_token stop, ImageReceiverSettings settings,
                                std::promise<RecieveStartResult> started) {
    tessel::CUdpComm socket;
    // Room for one full-size image, so a burst is not lost while a frame is converted.
    const uint64_t wanted = uint64_t{settings.maxWidth} * settings.maxHeight * 3;
    const auto bufferSize =
        static_cast<int32_t>(std::min<uint64_t>(wanted, std::numeric_limits<int32_t>::max()));
    const tessel::Error opened = socket.open(settings.address.c_str(), 0, bufferSize);
    started.set_value({opened, opened == tessel::SUCCESS ? socket.localPort() : uint16_t{0}});
    if (opened != tessel::SUCCESS) {
        return;
    }
    // Linux grants at most net.core.rmem_max (and reports twice what it keeps); a smaller buffer than asked
    // loses packets of large thumbnails under load, so say what was granted.
    const int32_t granted = socket.receiveBufferSize();
    spdlog::info("thumbnail receiver on port {}: receive buffer {} bytes asked, {} granted",
                 socket.localPort(), bufferSize, granted);
    if (granted / 2 < bufferSize) {
        spdlog::warn("thumbnail receiver on port {}: the receive buffer is capped below one image "
                     "(net.core.rmem_max); packets of large thumbnails may be lost",
                     socket.localPort());
    }

    CThumbnailBuffer buffer(settings.maxWidth, settings.maxHeight, 0);
    buffer.resetFrame();
    cv::Mat images[2];
    int fill = 0;
    THUMBNAIL_DATA_PACKET* slot = buffer.nextPacket();
    while (!stop.stop_requested()) {
        const int32_t received = socket.receive(slot, sizeof(THUMBNAIL_DATA_PACKET), kReceiveTimeout);
        slot = buffer.acceptPacket(received);
        if (slot != nullptr) {
            continue;
        }
        const THUMBNAIL_HEADER& header = buffer.header();
        if (header.packetCount != 0 && header.width != 0 && header.height != 0 && buffer.assembleImage()) {
            if (header.height > settings.maxHeight || header.width > settings.maxWidth) {
                spdlog::debug("error thumbnail unexpectedly large: h={}, w={}. maxh={}, maxw={}",
                              header.height, header.width, settings.maxHeight, settings.maxWidth);
            } else if (buffer.toMat(images[fill])) {
                store_.put(&images[fill], header.frameId, header.decimation, header.overlay);
                fill = 1 - fill;
            }
        }
        buffer.resetFrame();
        slot = buffer.nextPacket();
    }
    store_.clear();
}

} // namespace vela
