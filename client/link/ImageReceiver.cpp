#include "ImageReceiver.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace vela {

tessel::Error openImageSocket(tessel::CUdpComm& socket, const ImageReceiverSettings& settings,
                              const char* receiverName) {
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
    if (granted / 2 < bufferSize) {
        spdlog::warn("{} on port {}: the receive buffer is capped below one image (net.core.rmem_max); "
                     "packets of large images may be lost",
                     receiverName, socket.localPort());
    }
    return opened;
}

} // namespace vela
