#pragma once
// The interface of the UDP image receivers (live thumbnails, playback) through which painters take images.

#include "tessel/ImagePackets.h"
#include "tessel/UdpSocket.h"

#include <cstdint>
#include <string>

namespace cv {
class Mat;
}

namespace vela {

// Outcome of starting a receiver: a tessel::Error value (0 on success) and the local UDP port bound (0 on
// failure).
struct RecieveStartResult {
    int32_t error = 0;
    uint16_t port = 0;
};

struct ImageReceiverSettings {
    std::string address; // the client's own IPv4 address, dotted; required
    uint32_t maxHeight = 0;
    uint32_t maxWidth = 0; // the largest image the receiver must hold
};

// Opens a receiver's socket on settings.address with room for one full-size image (width x height x 3), so a
// burst is not lost while a frame is converted. Linux grants at most net.core.rmem_max (and reports twice
// what it keeps); what was granted is logged under `receiverName`, with a warning when it is below one image.
tessel::Error openImageSocket(tessel::CUdpComm& socket, const ImageReceiverSettings& settings,
                              const char* receiverName);

class ImageReceiver {
public:
    virtual ~ImageReceiver() = default;
    // Returns once the receive socket is open (or failed to open), so the port can go into a request at once.
    virtual RecieveStartResult start(const ImageReceiverSettings& settings) = 0;
    virtual void stop() = 0;
    // A full copy of the newest image and its header fields; false, with frameId -1, when there is none.
    virtual bool takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                           THUMBNAIL_OVERLAY& overlay) = 0;
    // The newest image as takeImage gives it, but as 8-bit BGRA with opaque alpha, in pixels that nobody
    // writes while `image` (or a copy of its header) holds them: a receiver that can share its own pixels
    // so does, and the taker must never write them. By default a copy of the taker's own.
    virtual bool shareImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                            THUMBNAIL_OVERLAY& overlay);
    // Milliseconds from the recording's first frame to the image the last successful take gave: a
    // played-back frame carries it in its header; live images carry none, so 0.
    virtual uint64_t takenElapsedMs() const { return 0; }
};

} // namespace vela
