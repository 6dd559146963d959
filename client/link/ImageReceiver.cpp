/*
 * Opens the UDP socket an image receiver listens on, asking for room for one full image and
 * logging what the kernel grants. It also gives the default shareImage, which takes a private copy
 * of the image and makes its alpha opaque.
 */
#include "ImageReceiver.h"

#include <opencv2/core.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace vela {

tessel::Error openImageSocket(tessel::CUdpComm& socket, const ImageReceiverSettings& settings,
                              const char* receiverName) {
    // For example, 1920 x 1080 x 3 gives 6,220,800 bytes. The product is 64-bit, so it cannot
    // overflow before it is capped at the int32_t maximum.
    const uint64_t wanted = uint64_t{settings.maxWidth} * settings.maxHeight * 3;
    const auto bufferSize =
        static_cast<int32_t>(std::min<uint64_t>(wanted, std::numeric_limits<int32_t>::max()));
    const tessel::Error opened = socket.open(settings.address.c_str(), 0, bufferSize);
    if (opened != tessel::SUCCESS) {
        return opened;
    }
    const int32_t granted = socket.receiveBufferSize();
    spdlog::info("{} on port {}: receive buffer {} bytes asked, {} granted", receiverName, socket.localPort(),
                 bufferSize, granted);
    // The granted size is halved because a buffer granted in full reports twice bufferSize.
    if (granted / 2 < bufferSize) {
        spdlog::warn("{} on port {}: the receive buffer is capped below one image (net.core.rmem_max); "
                     "packets of large images may be lost",
                     receiverName, socket.localPort());
    }
    return opened;
}

bool ImageReceiver::shareImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                               THUMBNAIL_OVERLAY& overlay) {
    cv::Mat own;
    if (!takeImage(own, frameId, decimationExponent, overlay)) {
        return false;
    }
    // Only 8-bit 4-channel images get alpha 255 ORed in; any other type is handed on as it was
    // taken.
    if (own.type() == CV_8UC4 && !own.empty()) {
        cv::bitwise_or(own, cv::Scalar(0, 0, 0, 255), own);
    }
    image = std::move(own);
    return true;
}

} // namespace vela
