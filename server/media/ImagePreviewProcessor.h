#pragma once
// A camera's live preview: decides when the next thumbnail is due, decimates the frame (on the CPU, or on the
// GPU when the camera's frames lie there), packetises it and sends it over UDP to the client's thumbnail
// receiver.

#include "media/ImagePacket.h"
#include "media/Thumbnail.h"
#include "tessel/ImagePackets.h"
#include "tessel/UdpSocket.h"

#include <Quorvane/QuorvaneFrame.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ImagePreviewSettings {
    int32_t maxFps = 1;      // previews per second, at least 1 (the camera refuses less)
    uint32_t cameraFps = 0;  // the camera's frame rate when the preview starts; 0 when not known
    int32_t exponent = 0;    // the thumbnail is reduced by 2^exponent in each direction
    int32_t cudaDevice = -1; // device of the camera's GPU frames
    int32_t useGpu = 0;      // nonzero: frames lie in GPU memory and are decimated there
    uint64_t maxBytes = 0;   // the camera's largest image at 6 bytes a pixel
    std::string peerAddress; // dotted IPv4 text
    uint16_t port = 0;
};

// Used under the camera's preview lock by one worker at a time; no lock of its own.
class ImagePreviewProcessor {
public:
    // Nanoseconds of a monotonic clock; tests drive the rate gate with their own.
    using Clock = std::function<int64_t()>;

    // Opens the socket (TarnException "Failed to create an UDP connection for sending images to the network.
    // Peer IP {}; Port: {}" with the socket's error code), allocates the packets for maxBytes and makes the
    // decimator for the camera's largest image (its exceptions pass through).
    ImagePreviewProcessor(uint32_t maxWidth, uint32_t maxHeight, const ImagePreviewSettings& settings,
                          Clock clock = steadyClock());
    ~ImagePreviewProcessor();
    ImagePreviewProcessor(const ImagePreviewProcessor&) = delete;
    ImagePreviewProcessor& operator=(const ImagePreviewProcessor&) = delete;

    // Previews fall on multiples of the period counted from construction, not from the last send, so a
    // late frame does not push every later preview back. True for the first frame at or after the next due
    // time, which then moves to the next multiple after now. A rate at or above the camera's own, or one
    // whose period would be below a microsecond, makes every frame a preview (period 0).
    bool isPreviewDue();
    // Decimates the frame, fills the image with the overlay (none: the default overlay) and sends it with
    // session id 1 and the next sequence id; the sequence advances also when the send fails. Returns the
    // sender's result (a failure is logged by the sender). Decimation failures throw.
    int32_t sendPreview(const Quorvane::CQuorvaneFrame& frame, const THUMBNAIL_OVERLAY* overlay);

    const ImagePreviewSettings& settings() const { return settings_; }
    uint64_t periodUs() const { return period_; }
    int32_t sequence() const { return sequence_; }
    uint16_t localPort() const { return socket_.localPort(); }

    static Clock steadyClock();

private:
    const ImagePreviewSettings settings_;
    Clock clock_;
    uint64_t period_ = 0;
    int64_t start_ = 0;
    uint64_t nextDue_ = 0;
    std::unique_ptr<IThumbnailDecimator> decimator_;
    ImagePacket image_;
    tessel::CUdpComm socket_;
    int32_t sessionId_ = 1;
    int32_t sequence_ = 0;
};
