#pragma once
// One image as the server sends it (a header, then numbered 8024-byte data packets), assembled in place and
// converted for display. Used by one thread at a time; no lock.

#include "tessel/ImagePackets.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cv {
class Mat;
}

namespace vela {

class CThumbnailBuffer {
public:
    // No frame in progress.
    static constexpr int32_t kNoFrame = -10;

    // Slots and image array for images of up to width x height pixels of three bytes. Call resetFrame before
    // the first receive.
    CThumbnailBuffer(uint32_t width, uint32_t height, uint32_t pixelFormat);
    ~CThumbnailBuffer();
    CThumbnailBuffer(const CThumbnailBuffer&) = delete;
    CThumbnailBuffer& operator=(const CThumbnailBuffer&) = delete;

    // Judges the datagram just received into nextPacket() (received: the receive's byte count, negative on
    // time-out). The slot to receive the next datagram into, or nullptr when the frame is complete.
    THUMBNAIL_DATA_PACKET* acceptPacket(int32_t received);
    // Joins the payloads of packets 0 .. count-1 into the image array. False, with nothing joined beyond the
    // array, when the packets carry more bytes than the array or the header's image size.
    bool assembleImage();
    // The image as 8-bit four channels (B, G, R, unused), out recreated when its size or type differ. False
    // for a pixel format without a conversion or a geometry beyond the image array; out is then unchanged.
    bool toMat(cv::Mat& out) const;
    void resetFrame();
    // Frees slots and image; the buffer is not used again.
    void release();

    int32_t packetCapacity() const { return packetCapacity_; }
    const THUMBNAIL_HEADER& header() const { return header_; }
    // Owned by the buffer; valid until release.
    THUMBNAIL_DATA_PACKET* nextPacket() const { return nextPacket_; }
    THUMBNAIL_DATA_PACKET* firstPacket() const { return packets_.get(); }
    const uint8_t* image() const { return image_.get(); }
    std::size_t imageCapacity() const { return imageCapacity_; }
    bool assembled() const { return assembled_; }
    int32_t expectedIndex() const { return expectedIndex_; }

private:
    THUMBNAIL_DATA_PACKET* drop();

    struct FreeDeleter {
        void operator()(void* memory) const;
    };

    int32_t packetCapacity_ = 0;
    THUMBNAIL_HEADER header_;
    std::unique_ptr<THUMBNAIL_DATA_PACKET[], FreeDeleter> packets_; // from calloc
    THUMBNAIL_DATA_PACKET* nextPacket_ = nullptr;
    std::unique_ptr<uint8_t[]> image_;
    std::size_t imageCapacity_ = 0;
    bool assembled_ = false;
    int32_t expectedIndex_ = 0;
};

} // namespace vela
