#pragma once
// Live thumbnails of one camera: a receive thread assembles the datagrams on a UDP port of its own and keeps
// the newest converted image for the camera's painter.

#include "ImageReceiver.h"
#include "ThumbnailStore.h"

#include <future>
#include <stop_token>
#include <thread>

namespace vela {

class ThumbnailReceiver : public ImageReceiver {
public:
    ThumbnailReceiver() = default;
    // Stops and joins the receive thread before the store goes.
    ~ThumbnailReceiver() override;
    ThumbnailReceiver(const ThumbnailReceiver&) = delete;
    ThumbnailReceiver& operator=(const ThumbnailReceiver&) = delete;

    // A new receive thread on a new port; a running one is stopped and joined after the new one started.
    RecieveStartResult start(const ImageReceiverSettings& settings) override;
    // Not from the receive thread itself.
    void stop() override;
    bool takeImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                   THUMBNAIL_OVERLAY& overlay) override;
    // The receive thread's own pixels of the newest image, which it never writes again while shared.
    bool shareImage(cv::Mat& image, int32_t& frameId, int32_t& decimationExponent,
                    THUMBNAIL_OVERLAY& overlay) override;
    // The newest image's stamp (ThumbnailStore::stamp): unchanged, takeImage would give the same image.
    uint64_t newestStamp() const { return store_.stamp(); }

private:
    void receive(std::stop_token stop, ImageReceiverSettings settings,
                 std::promise<RecieveStartResult> started);

    std::jthread thread_;
    ThumbnailStore store_;
};

} // namespace vela
